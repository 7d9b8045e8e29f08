/*
 * Builds the parameter sets for the users of the component chain. Each set starts from
 * TextComponentParams, which fills in threshold, DPI and character size window, and overrides only
 * what differs; fields not assigned here keep the defaults of ComponentParams. Nothing is stored
 * between calls, so a change to the shared base reaches every set.
 */
#include "analysis/ComponentUsers.h"

namespace velodoc {

ComponentParams TextComponentParams(int dpi, int threshold) {
  ComponentParams p;
  p.threshold = threshold;
  p.dpi = dpi;
  p.window = CharacterSizeWindowFor(dpi);
  return p;
}

ComponentParams TextComponentFinderParams(int dpi, int threshold) {
  return TextComponentParams(dpi, threshold);
}

ComponentParams ContentCenterParams(int dpi, int threshold) {
  return TextComponentParams(dpi, threshold);
}

ComponentParams BlankPageDetectorParams(int dpi, int threshold) {
  return TextComponentParams(dpi, threshold);
}

ComponentParams TextMaskBuilderParams(int dpi, int threshold) {
  ComponentParams p = TextComponentParams(dpi, threshold);
  p.window = CharacterSizeWindowFor(dpi, kTextMaskWindowMinPerDpi);
  return p;
}

ComponentParams A3SplitFinderParams(int dpi, int threshold) {
  return TextComponentParams(dpi, threshold);
}

JoinRule AttachPartsRule() {
  JoinRule rule;
  rule.character = 1;
  // A bit set indexed by kind code: 2 | 4 = 6 admits kinds 1 and 2.
  rule.partnerKinds = (1u << 1) | (1u << 2);
  rule.gapless = 5;
  rule.gaplessLeftover = 6;
  rule.small = 4;
  rule.smallLeftover = 4;
  rule.smallLimit = 30000;
  rule.fullExtents = true;
  return rule;
}

ComponentParams ImageEnhancerParams(int dpi) {
  ComponentParams p = TextComponentParams(dpi, 160);
  p.strictKinds = StrictKindCodes{1, 4, 5, 7};
  // Replaces the whole joining rule, so a field of p.join set before this line would be lost.
  p.join = AttachPartsRule();
  return p;
}

ComponentParams ColorRemoverParams(int dpi) {
  ComponentParams p = TextComponentParams(dpi, 200);
  p.join = AttachPartsRule();
  return p;
}

ComponentParams TextDirectionAnalyzerParams(int dpi, int threshold) {
  ComponentParams p = TextComponentParams(dpi, threshold);
  p.window = CharacterSizeWindowFor(dpi, kTextDirectionWindowMinPerDpi);
  p.thinFactor = 0.15f;
  p.typeSizeFirst = 4;  // 3.18 mm .. 22.14 mm
  p.join.smallLimit = 30000;
  return p;
}

ComponentParams BlackBorderRemoverParams(int dpi, int threshold) {
  ComponentParams p = TextComponentParams(dpi, threshold);
  p.join.smallLimit = 30000;
  return p;
}

ComponentParams BindHoleRemoverParams(int dpi) {
  ComponentParams p = TextComponentParams(dpi, 0);
  return p;
}

}  // namespace velodoc
