/*
 * Turns 24-bit BGR and 8-bit grey pages into grey planes, histograms, thresholds, two-level
 * buffers and pages with stretched contrast. The usual path runs from pixels to a histogram, from
 * there to a threshold or a 256-entry table, and from the table back over the rows in place.
 * Functions that return an ImageBuffer build it aside and move it in last, so refused input leaves
 * the caller's buffer as it was. Where a vector kernel exists, it does the leading part of a row
 * and a scalar loop finishes the rest with the same values.
 */
#include "imaging/PixelOps.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/Kernels.h"
#include "core/Units.h"

namespace velodoc {

namespace {

bool ValidSize(int width, int height) {
  return width > 0 && height > 0;
}

// Counts whole rows including their padding, so a plane can be copied in one piece.
size_t GrayBytes(int width, int height) {
  return static_cast<size_t>(GrayRowStride(width)) * height;
}

// New 8-bit buffer: 255 where the grey of the BGR pixel is at or above t.
// The result is built aside and then replaces `out`, so the input may be the
// buffer that is replaced.
void BinarizeBgrAt(const uint8_t* bgr, int width, int height, uint8_t t, ImageBuffer& out) {
  ImageBuffer result(width, height, 8, 0);
  const int srcStride = RgbRowStride(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgr + static_cast<size_t>(y) * srcStride;
    uint8_t* d = result.Row(y);
    for (int x = 0; x < width; ++x, s += 3) d[x] = GreyOf(s[0], s[1], s[2]) >= t ? 255 : 0;
  }
  out = std::move(result);
}

// New 8-bit buffer: 255 where the value is at or above t.
void BinarizeGrayAt(const uint8_t* gray, int width, int height, uint8_t t, ImageBuffer& out) {
  ImageBuffer result(width, height, 8, 0);
  const int stride = GrayRowStride(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = gray + static_cast<size_t>(y) * stride;
    uint8_t* d = result.Row(y);
    for (int x = 0; x < width; ++x) d[x] = s[x] >= t ? 255 : 0;
  }
  out = std::move(result);
}

// The first count is widened before the addition, so the sum is formed in 64 bits. A page of a
// single level, all 0 or all 255, passes as well.
bool OnlyBlackAndWhite(const Histogram& hist, int64_t pixelCount) {
  return static_cast<int64_t>(hist[0]) + hist[255] == pixelCount;
}

// Otsu binarisation of an 8-bit page; a page of only 0 and 255 is copied.
void OtsuBinarizeGrayClamped(const uint8_t* gray, int width, int height, bool clamp, ImageBuffer& out) {
  if (!gray || !ValidSize(width, height)) return;
  const Histogram hist = GrayHistogram(gray, width, height);
  const int64_t n = static_cast<int64_t>(width) * height;
  // On a page of only 0 and 255 the Otsu search settles on 0, and "at or above 0" would turn the
  // whole page white. Copying keeps the black pixels, and it also bypasses the clamp.
  if (OnlyBlackAndWhite(hist, n)) {
    ImageBuffer copy(width, height, 8, 0);
    std::copy(gray, gray + GrayBytes(width, height), copy.Data());
    out = std::move(copy);
    return;
  }
  uint8_t t = OtsuThresholdOfHistogram(hist, n);
  // A computed threshold of 30 is raised to 60 and one of 230 lowered to 200, so a very dark or
  // very light page cannot push the cut to an extreme.
  if (clamp) t = std::clamp<uint8_t>(t, 60, 200);
  BinarizeGrayAt(gray, width, height, t, out);
}

}  // namespace

// Expands one bit per pixel, first pixel in the top bit, to one byte per pixel: a set bit gives
// grey1, a clear one grey0. The stride is signed, so a negative one walks rows towards lower
// addresses from the row that bits points to.
void GreyFromBilevel(const uint8_t* bits, ptrdiff_t stride, int width, int height, uint8_t grey0,
                     uint8_t grey1, ImageBuffer& grey) {
  if (!bits || !ValidSize(width, height)) return;
  ImageBuffer out(width, height, 8);
  // The eight grey bytes of every byte of bits.
  std::array<uint64_t, 256> eight;
  for (int v = 0; v < 256; ++v) {
    uint8_t bytes[8];
    // For v = 0xA0 the bytes are grey1, grey0, grey1 and then five times grey0. They are copied
    // into the word in memory order, so copying the word out again gives the pixels from left to
    // right on any byte order.
    for (int k = 0; k < 8; ++k) bytes[k] = (v >> (7 - k)) & 1 ? grey1 : grey0;
    std::memcpy(&eight[v], bytes, 8);
  }
  const int whole = width / 8;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bits + y * stride;
    uint8_t* dst = out.Row(y);
    for (int b = 0; b < whole; ++b) std::memcpy(dst + 8 * b, &eight[src[b]], 8);
    // The last width % 8 pixels are read bit by bit, because copying eight bytes for them could
    // run past the row.
    for (int x = 8 * whole; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? grey1 : grey0;
  }
  grey = std::move(out);
}

// The reverse packing: a grey of at most 128 becomes a set bit, a lighter one a clear bit, with
// the first pixel in the top bit. Refused input gives an empty vector.
std::vector<uint8_t> PackBilevel(const uint8_t* grey, int width, int height) {
  if (!grey || !ValidSize(width, height)) return {};
  const ptrdiff_t srcStride = GrayRowStride(width), dstStride = BilevelRowStride(width);
  // Starting from zero matters: the tail loop only sets bits, so light pixels and row padding rely
  // on being 0 already.
  std::vector<uint8_t> packed(static_cast<size_t>(dstStride) * height, 0);
  const auto packEight = [](const uint8_t* p) {
    uint8_t byte = 0;
    for (int k = 0; k < 8; ++k) byte = static_cast<uint8_t>(byte << 1 | (p[k] <= 128 ? 1 : 0));
    return byte;
  };
  const int whole = width / 8;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = grey + y * srcStride;
    uint8_t* dst = packed.data() + y * dstStride;
    int b = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: the lanes at most 128, their mask with the
    // first pixel in the low bit, each byte of it reversed.
    static const std::array<uint8_t, 256> reversed = [] {
      std::array<uint8_t, 256> r{};
      for (int v = 0; v < 256; ++v) {
        uint8_t out = 0;
        for (int k = 0; k < 8; ++k) out = static_cast<uint8_t>(out | ((v >> k) & 1) << (7 - k));
        r[v] = out;
      }
      return r;
    }();
    const __m128i limit = _mm_set1_epi8(static_cast<char>(128));
    for (; b + 2 <= whole; b += 2) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * b));
      // SSE2 has no unsigned "less or equal" for bytes, so the test is min(v, 128) == v, which
      // holds exactly for v from 0 to 128. If only the first pixel is dark the mask is 0x0001, and
      // the reversal makes that 0x80 in the first output byte.
      const int dark = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v));
      dst[b] = reversed[dark & 0xFF];
      dst[b + 1] = reversed[(dark >> 8) & 0xFF];
    }
