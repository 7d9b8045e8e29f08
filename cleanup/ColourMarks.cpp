/*
 * Marks the red pixels of a BGR page as 1 in a byte mask, then gives unmarked pixels near them the
 * value 2. BuildRedMask sizes and fills the mask and passes its bytes to WidenMarks, which changes
 * them in place.
 */
#include "cleanup/ColourMarks.h"

#include <opencv2/imgproc.hpp>

#include "core/Image.h"

namespace velodoc {

ptrdiff_t RedMask::Stride() const {
  return GrayRowStride(width);
}

void WidenMarks(uint8_t* mask, int width, int height, ptrdiff_t stride, int r) {
  if (!mask || width <= 0 || height <= 0 || r <= 0) return;
  cv::Mat marks(height, width, CV_8UC1, mask, static_cast<size_t>(stride));
  cv::Mat ones;
  // Only cells equal to 1 seed the widening, so 2s already in the mask do not spread.
  cv::compare(marks, 1, ones, cv::CMP_EQ);
  // A pixel lies in the square of a mark at (x, y) when x - r <= px <= x + r - 1:
  // a 2r x 2r maximum whose anchor sits r - 1 from its first cell.
  const int side = 2 * r;
  // With r = 2 the kernel is 4 wide with anchor 1, so a mark at x = 10 reaches 8 to 11.
  cv::dilate(ones, ones, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side)),
             cv::Point(r - 1, r - 1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = mask + static_cast<ptrdiff_t>(y) * stride;
    const uint8_t* near = ones.ptr<uint8_t>(y);
    for (int x = 0; x < width; ++x) {
      // Marks keep their 1, so they stay distinct from their margin.
      if (row[x] == 0 && near[x] != 0) row[x] = 2;
    }
  }
}

void BuildRedMask(const uint8_t* bgr, int width, int height, int colourDelta, float saturation, int reach,
                  RedMask& mask) {
  // Cleared before the checks, so a refused page leaves Built() false instead of an earlier mask.
  mask.Clear();
  if (!bgr || width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return;
  mask.width = width;
  mask.height = height;
  const ptrdiff_t stride = mask.Stride();
  mask.bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  const size_t colourStride = static_cast<size_t>(RgbRowStride(width));
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgr + static_cast<size_t>(y) * colourStride;
    uint8_t* m = mask.bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < width; ++x, s += 3)
      m[x] = IsRedPixel(s[0], s[1], s[2], colourDelta, saturation) ? 1 : 0;
  }
  WidenMarks(mask.bytes.data(), width, height, stride, reach);
}

}  // namespace velodoc
