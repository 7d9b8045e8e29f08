#pragma once
// The settings with which each analyser runs the component machinery. An
// analyser takes its record type (layout A or B, with its own extra fields),
// its pixel rule (DarkAtMost with its threshold, Excluding(...) with its own
// veto, or a rule of its own) and these parameters; its own classification or
// joining, where it has one, is built from the same operations.
//
//   analyser                 records  pixel rule                     differences
//   CTextComponentFinder     A        grey <= threshold              the whole text chain
//   CContentCenter           A        grey <= threshold              the text chain up to joining
//   CBlankPageDetector       A        grey <= threshold              the text chain up to classifying
//   CTextMaskBuilder         A + own  grey <= threshold              window from 3 mm; own classes, joining
//   CA3SplitFinder           B        work copy <= threshold         LabelRegion without a 3 % frame; strict
//   CImageEnhancer           B        whitened grey <= 160           gaps on the page's grey; strict 7/4/5;
//                                                                    joining with full extents
//   CColorRemover            B        grey <= 200, Excluding(...)    pictures and line mask vetoed;
//                                                                    joining with full extents + colour share
//   CTextDirectionAnalyzer   B        grey or thickened <= threshold window from 3.18 mm; thin factor 0.15;
//                                                                    14 type sizes from 3.18 mm; limit 30000
//   CBlackBorderRemover      B        its own rule (corners, seals,  own seeds via GrowComponent (kind 32);
//                                     colour)                        limit 30000
//   CBindHoleRemover         B + own  IsHolePixel                    gaps with IsHolePixel; limit 10000
#include "analysis/Components.h"

namespace velodoc {

// The shared text scheme with the window of 1.26 mm .. 22.64 mm.
ComponentParams TextComponentParams(int dpi, int threshold);

ComponentParams TextComponentFinderParams(int dpi, int threshold);
ComponentParams ContentCenterParams(int dpi, int threshold);
ComponentParams BlankPageDetectorParams(int dpi, int threshold);
ComponentParams TextMaskBuilderParams(int dpi, int threshold);
ComponentParams A3SplitFinderParams(int dpi, int threshold);
ComponentParams ImageEnhancerParams(int dpi);
ComponentParams ColorRemoverParams(int dpi);
ComponentParams TextDirectionAnalyzerParams(int dpi, int threshold);
ComponentParams BlackBorderRemoverParams(int dpi, int threshold);
ComponentParams BindHoleRemoverParams(int dpi);

// The joining of CImageEnhancer::AttachParts and CColorRemover::AttachParts:
// parts of kind 5 look for a partner of kind 1 or 2 within the full extent
// sums, leftovers become 6; small parts (kind 4) stay 4 without a partner;
// the alignment pass is skipped above 30000 small parts.
JoinRule AttachPartsRule();

}  // namespace velodoc
