/*
 * Narrows decimals to float and, in place, brings chosen fields of a settings record into the
 * ranges used for saving, clamping most and restoring the two background-colour limits from an
 * earlier record.
 */
#include "settings/SaveRanges.h"

#include <cfloat>

namespace velodoc {

// Converting a double beyond float's range is undefined behaviour, so both ends are caught before
// the cast: 1e39 gives FLT_MAX.
float ToFloat(double value) {
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// The two refusals are judged separately, so one field may return to its value in `before` while
// the other keeps its new one. Those values are copied unchecked, so `before` must already be
// within range.
void HoldTemplateFieldsInSaveRanges(ProcessSettings& s, const ProcessSettings& before) {
  if (ColourDeltaRefused(s.rmbkcolor.colordelta)) s.rmbkcolor.colordelta = before.rmbkcolor.colordelta;
  if (SaturationRefused(s.rmbkcolor.colorsatuation))
    s.rmbkcolor.colorsatuation = before.rmbkcolor.colorsatuation;
  s.cutwhite.checkscale = ClampToFloat(s.cutwhite.checkscale, kRangeCutWhiteScale);
  s.center.checkscalehor = ClampToFloat(s.center.checkscalehor, kRangeCentreScale);
  s.center.checkscalever = ClampToFloat(s.center.checkscalever, kRangeCentreScale);
  s.rmblackboard.ratioarea = ClampToFloat(s.rmblackboard.ratioarea, kRangeBlackboardSpread);
  s.rmblackboard.whiteframewid = ClampToFloat(s.rmblackboard.whiteframewid, kRangeBlackboardWidth);
  s.cutbybkcolor.margin = NotNegative(s.cutbybkcolor.margin);
  s.cutbybkcolor.contentratio = ClampToFloat(s.cutbybkcolor.contentratio, kRangeContentRatio);
  s.cutbybkcolor.areamaxcancel = ClampToFloat(s.cutbybkcolor.areamaxcancel, kRangeAreaMaxCancel);
  s.rmstains.areamax = NotNegative(s.rmstains.areamax);
  s.rmstains.threhold = ClampInt(s.rmstains.threhold, kRangeStainThreshold);
  s.output.widpixel = ClampInt(s.output.widpixel, kRangeOutputPixels);
  s.output.heipixel = ClampInt(s.output.heipixel, kRangeOutputPixels);
}

}  // namespace velodoc
