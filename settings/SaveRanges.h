#pragma once
// The ranges "保存设置" keeps numbers in without a word and the values it
// refuses: one home for the settings window's save and for the values read
// from a template.
#include "core/ProcessSettings.h"

namespace velodoc {

struct SaveRange {
  double lo, hi;
};

inline constexpr SaveRange kRangeColourRadius{0, 6};         // rmbkcolor.colorradius
inline constexpr SaveRange kRangeCutWhiteScale{0.1, 80};     // cutwhite.checkscale
inline constexpr SaveRange kRangeCentreScale{0.1, 50};       // center.checkscalehor, .checkscalever
inline constexpr SaveRange kRangeBlackboardSpread{0, 3};     // rmblackboard.ratioarea
inline constexpr SaveRange kRangeBlackboardWidth{0.1, 100};  // rmblackboard.whiteframewid
inline constexpr SaveRange kRangeContentRatio{0.1, 100};     // cutbybkcolor.contentratio
inline constexpr SaveRange kRangeAreaMaxCancel{0, 100};      // cutbybkcolor.areamaxcancel
inline constexpr SaveRange kRangeStainThreshold{0, 254};     // rmstains.threhold
inline constexpr SaveRange kRangeOutputPixels{1, 32768};     // output.widpixel, .heipixel
inline constexpr SaveRange kRangeTolerance{0, 100};          // output.tolerance
inline constexpr SaveRange kRangeFillBorder{0, 20};          // fillborder.left… in percent

// A double as a float32 field, held within the float range.
float ToFloat(double value);
inline float ClampToFloat(double value, double lo, double hi) {
  return ToFloat(value < lo ? lo : (value > hi ? hi : value));
}
inline float ClampToFloat(double value, SaveRange r) {
  return ClampToFloat(value, r.lo, r.hi);
}
inline int ClampInt(int value, int lo, int hi) {
  return value < lo ? lo : (value > hi ? hi : value);
}
inline int ClampInt(int value, SaveRange r) {
  return ClampInt(value, static_cast<int>(r.lo), static_cast<int>(r.hi));
}
// Negative values become 0 (kept margins, stain areas, borders in mm).
inline float NotNegative(double value) {
  return value < 0 ? 0.0f : ToFloat(value);
}

// The colour difference and saturation that "去底色" and "去除彩色" refuse.
inline bool ColourDeltaRefused(int value) {
  return value < 1 || value > 100;
}
inline bool SaturationRefused(double value) {
  return value > 1 || value < 0;
}

// The values a template has just stored into `read`, held as the save would
// hold them: the clamped fields into their ranges, and a refused colour
// difference or saturation back to its value in `before` (each alone: the
// other values stay). Fields no template holds are left as they are.
void HoldTemplateFieldsInSaveRanges(ProcessSettings& read, const ProcessSettings& before);

}  // namespace velodoc