#endif
    for (; b < whole; ++b) dst[b] = packEight(src + 8 * b);
    // With a width of 20 two whole bytes are done, and pixels 16 to 19 land in bits 7 to 4 of the
    // third byte.
    for (int x = 8 * whole; x < width; ++x)
      if (src[x] <= 128) dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  return packed;
}

// --- grey planes and channels ------------------------------------------------

namespace {

// The greys of pixels 0..3 of a 16-byte load (BGR BGR ...), as 32-bit lanes:
// the same double products and sums as GreyOf, in the same order.
__attribute__((target("avx2"))) inline __m128i GreyOfFour(const uint8_t* p) {
  // A shuffle index of -1 writes a zero byte, so each channel value arrives zero-extended in its
  // own 32-bit lane, ready for conversion to double.
  const __m128i takeB = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
  const __m128i takeG = _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
  const __m128i takeR = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m256d g = _mm256_mul_pd(_mm256_set1_pd(0.587), _mm256_cvtepi32_pd(_mm_shuffle_epi8(v, takeG)));
  const __m256d r = _mm256_mul_pd(_mm256_set1_pd(0.299), _mm256_cvtepi32_pd(_mm_shuffle_epi8(v, takeR)));
  const __m256d b = _mm256_mul_pd(_mm256_set1_pd(0.114), _mm256_cvtepi32_pd(_mm_shuffle_epi8(v, takeB)));
  // The conversion truncates towards zero. Adding the products in another order could change the
  // last bit of a sum and so flip a result that lies right at a whole number.
  return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_add_pd(g, r), b));
}

