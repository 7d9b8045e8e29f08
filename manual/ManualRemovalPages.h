#pragma once
// The rules of the option pages for background removal, black background,
// black borders and stains, binding holes and background colour: their
// controls from the page settings, and an apply's reading, clamps and
// refusals turning the controls into the stored fields and the step. Plain
// C++; the pages copy their controls to and from these forms.
#include <memory>
#include <string>

#include "manual/ManualPageRules.h"
#include "manual/ManualPageSettings.h"

namespace velodoc {

// ---- "去底色" (page 4) ----
namespace rmbkcolor {
inline constexpr int kBright = 1012, kBrightText = 1019;
inline constexpr int kContrast = 1015, kContrastText = 1021;
inline constexpr int kCurve = 1017, kCurveText = 1023;
inline constexpr int kBalanced = 1140, kSmart = 1141;
inline constexpr int kKeepColours = 7044, kByPolicy = 1242;
inline constexpr int kPolicies[4] = {6224, 5219, 5221, 6222};  // the colour policy 0 to 3
inline constexpr int kColourDelta = 1171, kSaturation = 1177, kRadiation = 1213;
inline constexpr int kIllustration = 5185;
inline constexpr int kIllustrationBright = 1054, kIllustrationBrightText = 9111;
inline constexpr int kIllustrationContrast = 1072, kIllustrationContrastText = 1158;
inline constexpr int kStrokeWidth = 5184;  // items "0", "5", "8", "12"
inline constexpr int kStrokeFive = 1, kStrokeEight = 2;
inline constexpr char kColourDeltaRefused[] = "色差范围为0到100.";
inline constexpr char kSaturationRefused[] = "饱和度范围[0,1].";
}  // namespace rmbkcolor

PageForm RmbkcolorForm(const ManualPageSettings& s);
// Stores the sliders, then refuses a colour delta outside 1..100 and a
// saturation outside 0..1 (what was stored before stays), then stores the
// rest and builds "去底色".
PageApply ApplyRmbkcolor(const PageForm& form, ManualPageSettings& s);
// The live preview's step: the colour delta clamped to 1..100, a saturation
// outside 0..1 taken as 1.0, the stored radiation, `textmask` from `changed`.
// Nothing is stored.
std::unique_ptr<ManualOperation> RmbkcolorPreview(const PageForm& form, const ManualPageSettings& s,
                                                  bool changed);
// The colour-policy controls are enabled only under "按 \"彩色策略\" ".
bool ColourPolicyEnabled(const PageForm& form);
// The illustration choice: the illustration sliders and the stroke width
// are enabled for a choice other than 0; choice 1 sets the stroke width to
// "8", choice 2 to "5" (`strokeIndex` -1 leaves it).
struct IllustrationRule {
  bool enabled = false;
  int strokeIndex = -1;
};
IllustrationRule IllustrationChoice(int32_t choice);

// The preview's two flags: pending starts clear, changed set. A main slider
// sets pending; a colour-policy radio sets both; the colour edits and the
// other radios set changed only, for the next preview.
struct RmbkcolorPreviewFlags {
  bool pending = false;
  bool changed = true;
  void SliderMoved() { pending = true; }
  void PolicyClicked() { pending = changed = true; }
  void SettingChanged() { changed = true; }
  void Clear() { pending = changed = false; }
};

// ---- "去黑底" (page 5) ----
namespace rmblackboard {
inline constexpr int kRadiation = 1186, kDetectWidth = 1192, kThreshold = 1193;
inline constexpr int kColourPixels = 1123, kFill = 5187;
}  // namespace rmblackboard
PageForm RmblackboardForm(const ManualPageSettings& s);
PageApply ApplyRmblackboard(const PageForm& form, ManualPageSettings& s);

// ---- "去黑边或污点" (page 6): black borders above, stains below ----
namespace rmblackborder {
inline constexpr int kThreshold = 1358, kRadiation = 1252;
inline constexpr int kFill = 5186, kType = 5183, kRegion = 5182;
inline constexpr int kLeft = 1188, kTop = 1232, kRight = 1195, kBottom = 1237;
inline constexpr int kLeftTop = 1363, kRightTop = 1233, kLeftBottom = 1364, kRightBottom = 1247;
inline constexpr int kSeal = 1134, kText = 1135;
}  // namespace rmblackborder
namespace rmstains {
inline constexpr int kThreshold = 1352, kArea = 1349, kRadius = 1350, kFill = 5170, kText = 1245;
}  // namespace rmstains
PageForm RmblackborderForm(const ManualPageSettings& s);
PageApply ApplyRmblackborder(const PageForm& form, ManualPageSettings& s);
PageForm RmstainsForm(const ManualPageSettings& s);
PageApply ApplyRmstains(const PageForm& form, ManualPageSettings& s);

// ---- "装订孔" (page 7) ----
namespace bindhole {
inline constexpr int kLeft = 1169, kRight = 1175, kTop = 1181, kBottom = 1197;
inline constexpr int kAreaMin = 1201, kAreaMax = 1204, kThresholdMin = 1207, kThresholdMax = 1212;
inline constexpr int kFill = 1242, kColourDelta = 1244, kRadius = 1218;
inline constexpr int kLeftTop = 1364, kRightTop = 1365, kLeftBottom = 1366, kRightBottom = 1367;
inline constexpr int kSensitive = 1253;
}  // namespace bindhole
PageForm BindholeForm(const ManualPageSettings& s);
PageApply ApplyBindhole(const PageForm& form, ManualPageSettings& s);

// ---- "修改背景色" (page 12) ----
namespace modifycolor {
inline constexpr int kSwatch = 5181, kColourText = 1125, kPictures = 5169;
}  // namespace modifycolor
PageForm BkColorForm(const ManualPageSettings& s);
PageApply ApplyBkColor(const PageForm& form, ManualPageSettings& s);
// The text beside the swatch: green, red, blue, in that order.
std::string BkColorText(ColorRef colour);

// The groups of the five pages.
extern const PageGroupRules kRmbkcolorRules, kRmblackboardRules, kRmblackborderRules, kRmstainsRules,
    kBindholeRules, kBkColorRules;

}  // namespace velodoc
