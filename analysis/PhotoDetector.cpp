/*
 * Finds photographs on a page and, on request, changes brightness and contrast inside them in the
 * caller's own planes. Detect stores the request, which the helper methods read, and copies the
 * grey plane into m_work. That copy goes through a brightness/contrast table and optional maximum
 * and minimum filters before its regions are labelled. Large regions then pass tests of shape,
 * fill and darkness to become rectangles in m_pictures. The page is adjusted last, because the
 * darkness test still needs its grey values as they came in.
 */
#include "analysis/PhotoDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include "core/Image.h"
#include "imaging/PixelOps.h"

namespace velodoc {

PhotoDetectorRequest PhotoRequestOver(const PageView& page) {
  PhotoDetectorRequest r;
  r.page = page;
  // Every depth other than 24 becomes 8, which makes Detect adjust the grey plane.
  r.page.bitDepth = page.bitDepth == 24 ? 24 : 8;
  return r;
}

PhotoDetectorRequest NonWhitePhotoRequestOver(const PageView& page, int32_t minSidePx) {
  PhotoDetectorRequest r = PhotoRequestOver(page);
  r.boxDarkTest = 0;
  r.nonWhite = 1;
  r.minSidePx = minSidePx;
  return r;
}

namespace {

// The wide argument lets callers form sums such as value plus brightness that would overflow an
// int before the clamp.
int Clamp255(long long v) {
  return static_cast<int>(std::clamp<long long>(v, 0, 255));
}

// The labelling rule of the regions: a region starts at a dark pixel of the
// working copy (below the threshold; with nonWhite also not 255) and grows over
// dark pixels, or with nonWhite over every pixel below 255.
struct PhotoPixelRule {
  const uint8_t* plane;
  ptrdiff_t stride;
  int dark;
  bool nonWhite;

  bool Joins(int x, int y) const {
    const int v = plane[y * stride + x];
    return v < dark || (nonWhite && v < 255);
  }
  bool Seeds(int x, int y) const {
    const int v = plane[y * stride + x];
    return v < dark && (!nonWhite || v != 255);
  }
  // Must agree with Joins and Seeds for every pixel. With dark 128 and nonWhite set, 100 is a
  // seed, 200 can only join and 255 is outside; without nonWhite, 200 is outside too.
  void CodeRow(int y, uint8_t* codes, int width) const {
    const uint8_t* row = plane + y * stride;
    for (int x = 0; x < width; ++x) {
      const int v = row[x];
      const bool seeds = v < dark && (!nonWhite || v != 255);
      const bool joins = v < dark || (nonWhite && v < 255);
      codes[x] = !joins ? kPixelOutside : (seeds ? kPixelSeed : kPixelJoinOnly);
    }
  }
};

}  // namespace

// Positive contrast shifts by the brightness first and then spreads values away from the mean;
// negative contrast pulls them towards the mean first and then shifts. With contrast 0 the value
// comes back unchanged, whatever the brightness. Example: mean 100, brightness 0 and contrast 51
// give the factor 1 / (1 - 0.2) - 1 = 0.25, so 140 becomes 140 + 10 = 150.
uint8_t AdjustValueBrightnessContrast(int v, int mean, int brightness, int contrast) {
  float factor = contrast > -255 ? static_cast<float>(contrast) / 255.0f : -1.0f;
  // The upper bound keeps 255 out, where 1 - factor would be 0. Just below it, contrast 254 gives
  // a factor of about 254.
  if (contrast >= 1 && contrast <= 254) factor = 1.0f / (1.0f - factor) - 1.0f;
  int out = v;
  if (contrast > 0) {
    const int w = Clamp255(static_cast<long long>(v) + brightness);
    if (contrast >= 255) {
      // Full contrast is a plain threshold. A value equal to the mean turns white, so at
      // brightness 0 an evenly grey page becomes wholly white and yields no dark region.
      out = w >= mean ? 255 : 0;
    } else {
      out = Clamp255(w + static_cast<long long>(static_cast<float>(w - mean) * factor + 0.5f));
    }
  } else if (contrast < 0) {
    const int u = Clamp255(v + static_cast<long long>(static_cast<float>(v - mean) * factor + 0.5f));
    out = Clamp255(static_cast<long long>(u) + brightness);
  }
  return static_cast<uint8_t>(out);
}

std::array<uint8_t, 256> BrightnessContrastTable(int mean, int brightness, int contrast) {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) table[v] = AdjustValueBrightnessContrast(v, mean, brightness, contrast);
  return table;
}