// Grey of the first pixels of a row, eight at a time; every value equals
// GreyOf's. Returns the pixels done (each step reads 28 bytes from the first
// of its 8 pixels, so the last few are left).
__attribute__((target("avx2"))) int GreyRowAvx2(const uint8_t* s, uint8_t* d, int width) {
  int x = 0;
  // Ten pixels must remain although only eight are produced: the second load ends at byte 28, and
  // nine pixels would supply just 27. For a width of 20 the steps start at 0 and 8, and the last
  // four pixels are left to the caller.
  for (; x + 10 <= width; x += 8, s += 24, d += 8) {
    // The weights add up to 1, so the greys stay within 0 to 255 and neither saturating pack
    // alters a value.
    const __m128i words = _mm_packus_epi32(GreyOfFour(s), GreyOfFour(s + 12));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(words, words));
  }
  return x;
}

}  // namespace

// Both planes use their own padded row stride. With a height of 1 no stride is ever applied, which
// lets the row-wise callers below pass a plain buffer of exactly width bytes.
void GreyPlaneFromBgr(const uint8_t* bgr, uint8_t* gray, int width, int height) {
  if (!bgr || !gray || !ValidSize(width, height)) return;
  const int srcStride = RgbRowStride(width), dstStride = GrayRowStride(width);
  const bool avx2 = UseAvx2Kernels();
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgr + static_cast<size_t>(y) * srcStride;
    uint8_t* d = gray + static_cast<size_t>(y) * dstStride;
    int x = avx2 ? GreyRowAvx2(s, d, width) : 0;
    // The source pointer has to skip the x pixels the kernel finished, three bytes each; without
    // the kernel x is 0 and the loop covers the full row.
    for (s += 3 * x; x < width; ++x, s += 3) d[x] = GreyOf(s[0], s[1], s[2]);
  }
}

// Channel 0 is blue, 1 green and 2 red, following the BGR byte order. The offset goes into the row
// pointer once, after which every third byte belongs to the channel.
void ExtractChannel(const uint8_t* bgr, uint8_t* gray, int width, int height, int channel) {
  if (!bgr || !gray || !ValidSize(width, height) || channel < 0 || channel > 2) return;
  const int srcStride = RgbRowStride(width), dstStride = GrayRowStride(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgr + static_cast<size_t>(y) * srcStride + channel;
    uint8_t* d = gray + static_cast<size_t>(y) * dstStride;
    for (int x = 0; x < width; ++x) d[x] = s[3 * x];
  }
}

namespace {

// Histograms are counted into four tables in turn, so that a run of equal
// values (a white page) does not wait on one counter.
using PartHistograms = std::array<Histogram, 4>;

// Leftover pixels of a row go to the first table. Which table a pixel lands in has no meaning of
// its own, so the parts are usable only after SumParts has added them up.
template <class ValueOf>
void CountRow(PartHistograms& part, const uint8_t* row, int width, ValueOf valueOf) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    ++part[0][valueOf(row, x)];
    ++part[1][valueOf(row, x + 1)];
    ++part[2][valueOf(row, x + 2)];
    ++part[3][valueOf(row, x + 3)];
  }
  for (; x < width; ++x) ++part[0][valueOf(row, x)];
}

Histogram SumParts(const PartHistograms& part) {
  Histogram hist{};
  for (int v = 0; v < 256; ++v) hist[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
  return hist;
}

// The histogram of valueOf(row, x) over every pixel.
template <class ValueOf>
Histogram CountValues(const uint8_t* plane, int stride, int width, int height, ValueOf valueOf) {
  PartHistograms part{};
  for (int y = 0; y < height; ++y) CountRow(part, plane + static_cast<size_t>(y) * stride, width, valueOf);
  return SumParts(part);
}

uint8_t ByteAt(const uint8_t* row, int x) {
  return row[x];
}

}  // namespace

