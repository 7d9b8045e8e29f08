#pragma once
// One line of text drawn antialiased into a 24-bit page (rows bottom-up, as
// core/Image.h keeps them), centred in a cell and clipped to it: the fonts are
// found by fontconfig, their outlines read by FreeType and filled by AGG.
//
// Heights follow the Windows meaning the settings carry: a positive height is
// the character cell (ascent + descent by the face's usWinAscent and
// usWinDescent), a negative one the em size.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Image.h"
#include "core/ProcessSettings.h"

namespace velodoc {

// A cell in surface pixels from the top left corner; right and bottom are
// outside it.
struct TextCell {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const TextCell&) const = default;
};

// The families a text is drawn with, in this order: the one asked for, then
// "WenQuanYi Micro Hei" and "Noto Sans CJK SC".
std::vector<std::string> FontFamiliesFor(const std::string& face);

// One opened face at one height, bold (taken from the family's bold face, or
// made bold from its regular outlines where it has none). Each font owns its
// FreeType library, so fonts of different threads share nothing.
class CTextFont {
 public:
  // The first of `families` that fontconfig knows by that name and whose face
  // holds every character of `text`; null when none does, or when the height
  // is 0 or beyond kMaxImageSide either way.
  static std::unique_ptr<CTextFont> Open(const std::vector<std::string>& families, const std::u32string& text,
                                         int height);
  ~CTextFont();
  CTextFont(const CTextFont&) = delete;
  CTextFont& operator=(const CTextFont&) = delete;

  const std::string& Family() const { return m_family; }
  bool SyntheticBold() const { return m_syntheticBold; }
  int CellHeight() const { return m_cellHeight; }
  int Ascent() const { return m_ascent; }
  // Width of the line in whole pixels (each advance rounded, as the platform's
  // text measure does).
  int LineWidth(const std::u32string& text) const;

  // Draws the line centred both ways in the cell, clipped to it and to the
  // surface (24-bit), blended over what is there in `colour`.
  void DrawCentred(ImageBuffer& surface, const TextCell& cell, const std::u32string& text,
                   ColorRef colour) const;

 private:
  CTextFont() = default;
  struct Library;
  std::unique_ptr<Library> m_lib;
  std::string m_family;
  bool m_syntheticBold = false;
  int m_cellHeight = 0;
  int m_ascent = 0;
  long m_emboldenStrength = 0;  // 26.6 pixels added to the outlines
};

}  // namespace velodoc
