#pragma once
// The range of every ProcessSettings field, beside the record: how the
// settings window's "保存设置" takes a value (a clamp, a refusal, a list's
// items, a flag, or any number the field holds), and so what a reader of a
// settings file brings a value into. The window's savers and every file
// reader use this one table, so a record read from a file is always one the
// window could have saved.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "core/ProcessSettings.h"

namespace velodoc {

struct ValueRange {
  double lo, hi;
};

// The clamps and refusals of the window's save, by name for its savers.
inline constexpr ValueRange kRangeBright{-50, 255};  // rmbkcolor.bright, .contrast (sliders)
inline constexpr ValueRange kRangeCurve{0, 80};      // rmbkcolor.curve
inline constexpr ValueRange kRangeIllustrationBright{0, 100};
inline constexpr ValueRange kRangeIllustrationContrast{-50, 0};
inline constexpr ValueRange kRangeColourDelta{1, 100};        // refused outside
inline constexpr ValueRange kRangeSaturation{0, 1};           // refused outside
inline constexpr ValueRange kRangeColourRadius{0, 6};         // rmbkcolor.colorradius
inline constexpr ValueRange kRangeCutWhiteScale{0.1, 80};     // cutwhite.checkscale
inline constexpr ValueRange kRangeCentreScale{0.1, 50};       // center.checkscalehor, .checkscalever
inline constexpr ValueRange kRangeBlackboardSpread{0, 3};     // rmblackboard.ratioarea
inline constexpr ValueRange kRangeBlackboardWidth{0.1, 100};  // rmblackboard.whiteframewid
inline constexpr ValueRange kRangeContentRatio{0.1, 100};     // cutbybkcolor.contentratio
inline constexpr ValueRange kRangeAreaMaxCancel{0, 100};      // cutbybkcolor.areamaxcancel
inline constexpr ValueRange kRangeStainThreshold{0, 254};     // rmstains.threhold
inline constexpr ValueRange kRangeRedErase{0, 60};            // rmredseal.erase (slider)
inline constexpr ValueRange kRangeRedText{0, 30};             // rmredseal.textstren (slider)
inline constexpr ValueRange kRangeRedStrength{1, 99};         // strenredseal.strenvalue (slider)
inline constexpr ValueRange kRangeOutputPixels{1, 32768};     // output.widpixel, .heipixel
inline constexpr ValueRange kRangeTolerance{0, 100};          // output.tolerance
inline constexpr ValueRange kRangeFillBorder{0, 20};          // fillborder.left… in percent
inline constexpr ValueRange kRangeJpegQuality{0, 100};        // filesave.jpgquality (slider)
inline constexpr ValueRange kRangeNotNegative{0, 3.4028234663852886e38};  // clamp ≥ 0

// How the window's save takes a field's value.
enum class SettingRule {
  kFlag,    // 0 or 1
  kChoice,  // a list's items: lo..hi, or the listed values
  kClamp,   // held within the range
  kRefuse,  // refused outside the range: the value before stays
  kAny,     // as typed: any number the field's type holds
};

using SettingRef = std::variant<uint8_t*, int32_t*, uint32_t*, float*>;

struct SettingField {
  const char* name;  // "element.attribute"
  SettingRef (*ref)(ProcessSettings&);
  SettingRule rule;
  ValueRange range{0, 0};  // kChoice (lo..hi items), kClamp, kRefuse
  int32_t items[4] = {};   // kChoice lists whose values are not lo..hi
  int itemCount = 0;       // 0: the items are lo..hi
};

// Every field of the record, in the record's order.
std::span<const SettingField> SettingFields();
// The field of that name; null for none.
const SettingField* FindSettingField(std::string_view name);

// A double as a float32 field, held within the float range (NaN stays NaN).
float ToFloat(double value);
inline float ClampToFloat(double value, double lo, double hi) {
  return ToFloat(value < lo ? lo : (value > hi ? hi : value));
}
inline float ClampToFloat(double value, ValueRange r) {
  return ClampToFloat(value, r.lo, r.hi);
}
inline int ClampInt(int value, int lo, int hi) {
  return value < lo ? lo : (value > hi ? hi : value);
}
inline int ClampInt(int value, ValueRange r) {
  return ClampInt(value, static_cast<int>(r.lo), static_cast<int>(r.hi));
}
// Negative values become 0 (kept margins, stain areas, borders in mm).
inline float NotNegative(double value) {
  return ClampToFloat(value, kRangeNotNegative);
}
// The colour difference and saturation that "去底色" and "去除彩色" refuse.
inline bool ColourDeltaRefused(int value) {
  return value < kRangeColourDelta.lo || value > kRangeColourDelta.hi;
}
inline bool SaturationRefused(double value) {
  return value > kRangeSaturation.hi || value < kRangeSaturation.lo;
}

// Whether `value` is one the window could store in the field.
bool SettingAccepts(const SettingField& field, double value);

// Stores a number read from a settings file as the window's save would take
// it: a clamp puts it on the nearer bound, a refused value and a NaN or
// infinity keep the field's current value, a list choice or flag that is none
// of its items gives the field its default, and any other number is held
// within what the field's type holds.
void StoreSettingNumber(ProcessSettings& settings, const SettingField& field, double value);

// The number a settings file's attribute text holds, read as the C library's
// atoi (integer, held within the int range) or atof would: leading blanks
// and a sign, then digits (and for a decimal a point and exponent), the rest
// ignored. An empty text reads 0; a text that holds no number, or a NaN or
// infinity, reads nothing.
std::optional<double> ReadSettingNumber(std::string_view text, bool integer);

// Both steps: the text read, then stored; a text that holds no number leaves
// the field as it is.
void StoreSettingText(ProcessSettings& settings, const SettingField& field, std::string_view text,
                      bool integer);

}  // namespace velodoc
