#pragma once
// Test support for the manual model: a view that records what it is shown
// and small generated pages written as files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "manual/ManualModel.h"
#include "manual/ManualPageRules.h"
#include "platform/imagefile/ImageFile.h"
#include "tests/imagefile/LibraryReaders.h"

namespace velodoc::testing {

namespace fs = std::filesystem;

class RecordingView : public IManualView {
 public:
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  void ShowPicture(const ImageBuffer& picture, bool fit) override {
    pictures.push_back(picture.width);
    fits.push_back(fit);
  }
  void ShowHistoryRows(const std::vector<std::string>& shown) override { rows = shown; }
  std::vector<std::string> statuses;
  std::vector<int> pictures;  // the widths shown
  std::vector<bool> fits;
  std::vector<std::string> rows;
};

// An option page's form as it opens, with some edits then typed.
inline PageForm Typed(PageForm form, std::initializer_list<std::pair<int, const char*>> texts) {
  for (const auto& [id, text] : texts) form.texts[id] = text;
  return form;
}

enum class PageKind { kGrey, kColour, kBilevel };

// A page of width x height at 300 DPI: white paper, a dark frame of bars
// like text lines, and (grey and colour) a patch of level 128 at the
// top-left corner and a patch of level 1 beside it.
inline BmpImage MakeManualPage(PageKind kind, int width = 160, int height = 120) {
  const int bits = kind == PageKind::kColour ? 24 : kind == PageKind::kGrey ? 8 : 1;
  std::vector<BmpPaletteEntry> palette;
  if (bits == 8) palette = GreyPalette();
  if (bits == 1) palette = {BmpPaletteEntry{0, 0, 0, 0}, BmpPaletteEntry{255, 255, 255, 0}};
  BmpImage page;
  page.Allocate(width, height, bits, palette, 300, 300);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = page.Row(y);
    const int r = height - 1 - y;  // picture row
    for (int x = 0; x < width; ++x) {
      uint8_t v = 255;
      if (r >= 30 && r < 90 && (r / 6) % 2 == 0 && x >= 30 && x < 130) v = 20;
      if (r < 10 && x < 10) v = 128;
      if (r < 10 && x >= 10 && x < 20) v = 1;
      if (bits == 8) row[x] = v;
      if (bits == 24) {
        row[3 * x] = v;
        row[3 * x + 1] = v;
        row[3 * x + 2] = r >= 95 && r < 110 && x >= 60 && x < 100 ? 200 : v;
      }
      if (bits == 1 && v > 128) row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
    }
  }
  return page;
}

inline void WritePage(const fs::path& path, const BmpImage& page, ImageFormat format = ImageFormat::kPng) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(EncodeImage(page.View(), format, EncodeOptions{}, bytes));
  WriteBytes(path, bytes);
}

}  // namespace velodoc::testing
