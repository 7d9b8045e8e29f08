#pragma once
// The archive seal: a ruled box with the archive number that the seal tool
// stamps on a folder's first page. SealSettings are the seal tool's
// appearance settings (the window's members of the same names); SealLayout
// turns them, with the page's size and resolution, into the box's SealGeometry.
// The drawing itself is CImageProcessor::DrawArchiveSeal (SealImage.cpp).
#include <cstdint>
#include <string>

#include "core/ProcessSettings.h"
#include "imaging/TextDrawing.h"

namespace velodoc {

struct SealSettings {
  ColorRef crLineColor = 0x000000FF;  // frame, dividers and the title row's text
  ColorRef crTextColor = 0x00000000;  // the number row's text
  bool bLineWidthOn = false;          // pen width nLineWidth, else derived from the height
  int32_t nLineWidth = 8;             // pixels; also added to the box's width and height
  bool bFontSizeOn = false;           // the two heights below, else derived from the height
  int32_t nTitleFontSize = 60;
  int32_t nNumberFontSize = 50;
  std::string strTitleFontName = "微软雅黑";
  std::string strNumberFontName = "微软雅黑";
  int32_t nFromLeft = 0;     // 1: nLeftMargin from the left edge; 0: nRightMargin from the right
  int32_t nLeftMargin = 10;  // millimetres
  int32_t nTopMargin = 5;
  int32_t nRightMargin = 10;
  int32_t nSizeMode = 0;  // 0: percentages of the page's width; 1: fixed millimetres
  float fWidthPercent = 23.0f;
  float fHeightPercent = 7.0f;  // also of the page's width
  int32_t nFixedWidth = 45;
  int32_t nFixedHeight = 14;
};

// Seal formats: the two-column "格式1" and the one-column "格式2".
enum SealFormat : int32_t { kSealTwoColumns = 0, kSealOneColumn = 1 };

// The seal's cells are TextCells: seal pixels from the top left corner.
struct SealGeometry {
  int width = 0;  // the box
  int height = 0;
  int pen = 0;              // p; 0 draws one pixel wide
  int half = 0;             // e = p / 2
  int left = 0;             // x: the box's left column on the page (may be negative)
  int top = 0;              // t: the box covers page rows t + 1 ... t + height
  int divider = 0;          // X: the vertical divider (two-column seal)
  int middleY = 0;          // h / 2: the horizontal divider
  int rowSplit = 0;         // M = (h - p) / 2: the title row above, the number row below
  TextCell titleCells[2];   // "档   号" and "序号" (one-column seal: the first alone)
  TextCell numberCells[2];  // the archive number and the serial (one-column: the folder's name)
  int cellCount = 2;        // 2 or 1
  int titleFontHeight = 0;
  int numberFontHeight = 0;

  bool Drawable() const { return width > 0 && height > 0; }
};

// The geometry of the seal on a page of pageWidth pixels at `dpi` (the
// horizontal resolution, used for the vertical distances too). Millimetres
// become pixels in single precision, truncated; the box's integer divisions
// truncate toward zero.
SealGeometry SealLayout(int pageWidth, int dpi, const SealSettings& settings, int format);

// The texts of the seal.
inline constexpr char kSealTitleTwoColumns[] = "档   号";
inline constexpr char kSealSerialTitle[] = "序号";
inline constexpr char kSealTitleOneColumn[] = "档       号";
// The prefix followed by the volume as "-%03d".
std::string SealArchiveText(const std::string& prefix, int volume);

// What a stamping did with its page.
struct SealOutcome {
  bool stamped = false;
  std::string reason;  // why not
};

}  // namespace velodoc