bool PictureColumns(const std::vector<PageRect>& pictures, int y, int width, std::vector<uint8_t>& inside) {
  bool any = false;
  for (const PageRect& r : pictures) {
    if (y < r.top || y >= r.bottom) continue;
    const int x0 = std::max(0, r.left), x1 = std::min(width, r.right);
    if (x0 >= x1) continue;
    // Waiting for the first covering rectangle keeps the false case free of writes, and the flag
    // stops later rectangles from erasing columns already set.
    if (!any) std::fill(inside.begin(), inside.end(), 0);
    any = true;
    std::fill(inside.begin() + x0, inside.begin() + x1, 1);
  }
  return any;
}

int MeanPlaneValue(const uint8_t* plane, int width, int height, int bits) {
  if (!plane || width <= 0 || height <= 0) return 0;
  // A colour plane's greys come from the vector kernel of the grey rule.
  if (bits == 24) return static_cast<int>(MeanGreyOfBgr(plane, width, height));
  const size_t stride = static_cast<size_t>(RowStride(width, bits));
  int64_t sum = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = plane + static_cast<size_t>(y) * stride;
    int64_t rowSum = 0;
    for (int x = 0; x < width; ++x) rowSum += row[x];
    sum += rowSum;
  }
  // Row padding is in neither the sum nor the divisor. One pixel of 0 and one of 255 give 127.
  return static_cast<int>(sum / (static_cast<int64_t>(width) * height));
}

void AdjustBrightnessContrast(uint8_t* buffer, int width, int height, int brightness, int contrast) {
  if (!buffer || width <= 0 || height <= 0 || contrast == 0) return;  // contrast 0 maps every value to itself
  // The mean is taken before any pixel changes, so one table holds for the whole buffer.
  const auto table = BrightnessContrastTable(MeanPlaneValue(buffer, width, height, 8), brightness, contrast);
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = buffer + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) row[x] = table[row[x]];
  }
}

void CPhotoDetector::Detect(const PhotoDetectorRequest& request) {
  if (!request.page.gray || request.page.width <= 0 || request.page.height <= 0) return;
  m_request = request;
  const int w = request.page.width, h = request.page.height;
  const size_t stride = static_cast<size_t>(GrayRowStride(w));
  const size_t size = stride * static_cast<size_t>(h);
  // Releases the previous copy before the next is allocated, which keeps peak memory at one
  // working copy.
  m_work.reset();
  m_work = std::make_unique_for_overwrite<uint8_t[]>(size);
  std::memcpy(m_work.get(), request.page.gray, size);
  m_pictures.clear();

  AdjustBrightnessContrast(m_work.get(), w, h, request.detectBrightness, request.detectContrast);
  // All maximum passes must come before the minimum passes. Two passes erase a dark stroke 4
  // pixels wide, while one 5 wide shrinks to 1 and is then grown back to 5. Alternating the two
  // filters would restore the stroke after each pair and remove nothing wider than 2.
  for (int i = 0; i < request.openingPasses; ++i) MaxFilter3x3();
  for (int i = 0; i < request.openingPasses; ++i) MinFilter3x3();
  LabelRegions();
  MeasureComponentBoxes(m_regions);

  // At 300 dpi the default limit is 295, so a larger side of 295 pixels is too small and 296
  // passes.
  const int limit = request.minSidePx != 0
                        ? request.minSidePx
                        : static_cast<int>(static_cast<float>(request.page.dpi) * 0.984252f);
  for (PhotoRegion& region : m_regions) {
    if (region.kind != kPhotoRegionLabelled) continue;
    const int64_t side = std::max(region.ExtentX(), region.ExtentY()) + 1;
    if (side * side <= static_cast<int64_t>(limit) * limit) continue;
    // Set before the test and overwritten on success. Regions that are too small never get here
    // and stay labelled, so the kind tells the two failures apart.
    region.kind = kPhotoRegionRejected;
    if (IsPictureRegion(region)) {
      region.kind = kPhotoRegionPicture;
      m_pictures.push_back(PageRect{region.left, region.top, region.right, region.bottom});
    }
  }

  if (request.pictureBrightness != 0 || request.pictureContrast != 0) {
    if (request.page.bitDepth == 24) {
      AdjustPicturesRgb();
    } else {
      AdjustPicturesGray();
    }
  }
}