Histogram GrayHistogram(const uint8_t* gray, int width, int height) {
  if (!gray || !ValidSize(width, height)) return Histogram{};
  return CountValues(gray, GrayRowStride(width), width, height, ByteAt);
}

// Stops at the first value strictly between 0 and 255, so an ordinary grey page is usually
// rejected early. A page of just one of the two levels also returns true, and refused input
// returns false.
bool GreyIsTwoLevel(const uint8_t* gray, int width, int height) {
  if (!gray || !ValidSize(width, height)) return false;
  const ptrdiff_t stride = GrayRowStride(width);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = gray + y * stride;
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
    for (; x + 16 <= width; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
      // Each byte matching 0 or 255 sets one mask bit, so anything other than sixteen set bits
      // means an intermediate grey is present.
      if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, full))) != 0xFFFF)
        return false;
    }
#endif
    for (; x < width; ++x)
      if (row[x] != 0 && row[x] != 255) return false;
  }
  return true;
}

Histogram GreyHistogramOfBgr(const uint8_t* bgr, int width, int height) {
  if (!bgr || !ValidSize(width, height)) return Histogram{};
  // The grey of each row first (the vector kernel where there is one), then
  // its counts.
  const size_t stride = static_cast<size_t>(RgbRowStride(width));
  // One row of scratch space is reused for the whole page, so no full grey plane is allocated.
  std::vector<uint8_t> grey(static_cast<size_t>(width));
  PartHistograms part{};
  for (int y = 0; y < height; ++y) {
    GreyPlaneFromBgr(bgr + static_cast<size_t>(y) * stride, grey.data(), width, 1);
    CountRow(part, grey.data(), width, ByteAt);
  }
  return SumParts(part);
}

// Shifting the plane pointer by the channel lets the generic counter treat every third byte as the
// value, while the row stride stays that of the BGR page.
Histogram ChannelHistogram(const uint8_t* bgr, int width, int height, int channel) {
  if (!bgr || !ValidSize(width, height) || channel < 0 || channel > 2) return Histogram{};
  return CountValues(bgr + channel, RgbRowStride(width), width, height,
                     [](const uint8_t* row, int x) { return row[3 * x]; });
}

// --- thresholds and binarisation ---------------------------------------------

uint8_t OtsuThresholdOfHistogram(const Histogram& hist, int64_t pixelCount) {
  const float n = static_cast<float>(static_cast<int32_t>(pixelCount));
  float p[256];
  for (int k = 0; k < 256; ++k) p[k] = static_cast<float>(static_cast<int32_t>(hist[k])) / n;
  float best = 0.0f;
  int threshold = 0;
  for (int t = 0; t < 256; ++t) {
    // The four sums are gathered afresh for every candidate, in ascending
    // order of level, so that each candidate rounds the same way.
    float w0 = 0.0f, m0 = 0.0f, w1 = 0.0f, m1 = 0.0f;
    for (int k = 0; k <= t; ++k) {
      w0 += p[k];
      m0 += static_cast<float>(k) * p[k];
    }
    for (int k = t + 1; k < 256; ++k) {
      w1 += p[k];
      m1 += static_cast<float>(k) * p[k];
    }
    const float mu0 = m0 / w0;
    const float mu1 = m1 / w1;
    const float w01 = w0 * w1;
    const float diff = mu0 - mu1;
    const float s = static_cast<float>(static_cast<double>(w01) *
                                       (static_cast<double>(diff) * static_cast<double>(diff)));
    // The strict comparison keeps the lowest level among ties. If a page has a single level, one
    // class is empty for each candidate and the result stays 0.
    if (s > best) {  // an empty class gives NaN, which never wins
      best = s;
      threshold = t;
    }
  }
  return static_cast<uint8_t>(threshold);
}

uint8_t OtsuThreshold(const uint8_t* bgr, int width, int height) {
  if (!bgr || !ValidSize(width, height)) return 128;
  const Histogram hist = GreyHistogramOfBgr(bgr, width, height);
  const int64_t n = static_cast<int64_t>(width) * height;
  // The search would return 0 for such a page, which does not separate black from white under an
  // "at or above" test; 128 does. Refused input gets the same value.
  if (OnlyBlackAndWhite(hist, n)) return 128;
  return OtsuThresholdOfHistogram(hist, n);
}

