#include "analysis/WhiteBorders.h"

#include <algorithm>
#include <vector>

#include "core/Image.h"
#include "core/Units.h"
#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

// The grey below which a pixel is content.
int ContentThreshold(const uint8_t* image, int width, int height, int bits, const ContentSearch& search) {
  if (search.thresholdType == 1) return std::clamp(search.threshold, 0, 256);
  // The thresholds of OtsuBinarizeRgb and OtsuBinarizeGray: their masks are 0
  // exactly below them.
  if (bits == 24)
    return OtsuThresholdOfHistogram(GreyHistogramOfBgr(image, width, height),
                                    static_cast<int64_t>(width) * height);
  return OtsuThresholdGray(image, width, height);
}

// First index from the start and from the end whose count is above limit.
void FirstAndLast(const std::vector<int32_t>& counts, float limit, int32_t& first, int32_t& last) {
  const int n = static_cast<int>(counts.size());
  first = last = -1;
  for (int i = 0; i < n; ++i) {
    if (static_cast<float>(counts[static_cast<size_t>(i)]) > limit) {
      first = i;
      break;
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    if (static_cast<float>(counts[static_cast<size_t>(i)]) > limit) {
      last = i;
      break;
    }
  }
}

bool Usable(const PageView& page, int bits) {
  const uint8_t* plane = bits == 24 ? page.color : page.gray;
  return plane && page.width > 0 && page.height > 0 && page.width <= kMaxImageSide &&
         page.height <= kMaxImageSide;
}

bool Cut(const WhiteBorderRequest& r, int bits, ImageBuffer& crop, ContentEdges& edges) {
  if (!r.enabled || !Usable(r.page, bits)) return false;
  edges = WhiteBorderEdges(r, bits);
  if (!edges.Found()) return false;
  // Crossed edges are never cropped.
  return CropToEdges(bits == 24 ? r.page.color : r.page.gray, r.page.width, r.page.height, bits, edges, crop);
}

}  // namespace

ContentEdges FindContentEdges(const uint8_t* image, int width, int height, int bits,
                              const ContentSearch& search) {
  ContentEdges edges;
  if (!image || width <= 0 || height <= 0 || (bits != 8 && bits != 24)) return edges;
  const int t = ContentThreshold(image, width, height, bits, search);
  std::vector<int32_t> rows(static_cast<size_t>(height), 0), columns(static_cast<size_t>(width), 0);
  std::vector<uint8_t> greyRow(bits == 24 ? static_cast<size_t>(width) : 0);
  const size_t stride = static_cast<size_t>(RowStride(width, bits));
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = image + static_cast<size_t>(y) * stride;
    if (bits == 24) {  // the grey of the row's pixels
      GreyPlaneFromBgr(p, greyRow.data(), width, 1);
      p = greyRow.data();
    }
    int32_t count = 0;
    for (int x = 0; x < width; ++x) {
      const int c = p[x] < t ? 1 : 0;
      count += c;
      columns[static_cast<size_t>(x)] += c;
    }
    rows[static_cast<size_t>(y)] = count;
  }
  const float share = search.checkScale / 100.0f;
  FirstAndLast(rows, share * static_cast<float>(width), edges.first, edges.last);
  FirstAndLast(columns, share * static_cast<float>(height), edges.left, edges.right);
  return edges;
}

ContentSearch ContentSearchFrom(const ProcessSettings::Cutwhite& settings) {
  return ContentSearch{settings.checkscale, settings.threholdtype, settings.threhold};
}

ContentEdges WhiteBorderEdges(const WhiteBorderRequest& r, int bits) {
  const int w = r.page.width, h = r.page.height;
  const uint8_t* detection = r.detection ? r.detection : (bits == 24 ? r.page.color : r.page.gray);
  ContentEdges e = FindContentEdges(detection, w, h, bits, r.search);
  if (!e.Found()) return e;

  // A kept margin wider than the page keeps all of it.
  const int most = std::max(w, h);
  const int left = std::min(r.marginLeft, most), right = std::min(r.marginRight, most);
  const int bottom = std::min(r.marginBottom, most), top = std::min(r.marginTop, most);
  if (left > 0) e.left = left >= e.left ? 0 : e.left - left;
  if (right > 0) e.right = std::min(e.right + right, w - 1);
  if (bottom > 0) e.first = bottom >= e.first ? 0 : e.first - bottom;
  if (top > 0) e.last = std::min(e.last + top, h - 1);

  if (bits == 24 && r.limitCut) {
    // At most F columns may go at each side and G rows at the top and bottom,
    // in shares of the page's working size.
    const int pw = r.pageWidth > 0 ? r.pageWidth : w;
    const int ph = r.pageHeight > 0 ? r.pageHeight : h;
    const int32_t f = SaturatedCast(r.maxCutHor * 0.01 * pw);
    const int32_t g = SaturatedCast(r.maxCutVer * 0.01 * ph);
    if (f > 0) {
      e.left = std::min(e.left, f);
      e.right = std::max(e.right, pw - f);
    }
    if (g > 0) {
      e.first = std::min(e.first, g);
      e.last = std::max(e.last, ph - g);
    }
    // The working page may be larger than the result (an earlier cut): the
    // edges stay on the result.
    e.left = std::clamp(e.left, 0, w - 1);
    e.right = std::clamp(e.right, 0, w - 1);
    e.first = std::clamp(e.first, 0, h - 1);
    e.last = std::clamp(e.last, 0, h - 1);
  }
  return e;
}

bool CutWhiteBorders(const WhiteBorderRequest& request, ImageBuffer& crop, ContentEdges& edges) {
  return Cut(request, 24, crop, edges);
}

bool CutWhiteBordersGray(const WhiteBorderRequest& request, ImageBuffer& crop, ContentEdges& edges) {
  return Cut(request, 8, crop, edges);
}

}  // namespace velodoc