bool CPhotoDetector::InAnyPicture(int x, int y) const {
  return std::any_of(m_pictures.begin(), m_pictures.end(),
                     [x, y](const PageRect& r) { return PtInRect(r, x, y); });
}

void CPhotoDetector::MaxFilter3x3() {
  const int w = m_request.page.width, h = m_request.page.height;
  cv::Mat work(h, w, CV_8UC1, m_work.get(), static_cast<size_t>(GrayRowStride(w)));
  cv::Mat result;
  cv::dilate(work, result, cv::Mat());  // 3x3; neighbours outside the page are ignored
  // The header work already has the size and type of the result, so copyTo writes through it into
  // m_work instead of allocating.
  result.copyTo(work);
}

void CPhotoDetector::MinFilter3x3() {
  const int w = m_request.page.width, h = m_request.page.height;
  cv::Mat work(h, w, CV_8UC1, m_work.get(), static_cast<size_t>(GrayRowStride(w)));
  cv::Mat result;
  cv::erode(work, result, cv::Mat());
  result.copyTo(work);
}

void CPhotoDetector::LabelRegions() {
  const PhotoPixelRule rule{m_work.get(), GrayRowStride(m_request.page.width), m_request.darkThreshold,
                            m_request.nonWhite != 0};
  LabelComponents(m_regions, m_request.page.width, m_request.page.height, rule);
}

// Follows the Joins rule of the labelling for thresholds up to 255; change both together.
bool CPhotoDetector::IsDarkInWork(uint8_t value) const {
  return m_request.nonWhite ? value < 255 : value < m_request.darkThreshold;
}

bool CPhotoDetector::IsPictureRegion(const PhotoRegion& region) const {
  const int dx = region.ExtentX(), dy = region.ExtentY();
  // A region one pixel wide or high has no area, and the divisions below need both extents above
  // 0.
  if (dx == 0 || dy == 0) return false;
  if (!m_request.nonWhite) {
    // Ratios from 1:5 to 5:1 pass, limits included: 500 by 100 stays, 501 by 100 is dropped.
    const float aspect = static_cast<float>(dx) / static_cast<float>(dy);
    if (aspect > 5.0f || aspect < 0.2f) return false;
  }
  if (m_request.pictureKind == 1 && !IsIdPhotoSize(dx, dy, m_request.page.dpi)) return false;
  const int64_t area = static_cast<int64_t>(dx) * dy;
  const size_t stride = static_cast<size_t>(GrayRowStride(m_request.page.width));

  int64_t filled = 0;
  for (const auto& p : region.points) filled += IsDarkInWork(m_work[static_cast<size_t>(p.y) * stride + p.x]);
  // The region's own pixels must fill half the box. A 400 by 300 box needs 60000 of them, which
  // drops thin frames and sprawling outlines.
  if (static_cast<float>(filled) / static_cast<float>(area) < 0.5f) return false;

  // Without nonWhite this reads the page's grey, not the working copy. If the mean is 240, full
  // contrast turns a pale 200 into 0 and it gets labelled, but at threshold 128 it does not count
  // as dark here.
  if (m_request.boxDarkTest != 0) {
    int64_t dark = 0;
    for (int y = region.top; y < region.bottom; ++y) {
      const uint8_t* work = m_work.get() + static_cast<size_t>(y) * stride;
      const uint8_t* grey = m_request.page.gray + static_cast<size_t>(y) * stride;
      for (int x = region.left; x < region.right; ++x) {
        dark += m_request.nonWhite ? work[x] < 255 : grey[x] < m_request.darkThreshold;
      }
    }
    if (static_cast<float>(dark) / static_cast<float>(area) < 0.2f) return false;
  }
  return true;
}