uint8_t OtsuThresholdGray(const uint8_t* gray, int width, int height) {
  if (!gray || !ValidSize(width, height)) return 128;
  const Histogram hist = GrayHistogram(gray, width, height);
  const int64_t n = static_cast<int64_t>(width) * height;
  if (OnlyBlackAndWhite(hist, n)) return 128;
  return OtsuThresholdOfHistogram(hist, n);
}

void OtsuBinarizeRgb(const uint8_t* bgr, int width, int height, ImageBuffer& out) {
  if (!bgr || !ValidSize(width, height)) return;
  const Histogram hist = GreyHistogramOfBgr(bgr, width, height);
  const uint8_t t = OtsuThresholdOfHistogram(hist, static_cast<int64_t>(width) * height);
  BinarizeBgrAt(bgr, width, height, t, out);
}

void OtsuBinarizeGray(const uint8_t* gray, int width, int height, ImageBuffer& out) {
  OtsuBinarizeGrayClamped(gray, width, height, false, out);
}

void BinarizeRgbFixed(const uint8_t* bgr, int width, int height, ImageBuffer& out, uint8_t threshold) {
  if (!bgr || !ValidSize(width, height)) return;
  BinarizeBgrAt(bgr, width, height, threshold, out);
}

int64_t MeanGreyOfBgr(const uint8_t* bgr, int width, int height) {
  if (!bgr || !ValidSize(width, height)) return 0;
  const size_t stride = static_cast<size_t>(RgbRowStride(width));
  std::vector<uint8_t> grey(static_cast<size_t>(width));
  int64_t sum = 0;
  for (int y = 0; y < height; ++y) {
    GreyPlaneFromBgr(bgr + static_cast<size_t>(y) * stride, grey.data(), width, 1);
    int64_t row = 0;
    for (const uint8_t v : grey) row += v;
    sum += row;
  }
  // Integer division drops the fraction, so a true mean of 127.9 is reported as 127. The size
  // check above keeps the divisor from being zero.
  return sum / (static_cast<int64_t>(width) * height);
}

LevelTable MeanThresholdTable(int64_t mean, int offset) {
  LevelTable table;
  // The offset is added to the level, not to the mean. With mean 200 and offset 10, level 190
  // becomes 200 and maps to 255, while 189 maps to 0. A positive offset therefore whitens more of
  // the page.
  for (int v = 0; v < 256; ++v) table[v] = std::clamp(v + offset, 0, 255) >= mean ? 255 : 0;
  return table;
}

void BinarizeByMean(uint8_t* bgr, int width, int height, int offset) {
  if (!bgr || !ValidSize(width, height)) return;
  // The mean is taken before any pixel changes. The table then acts on each channel byte by itself
  // rather than on the grey: with mean 128 and offset 0, a BGR pixel of 200, 100, 100 becomes 255,
  // 0, 0.
  ApplyTableBgr(bgr, width, height, MeanThresholdTable(MeanGreyOfBgr(bgr, width, height), offset));
}

void ThresholdGrayAtMean(uint8_t* gray, int width, int height) {
  if (!gray || !ValidSize(width, height)) return;
  const int stride = GrayRowStride(width);
  int64_t sum = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = gray + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) sum += s[x];
  }
  const int64_t mean = sum / (static_cast<int64_t>(width) * height);
  LevelTable table;
  // Levels equal to the mean turn white, so a page of one uniform grey becomes entirely 255.
  for (int v = 0; v < 256; ++v) table[v] = v >= mean ? 255 : 0;
  ApplyTableGray(gray, width, height, table);
}

// --- the engine mask ------------------------------------------------------------

void MakeBinaryMask(const uint8_t* gray, int width, int height, int bitCount, ImageBuffer& mask) {
  // The fixed cut sends 127 to 0 and 128 to 255. Any other bit depth leaves the mask as it was.
  if (!gray || !ValidSize(width, height) || bitCount != 8) return;
  BinarizeGrayAt(gray, width, height, 128, mask);
}

void MakeBinaryMaskRgb(const uint8_t* bgr, int width, int height, ImageBuffer& mask) {
  if (!bgr || !ValidSize(width, height)) return;
  BinarizeBgrAt(bgr, width, height, 128, mask);
}

