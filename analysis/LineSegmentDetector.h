#pragma once
// Line segments of a grey page by the LSD method of Grompone von Gioi,
// Jakubowicz, Morel and Randall ("LSD: a Line Segment Detector", IPOL 2012):
// Gaussian sub-sampling, the level-line field of 2 x 2 gradients, regions of
// aligned level lines grown in the pseudo-order of the gradient magnitude,
// their rectangles, the refinement of regions that are not dense enough, the
// improvement of the rectangles and their a-contrario validation by the
// number of false alarms. Single precision for the images and the field.
//
// A caller that keeps only segments of some length lying inside a window can
// say so: a region whose rectangle cannot give such a segment is then not
// validated at all. Every region is still grown and refined as without the
// filter, so the pixels left for the regions after it are the same and the
// segments the filter lets through are the ones the whole detector gives.
#include <cstdint>
#include <vector>

#include "analysis/LineSkewDetector.h"

namespace velodoc {

struct LsdParameters {
  double scale = static_cast<double>(0.6f);
  double sigmaScale = 0.6;
  double quant = 2.0;
  double angleTolerance = 22.5;  // degrees
  double logEps = 0.0;
  double density = 0.7;
  int bins = 1024;
  // Off: every refined rectangle is given out without its validation (the
  // detector's standard refinement only), for comparisons.
  bool validate = true;
};

// The segments a caller keeps, in page pixels: at least minLength long by the
// caller's own measure (trunc(length) / pixelsPerUnit >= minUnits) with both
// ends inside [left, right] x [top, bottom].
struct LsdKeepFilter {
  double pixelsPerUnit = 1.0;
  double minUnits = 0.0;
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
};

// The segments of a width x height grey plane (rows bottom-up, stride padded
// to 4), in coordinates whose rows count from the top of the picture, as
// {x1, y1, x2, y2, width}. With a filter, only the segments it keeps. False
// when the plane is null, a size is not positive or the work images cannot be
// allocated.
bool DetectLsdSegments(const uint8_t* grayPlane, int width, int height, const LsdParameters& parameters,
                       const LsdKeepFilter* keep, std::vector<DetectedSegment>& out);

}  // namespace velodoc
