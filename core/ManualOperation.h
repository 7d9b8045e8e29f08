#pragma once
// One step of the manual window: its type, the name the history list shows,
// the parameters its option page had when it was made and, once it has run,
// the picture after it. The engine reads the record (engine/ManualSteps.h);
// the manual window's model builds and keeps them (manual/).
//
// Every record starts zeroed: a parameter its type does not use stays 0.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Image.h"
#include "core/ProcessSettings.h"

namespace velodoc {

// The step types, by their codes. 13, 16 and 17 are not used: a record with
// such a code runs nothing.
enum ManualOperationType : int32_t {
  kManualOriginal = 0,         // "原图"
  kManualCenter = 1,           // "居中"
  kManualDeskew = 2,           // "校正"
  kManualTurn = 3,             // the four turns of the correction page
  kManualCutByBkColor = 4,     // "背景色切边"
  kManualCutWhite = 5,         // "切白边"
  kManualRemoveBkColor = 6,    // "去底色"
  kManualBlackBackground = 7,  // "去黑底"
  kManualStains = 8,           // "去黑边或污点", the stains
  kManualBlackBorders = 9,     // "去黑边或污点", the black borders
  kManualBindHoles = 10,       // "装订孔"
  kManualContrast = 11,        // "图像增强"
  kManualBkColor = 12,         // "修改背景色"
  kManualEraseInside = 14,     // "擦除框内"
  kManualEraseOutside = 15,    // "擦除框外"
  kManualCrop = 18,            // "裁剪"
  kManualPencil = 19,          // "画笔"
};
inline constexpr int32_t kManualTypeCount = 20;

// The grey value of a COLORREF (core/ProcessSettings.h) by the grey rule.
inline uint8_t GreyOfColorRef(ColorRef c) {
  return GreyOf(static_cast<uint8_t>(BlueOf(c)), static_cast<uint8_t>(GreenOf(c)),
                static_cast<uint8_t>(RedOf(c)));
}

struct ManualCenterParams {    // 1
  int32_t type = 0;            // bit 0 horizontal, bit 1 vertical
  float checkscalehor = 0.0f;  // % of the height
  float checkscalever = 0.0f;  // % of the width
  uint8_t allobj = 0;          // 1 all objects, 0 the text block
};

struct ManualDeskewParams {  // 2
  int32_t angle = 0;         // search range in degrees
  int32_t method = 0;        // 0..3
  int32_t fillcolor = 0;     // 0 black, 1 white, 2 background
  uint8_t keepsize = 0;
  uint8_t twocolumns = 0;
  int32_t nointerpolation = 0;
};

struct ManualTurnParams {  // 3
  float angle = 0.0f;      // degrees, positive clockwise
  int32_t fillcolor = 0;
};

struct ManualCutEdgeParams {  // 4
  int32_t red = 0, yellow = 0, green = 0, cyan = 0, blue = 0, purple = 0, black = 0, white = 0;
  int32_t blackonlytext = 0;
  int32_t marginunit = 0;  // 0 pixels, 1 mm
  int32_t searchtype = 0;
  float margin = 0.0f;
  float contentratio = 0.0f;   // %
  float areamaxcancel = 0.0f;  // %
  uint8_t skipwhite = 0;       // always 0
  int32_t detectwidth = 0;     // pixels
};

struct ManualCutWhiteParams {  // 5
  float checkscale = 0.0f;     // %
  int32_t marginunit = 0;      // 0 pixels, 1 mm
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

struct ManualRmBkColorParams {  // 6
  int32_t bright = 0, contrast = 0, curve = 0, colordelta = 0;
  float colorsatuation = 0.0f;
  float radiation = 0.0f;  // mm
  int32_t rmcolortype = 0;
  uint8_t textmask = 0;  // always 1
  uint8_t keepcontentcolor = 0;
  int32_t strenstyle = 0;
};

struct ManualBlackBackgroundParams {  // 7
  float radiation = 0.0f;             // mm
  float detectwidth = 0.0f;           // mm
  int32_t threshold = 0;
  uint8_t includecolorpixel = 0;
  int32_t fillcolor = 0;
};

struct ManualStainParams {  // 8
  float areamax = 0.0f;     // mm²
  int32_t threshold = 0;
  float radius = 0.0f;  // mm
  int32_t fillcolor = 0;
  uint8_t senseimprove = 0;
};

struct ManualBlackBorderParams {  // 9
  int32_t threshold = 0, type = 0, fillcolor = 0, region = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // % of width or height
  float radiation = 0.0f;                            // mm
  int32_t ignorelefttop = 0, ignorerighttop = 0, ignoreleftbottom = 0, ignorerightbottom = 0;  // %
  uint8_t ignoreseal = 0;
  uint8_t senseimprove = 0;
};

struct ManualBindHoleParams {                        // 10
  int32_t enable = 0;                                // always 1
  int32_t left = 0, right = 0, top = 0, bottom = 0;  // %
  float areamin = 0.0f, areamax = 0.0f;              // mm²
  int32_t thresholdmin = 0, thresholdmax = 0;
  int32_t radius = 0;                                                                          // mm
  int32_t ignorelefttop = 0, ignorerighttop = 0, ignoreleftbottom = 0, ignorerightbottom = 0;  // %
  int32_t backtype = 0;                                                                        // always 0
  int32_t colordelta = 0;
  int32_t fillcolor = 0;  // 0 copy, 1 white, 2 background
  uint8_t usedalitedimage = 0;
  uint8_t extraflag = 0;  // always 0
};

struct ManualContrastParams {  // 11
  float low = 0.0f;            // shadow clipping %
  float high = 0.0f;           // highlight clipping %
};

struct ManualBkColorParams {  // 12
  ColorRef bkcolor = 0;
  int32_t ignorepic = 0;  // 0..2
};

// 14, 15 and 18: the box in picture pixels, rows counted from the top, right
// and bottom exclusive.
struct ManualBoxParams {
  ColorRef fillcolor = 0;  // 14, 15
  int32_t filltype = 0;    // 14: 0 fixed colour, 1 surrounding colour
  int32_t unused = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A pencil point in picture pixels, y in stored-row order (0 the bottom row).
struct ManualPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct ManualOperation {
  int32_t type = kManualOriginal;
  ImageBuffer snapshot;  // 24-bit, the picture after the step; empty until it has run
  std::string name;      // the history list's text (UTF-8)

  ManualCenterParams center;
  ManualDeskewParams deskew;
  ManualTurnParams turn;
  ManualCutEdgeParams cutEdge;
  ManualCutWhiteParams cutWhite;
  ManualRmBkColorParams rmBkColor;
  ManualBlackBackgroundParams blackBackground;
  ManualStainParams stains;
  ManualBlackBorderParams blackBorders;
  ManualBindHoleParams bindHole;
  ManualContrastParams contrast;
  ManualBkColorParams bkColor;
  ManualBoxParams box;
  std::vector<ManualPoint> points;  // 19
};

// Whether a record of this type runs a step on the engine (0, 13, 16, 17 and
// unknown codes run nothing).
inline bool ManualTypeRunsStep(int32_t type) {
  return type >= 1 && type < kManualTypeCount && type != 13 && type != 16 && type != 17;
}

}  // namespace velodoc