void MakeOtsuMask(const uint8_t* gray, int width, int height, ImageBuffer& mask) {
  OtsuBinarizeGrayClamped(gray, width, height, false, mask);
}

void MakeOtsuMaskClamped(const uint8_t* gray, int width, int height, ImageBuffer& mask) {
  OtsuBinarizeGrayClamped(gray, width, height, true, mask);
}

// --- auto levels ----------------------------------------------------------------

LevelRange ClipLevels(const Histogram& hist, float lowPercent, float highPercent) {
  int64_t n = 0;
  for (uint32_t c : hist) n += c;
  const float fn = static_cast<float>(n);
  const int64_t lowCut = SaturatedCast<int64_t>(fn * lowPercent * 0.01f);
  const int64_t highCut = SaturatedCast<int64_t>(fn * highPercent * 0.01f);
  LevelRange range;
  int64_t running = 0;
  for (int i = 0; i < 256; ++i) {
    running += hist[i];
    // The count must exceed the cut, not just reach it. With a cut of 10 and counts 4, 6, 0, 5 at
    // levels 0 to 3, the running sum is 4, 10, 10, 15 and the low level is 3. A cut of 0 gives the
    // first occupied level; if the sum never exceeds the cut, the initial bound stays.
    if (running > lowCut) {
      range.low = i;
      break;
    }
  }
  running = 0;
  // The high end is searched the same way from the top down, with its own cut and a fresh running
  // sum.
  for (int j = 255; j >= 0; --j) {
    running += hist[j];
    if (running > highCut) {
      range.high = j;
      break;
    }
  }
  return range;
}

LevelTable LevelsTable(LevelRange range) {
  LevelTable table;
  const float span = static_cast<float>(range.high - range.low);
  // For a range of 50 to 150, level 100 gives 50 / 100 * 255 = 127.5, stored as 127. The division
  // is reached only for levels strictly between the bounds, so the span is never zero there. When
  // low is not below high, the table becomes a hard step: 0 up to low, 255 above.
  for (int k = 0; k < 256; ++k) {
    if (k <= range.low)
      table[k] = 0;
    else if (k >= range.high)
      table[k] = 255;
    else
      table[k] = static_cast<uint8_t>(static_cast<float>(k - range.low) / span * 255.0f);
  }
  return table;
}

LevelRange RgbLevelRange(const uint8_t* bgr, int width, int height, float lowPercent, float highPercent) {
  // The range starts inverted so that the first channel replaces both ends. The result spans the
  // lowest low and the highest high of the three channels.
  LevelRange range{255, 0};
  for (int c = 0; c < 3; ++c) {
    const LevelRange r = ClipLevels(ChannelHistogram(bgr, width, height, c), lowPercent, highPercent);
    range.low = std::min(range.low, r.low);
    range.high = std::max(range.high, r.high);
  }
  return range;
}

namespace {

#if defined(__x86_64__)
// Sixty-four bytes a step: the table in four registers, two 128-entry
// look-ups and the top bit of each byte choosing between them.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t ApplyTableAvx512(uint8_t* bytes, size_t count,
                                                                               const LevelTable& table) {
  const __m512i t0 = _mm512_loadu_si512(table.data()), t1 = _mm512_loadu_si512(table.data() + 64);
  const __m512i t2 = _mm512_loadu_si512(table.data() + 128), t3 = _mm512_loadu_si512(table.data() + 192);
  size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i v = _mm512_loadu_si512(bytes + i);
    // The look-up uses the lower seven bits of each byte as index. Level 200 has index 72, which
    // is entry 8 of t3, or table[200]; its set top bit makes the blend take the high result. For
    // levels below 128 the low result is taken.
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1), high = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_storeu_si512(bytes + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
  }
  return i;
}
#endif

}  // namespace

// Works in place and does not check the pointer; the page-wide wrappers below do that. The scalar
// loop handles the remainder of under 64 bytes, or everything when the kernel is not used.
void ApplyTable(uint8_t* bytes, size_t count, const LevelTable& table) {
  size_t i = 0;
#if defined(__x86_64__)
  if (UseAvx512VbmiKernels()) i = ApplyTableAvx512(bytes, count, table);
#endif
  for (; i < count; ++i) bytes[i] = table[bytes[i]];
}

