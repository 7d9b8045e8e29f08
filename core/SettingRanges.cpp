/*
 * Holds one table row per settings field, giving its name, a way to reach it in a record, and the
 * rule and range for its values. Text from a settings file goes through ReadSettingNumber, which
 * yields a finite double or nothing, and then StoreSettingNumber, which applies the row's rule and
 * writes the field in its own type. SettingAccepts answers the yes-or-no question, and the store
 * relies on it for flags, choices and refusals. The table is constant and the functions keep no
 * state apart from one record of defaults, so the record passed in is the only thing changed.
 */
#include "core/SettingRanges.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "core/NumberFormat.h"
#include "core/Units.h"

namespace velodoc {

namespace {

// Leaves itemCount at 0, which makes a kChoice row mean the whole numbers lo..hi. Flag and
// any-value rows keep the {0, 0} range, which no check reads for them.
constexpr SettingField Rule(const char* name, SettingRef (*ref)(ProcessSettings&), SettingRule rule,
                            ValueRange range = {0, 0}) {
  return SettingField{name, ref, rule, range, {}, 0};
}
constexpr SettingField Items(const char* name, SettingRef (*ref)(ProcessSettings&), int32_t a, int32_t b,
                             int32_t c, int32_t d = 0, int count = 4) {
  return SettingField{name, ref, SettingRule::kChoice, {0, 0}, {a, b, c, d}, count};
}

// The lambda captures nothing, so it converts to the plain function pointer a row stores. The
// field's own type picks the SettingRef alternative, and a field of a type outside that variant
// does not compile.
#define REF(group, field) [](ProcessSettings& s) -> SettingRef { return &s.group.field; }
// The name is spelled from the macro arguments, so it always equals the member's spelling:
// FLAG(rmbkcolor, on) gives "rmbkcolor.on". Renaming a member therefore also changes the name
// FindSettingField looks for.
#define FLAG(group, field) Rule(#group "." #field, REF(group, field), SettingRule::kFlag)
// lo and hi have to be constants, because they initialise doubles inside braces, where a
// non-constant int would be a narrowing error.
#define CHOICE(group, field, lo, hi) \
  Rule(#group "." #field, REF(group, field), SettingRule::kChoice, {lo, hi})
#define CLAMP(group, field, range) Rule(#group "." #field, REF(group, field), SettingRule::kClamp, range)
#define REFUSE(group, field, range) Rule(#group "." #field, REF(group, field), SettingRule::kRefuse, range)
#define ANY(group, field) Rule(#group "." #field, REF(group, field), SettingRule::kAny)
// Takes another macro's name as `rule` and makes four rows. The parameter letters carry no
// meaning; rows come out in the order given, so rmblackborder can list left, top, right, bottom as
// its record does.
#define SIDES(rule, group, l, r, t, b) rule(group, l), rule(group, r), rule(group, t), rule(group, b)

// A new record field needs a row here, at its place in the record's order, or lookups by name will
// not find it. A row's rule must suit the field's type: kClamp and kAny are used for int32_t and
// float fields only.
const SettingField kFields[] = {
    // 0x1 去底色
    FLAG(rmbkcolor, on),
    CLAMP(rmbkcolor, bright, kRangeBright),
    CLAMP(rmbkcolor, contrast, kRangeBright),
    CLAMP(rmbkcolor, curve, kRangeCurve),
    FLAG(rmbkcolor, allpic),
    CHOICE(rmbkcolor, strenstyle, 0, 1),
    FLAG(rmbkcolor, keepcontentcolor),
    CHOICE(rmbkcolor, rmcolortype, 0, 3),
    REFUSE(rmbkcolor, colordelta, kRangeColourDelta),
    REFUSE(rmbkcolor, colorsatuation, kRangeSaturation),
    CLAMP(rmbkcolor, colorradius, kRangeColourRadius),
    CHOICE(rmbkcolor, illstration, 0, 2),
    CLAMP(rmbkcolor, illstrationbright, kRangeIllustrationBright),
    CLAMP(rmbkcolor, illstrationcontrast, kRangeIllustrationContrast),
    Items("rmbkcolor.strokewidth", REF(rmbkcolor, strokewidth), 0, 5, 8, 12),
    // 0x2 校正
    FLAG(correct, on),
    Items("correct.angle", REF(correct, angle), 5, 15, 30, 0, 3),
    CHOICE(correct, method, 0, 3),
    CHOICE(correct, autotryother, 0, 2),
    CHOICE(correct, fillcolor, 0, 2),
    FLAG(correct, textdirecthor),
    FLAG(correct, keepsize),
    CHOICE(correct, inter, 0, 1),
    FLAG(correct, twocolumn),
    // 0x4 图像增强
    FLAG(autocontrast, on),
    CHOICE(autocontrast, mode, 0, 2),
    ANY(autocontrast, low),
    ANY(autocontrast, high),
    ANY(autocontrast, gamma),
    // 0x8 去黑底
    FLAG(rmblackboard, on),
    CLAMP(rmblackboard, ratioarea, kRangeBlackboardSpread),
    CLAMP(rmblackboard, whiteframewid, kRangeBlackboardWidth),
    ANY(rmblackboard, threshold),
    FLAG(rmblackboard, includecolorpixel),
    CHOICE(rmblackboard, fillcolor, 0, 1),
    // 0x10 去黑边
    FLAG(rmblackborder, on),
    ANY(rmblackborder, threhold),
    CHOICE(rmblackborder, fillcolor, 0, 1),
    CHOICE(rmblackborder, type, 0, 2),
    CHOICE(rmblackborder, region, 0, 1),
    CHOICE(rmblackborder, unit, 0, 1),
    SIDES(ANY, rmblackborder, left, top, right, bottom),
    SIDES(ANY, rmblackborder, leftmm, topmm, rightmm, bottommm),
    SIDES(ANY, rmblackborder, ignorelefttop, ignorerighttop, ignoreleftbottom, ignorerightbottom),
    SIDES(ANY, rmblackborder, ignorelefttopmm, ignorerighttopmm, ignoreleftbottommm, ignorerightbottommm),
    ANY(rmblackborder, ratio),
    ANY(rmblackborder, largeratio),
    FLAG(rmblackborder, ignoreseal),
    FLAG(rmblackborder, senseimprove),
    FLAG(rmblackborder, protectline),
    // 0x20 内容居中
    FLAG(center, on),
    CHOICE(center, type, 0, 3),
    CLAMP(center, checkscalehor, kRangeCentreScale),
    CLAMP(center, checkscalever, kRangeCentreScale),
    FLAG(center, allobj),
    // 0x40 白色背景切白边
    FLAG(cutwhite, on),
    CLAMP(cutwhite, checkscale, kRangeCutWhiteScale),
    CHOICE(cutwhite, threholdtype, 0, 1),
    ANY(cutwhite, threhold),
    CHOICE(cutwhite, margin, 0, 1),
    SIDES(ANY, cutwhite, leftpixel, rightpixel, toppixel, bottompixel),
    SIDES(ANY, cutwhite, leftmm, rightmm, topmm, bottommm),
    FLAG(cutwhite, limitcut),
    ANY(cutwhite, maxcuthor),
    ANY(cutwhite, maxcutver),
    FLAG(cutwhite, allobj),
    // 0x80 根据背景色切边
    FLAG(cutbybkcolor, on),
    FLAG(cutbybkcolor, red),
    FLAG(cutbybkcolor, yellow),
    FLAG(cutbybkcolor, green),
    FLAG(cutbybkcolor, cyan),
    FLAG(cutbybkcolor, blue),
    FLAG(cutbybkcolor, purple),
    FLAG(cutbybkcolor, white),
    FLAG(cutbybkcolor, black),
    FLAG(cutbybkcolor, blackonlytext),
    CLAMP(cutbybkcolor, margin, kRangeNotNegative),
    CHOICE(cutbybkcolor, magrinunit, 0, 1),
    CLAMP(cutbybkcolor, contentratio, kRangeContentRatio),
    CLAMP(cutbybkcolor, areamaxcancel, kRangeAreaMaxCancel),
    FLAG(cutbybkcolor, skipwhite),
    CHOICE(cutbybkcolor, searchtype, 0, 3),
    ANY(cutbybkcolor, checkwidth),
    // 0x100 去装订孔
    FLAG(bindhole, on),
    SIDES(ANY, bindhole, left, right, top, bottom),
    ANY(bindhole, areamin),
    ANY(bindhole, areamax),
    ANY(bindhole, thresholdmin),
    ANY(bindhole, thresholdmax),
    ANY(bindhole, radius),
    SIDES(ANY, bindhole, ignorelefttop, ignorerighttop, ignoreleftbottom, ignorerightbottom),
    ANY(bindhole, backtype),
    ANY(bindhole, colordelta),
    CHOICE(bindhole, fillcolor, 0, 2),
    FLAG(bindhole, usedalitedimage),
    // 0x200 去污点
    FLAG(rmstains, on),
    CLAMP(rmstains, areamax, kRangeNotNegative),
    CLAMP(rmstains, threhold, kRangeStainThreshold),
    FLAG(rmstains, usedalitedimage),
    ANY(rmstains, radius),
    CHOICE(rmstains, fillcolor, 0, 1),
    // 0x400 去除红色印章, 0x800 加强红色印章
    FLAG(rmredseal, on),
    CHOICE(rmredseal, type, 0, 1),
    ANY(rmredseal, area),
    CLAMP(rmredseal, erase, kRangeRedErase),
    CLAMP(rmredseal, textstren, kRangeRedText),
    ANY(rmredseal, colordelta),
    ANY(rmredseal, colorsatuation),
    FLAG(strenredseal, on),
    CHOICE(strenredseal, type, 0, 1),
    ANY(strenredseal, area),
    CLAMP(strenredseal, strenvalue, kRangeRedStrength),
    ANY(strenredseal, colordelta),
    ANY(strenredseal, colorsatuation),
    // 0x1000 去白页
    FLAG(rmblankpage, on),
    CHOICE(rmblankpage, type, 1, 2),
    ANY(rmblankpage, threhold),
    ANY(rmblankpage, contentpercent),
    ANY(rmblankpage, textpercent),
    // 0x2000 修改背景色: the colour chooser gives any RGB
    FLAG(modifycolor, on),
    CHOICE(modifycolor, bkcolor, 0, 0xFFFFFF),
    CHOICE(modifycolor, ignorepic, 0, 2),
    // 0x4000 按文字方向旋正
    FLAG(rotatetextdirect, on),
    CHOICE(rotatetextdirect, threholdtype, 0, 1),
    ANY(rotatetextdirect, threhold),
    FLAG(rotatetextdirect, senseimprove),
    // 0x8000 用颜色填充边
    FLAG(fillborder, on),
    CHOICE(fillborder, fillcolor, 0, 1),
    CHOICE(fillborder, unit, 0, 1),
    CLAMP(fillborder, left, kRangeFillBorder),
    CLAMP(fillborder, right, kRangeFillBorder),
    CLAMP(fillborder, top, kRangeFillBorder),
    CLAMP(fillborder, bottom, kRangeFillBorder),
    CLAMP(fillborder, leftmm, kRangeNotNegative),
    CLAMP(fillborder, rightmm, kRangeNotNegative),
    CLAMP(fillborder, topmm, kRangeNotNegative),
    CLAMP(fillborder, bottommm, kRangeNotNegative),
    // 0x10000 修改DPI, 0x20000 固定输定尺寸, file saving
    FLAG(dpi, on),
    Items("dpi.dst", REF(dpi, dst), 96, 200, 300, 600),
    FLAG(output, on),
    CHOICE(output, sizetype, 0, 1),
    CLAMP(output, widpixel, kRangeOutputPixels),
    CLAMP(output, heipixel, kRangeOutputPixels),
    CHOICE(output, fillcolor, 0, 1),
    CHOICE(output, maintainhw, 0, 1),
    CLAMP(output, tolerance, kRangeTolerance),
    CHOICE(output, outrange, 0, 1),
    CHOICE(output, rangemin, 0, 0),
    CHOICE(output, rangemax, 0, 2),
    CHOICE(output, cutside, 0, 1),
    CLAMP(filesave, jpgquality, kRangeJpegQuality),
    FLAG(filesave, retaincolor),
    CHOICE(filesave, tiffcompress, 0, 2),
    CHOICE(filesave, filetype, 0, 2),
    // 0x40000 去除彩色, 0x80000 文字二值化, 0x100000 按纸张区域纠偏
    FLAG(rmcolor, on),
    CHOICE(rmcolor, type, 0, 2),
    ANY(rmcolor, fontsize),
    REFUSE(rmcolor, colordelta, kRangeColourDelta),
    REFUSE(rmcolor, colorsatuation, kRangeSaturation),
    ANY(rmcolor, radius),
    FLAG(binarize, on),
    FLAG(binarize, ignorepic),
    FLAG(binarize, ignorered),
    FLAG(correctbypaper, on),
    CHOICE(correctbypaper, paperlighter, 0, 1),
    // The window's own
    CHOICE(edgeop, choice, 0, 3),
    CHOICE(comparepic, bits, 0, 7),
};

#undef SIDES
#undef ANY
#undef REFUSE
#undef CLAMP
#undef CHOICE
#undef FLAG
#undef REF

bool IsItem(const SettingField& f, double value) {
  // The truncation test keeps fractions out: for 0..3, a value of 2 is an item and 2.5 is not. A
  // range of {0, 0}, as for output.rangemin, admits 0 alone.
  if (f.itemCount == 0) return value >= f.range.lo && value <= f.range.hi && value == std::trunc(value);
  for (int i = 0; i < f.itemCount; ++i)
    if (value == f.items[i]) return true;
  return false;
}

// What the field's type holds, for a number taken as typed.
template <class T>
double HeldByType(double value) {
  // The result goes back as a double, which holds each float and int32_t exactly, so the caller's
  // cast to T loses nothing more. Types other than float take the int32_t branch.
  if constexpr (std::is_same_v<T, float>)
    return ToFloat(value);
  else
    return static_cast<double>(SaturatedCast<int32_t>(value));
}

}  // namespace

std::span<const SettingField> SettingFields() {
  return kFields;
}

// An exact, case-sensitive scan from the first row. The pointer leads into the static table, so it
// stays valid and must not be freed.
const SettingField* FindSettingField(std::string_view name) {
  for (const SettingField& f : kFields)
    if (name == f.name) return &f;
  return nullptr;
}

// Converting a double beyond the float range is undefined, so the bounds are tested before the
// cast: 1e300 gives FLT_MAX. NaN fails both comparisons and reaches the cast.
float ToFloat(double value) {
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

bool SettingAccepts(const SettingField& f, double value) {
  // Tested ahead of the rules because kAny would otherwise accept NaN and infinity.
  if (!std::isfinite(value)) return false;
  switch (f.rule) {
    case SettingRule::kFlag: return value == 0 || value == 1;
    case SettingRule::kChoice: return IsItem(f, value);
    // Only a value already inside the range is accepted for a clamp field, although
    // StoreSettingNumber also takes one outside and moves it to a bound.
    case SettingRule::kClamp:
    case SettingRule::kRefuse: return value >= f.range.lo && value <= f.range.hi;
    case SettingRule::kAny: return true;
  }
  return false;
}

void StoreSettingNumber(ProcessSettings& settings, const SettingField& f, double value) {
  if (!std::isfinite(value)) return;
  // Built once, when the first finite value arrives. It is not const because a row's ref function
  // takes a non-const record.
  static ProcessSettings defaults = DefaultProcessSettings();  // only read
  const SettingRef field = f.ref(settings);
  // T is the field's own type. The same ref function is applied to the defaults record, so it
  // yields the same pointer alternative and std::get<T*> cannot throw.
  std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        switch (f.rule) {
          // A value outside the list is replaced rather than moved to the nearest item: 20 for
          // correct.angle stores the default 5, not 15.
          case SettingRule::kFlag:
          case SettingRule::kChoice:
            *p = SettingAccepts(f, value) ? static_cast<T>(value) : *std::get<T*>(f.ref(defaults));
            return;
          // With 1..100 for rmbkcolor.colordelta, 150 leaves the old value in place. An accepted
          // fraction is cut by the cast, so 25.7 stores 25.
          case SettingRule::kRefuse:
            if (SettingAccepts(f, value)) *p = static_cast<T>(value);
            return;
          case SettingRule::kClamp: {
            // The bounds are applied to the double before any narrowing, so 1e12 for
            // filesave.jpgquality becomes 100 without passing through an int.
            const double held = value < f.range.lo ? f.range.lo : (value > f.range.hi ? f.range.hi : value);
            *p = static_cast<T>(HeldByType<T>(held));
            return;
          }
          case SettingRule::kAny: *p = static_cast<T>(HeldByType<T>(value)); return;
        }
      },
      field);
}

std::optional<double> ReadSettingNumber(std::string_view text, bool integer) {
  while (!text.empty() && std::strchr(" \t\r\n\v\f", text.front()) != nullptr) text.remove_prefix(1);
  // Empty or all-blank text counts as the number 0 and is then stored under the field's rule, so
  // correct.angle, which has no item 0, gets its default.
  if (text.empty()) return 0.0;
  const bool negative = text.front() == '-';
  // The sign is taken off by hand because from_chars does not accept a leading plus.
  if (text.front() == '+' || negative) text.remove_prefix(1);
  // A lone sign holds no number. A second sign is refused here because the decimal from_chars
  // would take a minus itself and read "+-5" as -5.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (integer) {
    // As atoi reads it: held within the int range.
    uint64_t magnitude = 0;
    const auto res = std::from_chars(first, last, magnitude);
    // An unmoved pointer means there was no leading digit. Text after the digits is ignored, so
    // "85abc" reads 85.
    if (res.ptr == first) return std::nullopt;
    const double v = res.ec == std::errc::result_out_of_range ? 1e20 : static_cast<double>(magnitude);
    // The sign is applied before clamping, so both ends work: 3000000000 gives 2147483647 and
    // -3000000000 gives -2147483648.
    return std::clamp(negative ? -v : v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                      static_cast<double>(std::numeric_limits<int32_t>::max()));
  }
  double v = 0;
  // The general format takes plain and exponent forms but no hexadecimal, so "0x10" reads as 0 and
  // stops at the x.
  const auto res = std::from_chars(first, last, v, std::chars_format::general);
  if (res.ptr == first) return std::nullopt;
  // Out of the double range: atof's infinity or zero.
  if (res.ec == std::errc::result_out_of_range) v = ParseDoubleAsAtof(std::string(first, last).c_str());
  // from_chars also parses the words "inf" and "nan", so they have to be turned away here, along
  // with an overflow to infinity.
  if (!std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

// The caller chooses `integer`; it is not derived from the field. "2.9" reads as 2 with it set;
// without it, 2.9 reaches the rule, and a choice field then falls back to its default.
void StoreSettingText(ProcessSettings& settings, const SettingField& field, std::string_view text,
                      bool integer) {
  if (const std::optional<double> value = ReadSettingNumber(text, integer))
    StoreSettingNumber(settings, field, *value);
}

}  // namespace velodoc
