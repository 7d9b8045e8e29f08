#pragma once
// Cutting white borders (白色背景切白边): the first and last rows and columns
// that hold content are found on a detection image, and the current result is
// cropped to them plus the kept margins, optionally never cutting more than a
// set share of the page.
#include <cstdint>

#include "analysis/ContentEdges.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"

namespace velodoc {

// How content is told from paper on the detection image.
struct ContentSearch {
  float checkScale = 2.0f;    // a line is content above this percent of its length
  int32_t thresholdType = 0;  // 0 Otsu, 1 the fixed threshold
  int32_t threshold = 128;    // fixed: grey below it is content
};

// Built on the stack by the caller. The page is the current result: page.color
// for the 24-bit cut, page.gray for the 8-bit one, with its size.
struct WhiteBorderRequest {
  PageView page;
  // The image searched for content, of the result's size and depth: the result
  // itself (null) or the text-only copy of it.
  const uint8_t* detection = nullptr;
  bool enabled = true;
  ContentSearch search;
  int32_t marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;  // pixels kept
  // The max-cut limits (24-bit only): percent of the page's working size.
  bool limitCut = false;
  float maxCutHor = 4.0f;
  float maxCutVer = 4.0f;
  int32_t pageWidth = 0, pageHeight = 0;
};

// The content edges of an 8-bit (bits 8) or 24-bit image: on its Otsu or fixed
// mask, the first and last buffer rows whose content count is strictly
// greater than checkScale / 100 x width, and the first and last columns
// above checkScale / 100 x height. No edge is found on an empty image.
ContentEdges FindContentEdges(const uint8_t* image, int width, int height, int bits,
                              const ContentSearch& search);

// The request's search settings from the cutwhite group.
ContentSearch ContentSearchFrom(const ProcessSettings::Cutwhite& settings);

// The edges of the cut: the content edges widened by the margins and, 24-bit
// only, held by the max-cut limits, then kept inside the result. Not Found()
// when an edge is missing; not FitsIn() the result when they cross.
ContentEdges WhiteBorderEdges(const WhiteBorderRequest& request, int bits);

// The 24-bit and the 8-bit cut. True when the result was cropped: `crop` then
// holds the new result and `edges` the kept part; otherwise `crop` is left
// alone (it may hold the result already). `edges` receives the cut's edges
// whenever the request was enabled and usable.
bool CutWhiteBorders(const WhiteBorderRequest& request, ImageBuffer& crop, ContentEdges& edges);
bool CutWhiteBordersGray(const WhiteBorderRequest& request, ImageBuffer& crop, ContentEdges& edges);

}  // namespace velodoc
