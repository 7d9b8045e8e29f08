#pragma once
// Local-threshold binarisation of 8-bit grey images: Sauvola's method and
// ISauvola. The text binarisation and the background-colour removal use them
// with the defaults below (window 60, k 0.1).
//
// Both read width x height pixels whose rows lie `srcStride` bytes apart (the
// bytes that pad a row are never read, so the result does not depend on them)
// and write 0 for text and 255 for background into width x height pixels
// whose rows lie `dstStride` bytes apart (padding bytes are not written). The
// row order does not matter. `dst` may be `src` itself with the same stride;
// otherwise the two must not overlap. Both return false, writing nothing, for
// a null buffer, a size that is not positive, a stride shorter than a row or
// parameters out of range.
//
// Sauvola (J. Sauvola, M. Pietikainen, "Adaptive document image
// binarization", Pattern Recognition 33, 2000): with m and s the mean and the
// standard deviation of the grey values in the window around a pixel,
//   T = m * (1 + k * (s / R - 1)),   text where I <= T.
// The window reaches window / 2 pixels to each side (61 x 61 pixels for a
// window of 60) and is cut off at the image's edges; its sums come from
// integral images of the values and of their squares in 64-bit integers, so
// that even a 32767 x 32767 image cannot overflow and no pixel loops over its
// window. The rule is evaluated in double precision on the exact integer
// sums, in the equivalent form without a square root (k >= 0).
//
// ISauvola (M. Hadjadj, M. Cheriet, A. Ennaji, H. Hamza, "ISauvola: Improved
// Sauvola's algorithm for document image binarization", ICIAR 2016): Sauvola's
// result, kept only where it is joined to a pixel of high local contrast:
//   1. contrast C = trunc(255 * (max - min) / (max + min)) over each pixel's
//      3 x 3 neighbourhood cut off at the edges (0 where max + min is 0), the
//      local contrast of B. Su, S. Lu, C. L. Tan (DAS 2010);
//   2. high contrast: C above the Otsu threshold of C's histogram;
//   3. Sauvola's result as above;
//   4. seeds: Sauvola text pixels of high contrast; text: every Sauvola text
//      pixel that is 8-connected to a seed through Sauvola text pixels (region
//      growing). A page without a single seed (one grey value throughout) keeps
//      Sauvola's result.
#include <cstddef>
#include <cstdint>

namespace velodoc {

struct SauvolaParams {
  int window = 60;       // 2 to 4096; the window reaches window / 2 pixels to each side
  double k = 0.1;        // 0 <= k < 1
  double range = 128.0;  // R, the dynamic range of the standard deviation (> 0)
};

inline constexpr uint8_t kBinaryText = 0;
inline constexpr uint8_t kBinaryBackground = 255;

bool SauvolaBinarize(const uint8_t* src, ptrdiff_t srcStride, int width, int height, uint8_t* dst,
                     ptrdiff_t dstStride, const SauvolaParams& params = {});

bool ISauvolaBinarize(const uint8_t* src, ptrdiff_t srcStride, int width, int height, uint8_t* dst,
                      ptrdiff_t dstStride, const SauvolaParams& params = {});

}  // namespace velodoc
