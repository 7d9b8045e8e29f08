#pragma once
// The rules of the option pages for centring, deskew and rotation, edge
// cutting and contrast: their controls from the page settings, and an
// apply's reading, clamps and refusal turning the controls into the stored
// fields and the step. Plain C++; the pages copy their controls to and from
// these forms.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "manual/ManualPageRules.h"
#include "manual/ManualPageSettings.h"

namespace velodoc {

// ---- "居中" (page 1) ----
namespace center {
inline constexpr int kAcross = 1183, kDown = 1199;  // bit 0, bit 1 of the type
inline constexpr int kAcrossScale = 5155, kDownScale = 1202;
inline constexpr int kAllObjects = 7045, kTextOnly = 7100;
}  // namespace center
PageForm CenterForm(const ManualPageSettings& s);
// Both ratios clamped to 0.1..50; "居中".
PageApply ApplyCenter(const PageForm& form, ManualPageSettings& s);
extern const PageGroupRules kCenterRules;

// ---- "校正" (page 2): the deskew group and the manual turns ----
namespace correct {
inline constexpr int kMethod = 1044, kRange = 1025, kFill = 1027;
inline constexpr int kKeepSize = 1121, kInterpolate = 1122;
inline constexpr int kNoColumns = 5218, kTwoColumns = 6223;
inline constexpr int kStep = 1306;  // "微调：", not a stored field
inline constexpr char kStartStep[] = "0.1";
inline constexpr int kStartJpegQuality = 85;
}  // namespace correct
PageForm CorrectForm(const ManualPageSettings& s);
// "校正": the angle range from the combo's index (1: 15, 2: 30, else 5).
PageApply ApplyCorrect(const PageForm& form, ManualPageSettings& s);
// The deskew group; its defaults also put the fixed-output page's JPEG
// quality back to 85.
extern const PageGroupRules kCorrectRules;
// The four turn buttons: their signed angle in degrees (clockwise positive).
enum class TurnButton { kRight90, kLeft90, kFineLeft, kFineRight };
// The turn of a button, filled by the fill combo's current choice (not the
// stored field); the fine steps take the step edit as a number (no check:
// text that is no number, or one no float holds, turns by 0). Nothing is
// stored.
std::unique_ptr<ManualOperation> TurnOf(TurnButton button, const PageForm& form, const ManualPageSettings& s);

// ---- "切边" (page 3): cut by background colour above, white edges below ----
namespace cutbybkcolor {
// 红 黄 绿 青 蓝 紫 白, then 黑(文字) and 黑 (所有).
inline constexpr int kRed = 1073, kYellow = 1078, kGreen = 1084, kCyan = 1088, kBlue = 1093, kPurple = 1095,
                     kWhite = 1098, kBlackText = 1252, kBlackAll = 1102;
inline constexpr int kMargin = 1166, kMarginUnit = 1062, kSearch = 1064;
inline constexpr int kContentRatio = 1208, kGiveUp = 1209, kDetectWidth = 1167;
}  // namespace cutbybkcolor
namespace cutwhite {
inline constexpr int kScale = 1138, kThresholdType = 1143, kThreshold = 1139, kMarginUnit = 1142;
inline constexpr std::array<int, 4> kMargins = {1221, 1248, 1255, 1259};  // 左 右 上 下
inline constexpr int kPixels = 0, kMillimetres = 1;
inline constexpr int kFixedThreshold = 1;  // "固定值"
}  // namespace cutwhite
PageForm CutByBkColorForm(const ManualPageSettings& s);
// "背景色切边": margin below 0 → 0, colour ratio 0.1..100, give-up 0..100.
PageApply ApplyCutByBkColor(const PageForm& form, ManualPageSettings& s);
PageForm CutWhiteForm(const ManualPageSettings& s);
// "切白边": ratio 0.1..80; the margins into the fields of the chosen unit.
PageApply ApplyCutWhite(const PageForm& form, ManualPageSettings& s);
extern const PageGroupRules kCutByBkColorRules, kCutWhiteRules;
// The unit combo: stores the unit and gives the four margins' texts of that
// unit ("%d" for pixels, "%.0f" for millimetres).
std::array<std::string, 4> CutWhiteUnitChosen(int32_t unit, ManualPageSettings& s);
// The threshold edit is enabled only for "固定值".
inline bool CutWhiteThresholdEnabled(int32_t thresholdType) {
  return thresholdType == cutwhite::kFixedThreshold;
}

// ---- "自动对比度" (page 8) ----
namespace autocontrast {
inline constexpr int kShadows = 1077, kHighlights = 1083;
inline constexpr char kNotANumber[] = "请输入正确的数字.";
}  // namespace autocontrast
PageForm AutocontrastForm(const ManualPageSettings& s);
// Digits and points that are not the first character (an empty edit
// passes and reads 0); anything else is refused and nothing is stored.
bool IsContrastNumber(std::string_view text);
PageApply ApplyAutocontrast(const PageForm& form, ManualPageSettings& s);
extern const PageGroupRules kAutocontrastRules;

}  // namespace velodoc