// Sizes are compared upright only, so a landscape box of 4.5 by 3.5 cm matches none. At 300 dpi,
// 3.5 by 4.5 cm means 413 by 531 pixels, and a box of 440 by 560 lies within the 10 percent
// allowed on each side.
bool CPhotoDetector::IsIdPhotoSize(int dx, int dy, int dpi) {
  if (dy == 0) return false;
  const float ratio = static_cast<float>(dx) / static_cast<float>(dy);
  for (const IdPhotoSize& size : IdPhotoSizes) {
    const float expected = size.widthCm / size.heightCm;
    if (!(ratio > expected - 0.12f && ratio < expected + 0.12f)) continue;
    const int lw = static_cast<int>(size.widthCm * 10.0f / 25.4f * static_cast<float>(dpi));
    const int lh = static_cast<int>(size.heightCm * 10.0f / 25.4f * static_cast<float>(dpi));
    if (static_cast<float>(std::abs(dx - lw)) < 0.1f * static_cast<float>(lw) &&
        static_cast<float>(std::abs(dy - lh)) < 0.1f * static_cast<float>(lh)) {
      return true;
    }
  }
  return false;
}

void CPhotoDetector::AdjustPicturesRgb() {
  if (!m_request.page.color) return;
  // The mean covers the whole page, not just the pictures, and the one table built from its greys
  // serves all three colour channels.
  const auto table = BrightnessContrastTable(
      MeanPlaneValue(m_request.page.color, m_request.page.width, m_request.page.height, 24),
      m_request.pictureBrightness, m_request.pictureContrast);
  ApplyInPictures(m_request.page.color, 3, table);
}

void CPhotoDetector::AdjustPicturesGray() {
  const auto table = BrightnessContrastTable(
      MeanPlaneValue(m_request.page.gray, m_request.page.width, m_request.page.height, 8),
      m_request.pictureBrightness, m_request.pictureContrast);
  ApplyInPictures(m_request.page.gray, 1, table);
}

// Marks the picture columns of a row first and then changes each marked pixel once. Going
// rectangle by rectangle would apply the table twice where pictures overlap.
void CPhotoDetector::ApplyInPictures(uint8_t* plane, int bytesPerPixel,
                                     const std::array<uint8_t, 256>& table) {
  if (m_pictures.empty()) return;
  const int w = m_request.page.width, h = m_request.page.height;
  const size_t stride = static_cast<size_t>(RowStride(w, 8 * bytesPerPixel));
  std::vector<uint8_t> inside(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    bool any = false;
    std::fill(inside.begin(), inside.end(), 0);
    for (const PageRect& r : m_pictures) {
      if (y < r.top || y >= r.bottom) continue;
      const int x0 = std::max(0, r.left), x1 = std::min(w, r.right);
      if (x0 >= x1) continue;
      std::fill(inside.begin() + x0, inside.begin() + x1, 1);
      any = true;
    }
    if (!any) continue;
    uint8_t* row = plane + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      if (!inside[x]) continue;
      for (int c = 0; c < bytesPerPixel; ++c) {
        uint8_t& b = row[static_cast<size_t>(x) * bytesPerPixel + c];
        b = table[b];
      }
    }
  }
}

}  // namespace velodoc