void ApplyTableGray(uint8_t* gray, int width, int height, const LevelTable& table) {
  if (!gray || !ValidSize(width, height)) return;
  const int stride = GrayRowStride(width);
  // Going row by row with the pixel width leaves the padding bytes untouched.
  for (int y = 0; y < height; ++y) ApplyTable(gray + static_cast<size_t>(y) * stride, width, table);
}

void ApplyTableBgr(uint8_t* bgr, int width, int height, const LevelTable& table) {
  if (!bgr || !ValidSize(width, height)) return;
  const int stride = RgbRowStride(width);
  for (int y = 0; y < height; ++y)
    ApplyTable(bgr + static_cast<size_t>(y) * stride, static_cast<size_t>(3) * width, table);
}

void AutoLevels(uint8_t* gray, int width, int height, float lowPercent, float highPercent) {
  if (!gray || !ValidSize(width, height)) return;
  const LevelRange range = ClipLevels(GrayHistogram(gray, width, height), lowPercent, highPercent);
  ApplyTableGray(gray, width, height, LevelsTable(range));
}

void AutoLevelsRgb(uint8_t* bgr, int width, int height, int srcBitCount, float lowPercent,
                   float highPercent) {
  if (!bgr || !ValidSize(width, height) || srcBitCount != 24) return;
  // One table serves all three channels, so equal channel values stay equal and neutral greys stay
  // neutral. The range is measured completely before the table changes the page.
  ApplyTableBgr(bgr, width, height, LevelsTable(RgbLevelRange(bgr, width, height, lowPercent, highPercent)));
}

void AutoLevelsPerChannel(uint8_t* bgr, int width, int height, int srcBitCount, float lowPercent,
                          float highPercent) {
  if (!bgr || !ValidSize(width, height) || srcBitCount != 24) return;
  LevelTable tables[3];
  // Each channel is stretched over its own range, so unlike the shared table this can shift the
  // colour balance, for instance by pulling a tinted background towards white.
  for (int c = 0; c < 3; ++c)
    tables[c] = LevelsTable(ClipLevels(ChannelHistogram(bgr, width, height, c), lowPercent, highPercent));
  const int stride = RgbRowStride(width);
  for (int y = 0; y < height; ++y) {
    uint8_t* d = bgr + static_cast<size_t>(y) * stride;
    // The table changes from byte to byte here, so the single-table ApplyTable cannot be used.
    for (int x = 0; x < width; ++x, d += 3) {
      d[0] = tables[0][d[0]];
      d[1] = tables[1][d[1]];
      d[2] = tables[2][d[2]];
    }
  }
}

// --- gamma ------------------------------------------------------------------------

bool GammaTable(float gamma, LevelTable& table) {
  if (!(gamma > 0.0f)) return false;  // also refuses NaN
  const double g = static_cast<double>(gamma);
  for (int i = 0; i < 256; ++i) {
    // With gamma 2, level 128 gives (128 / 255)^2 * 255 = 64.25, stored as 64; a gamma below 1
    // brightens instead. Levels 0 and 255 map to themselves for finite gammas. A refused gamma
    // returns false before the table is written.
    const double v = std::trunc(std::pow(i / 255.0, g) * 255.0);
    table[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  }
  return true;
}

// --- paper test -----------------------------------------------------------------

bool IsMostlyWhite(const uint8_t* bgr, int width, int height) {
  if (!bgr || !ValidSize(width, height)) return false;
  const int stride = RgbRowStride(width);
  int64_t white = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgr + static_cast<size_t>(y) * stride;
    // All three channels must reach 250, so a light but tinted pixel such as 255, 255, 240 does
    // not count.
    for (int x = 0; x < width; ++x, s += 3) white += (s[0] >= 250 && s[1] >= 250 && s[2] >= 250);
  }
  // Exactly half is not enough: a page of four pixels needs three white ones, and one of nine
  // pixels needs five.
  return white > static_cast<int64_t>(width) * height / 2;
}

}  // namespace velodoc
