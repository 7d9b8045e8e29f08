#pragma once
// Page-level pixel operations shared by the engine, the analysers and the
// cleaners: grey planes, global thresholds (Otsu, mean, fixed), binary masks,
// auto levels, the gamma table and the mostly-white test.
//
// Buffers follow core/Image.h: 8-bit grey or 24-bit BGR, rows bottom-up, each
// row padded to a multiple of 4 bytes (RgbRowStride / GrayRowStride of the
// width). Input buffers are borrowed; a function that produces a new 8-bit
// buffer replaces the ImageBuffer it is given (the old pixels are released).
// A null input makes every operation do nothing (thresholds then give 128);
// so does a non-positive size.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Image.h"

namespace velodoc {

using Histogram = std::array<uint32_t, 256>;
using LevelTable = std::array<uint8_t, 256>;

// --- grey planes and channels ------------------------------------------------

// The grey plane of width x height 1-bit rows (`stride` bytes apart, the
// leftmost pixel in the high bit): grey0 where a bit is 0, grey1 where it is 1.
// `grey` is replaced by the new plane.
void GreyFromBilevel(const uint8_t* bits, ptrdiff_t stride, int width, int height, uint8_t grey0,
                     uint8_t grey1, ImageBuffer& grey);

// The 1-bit rows of an 8-bit grey plane (BilevelRowStride apart, the leftmost
// pixel in the high bit, the padding 0): a bit is 1 where the grey value is
// at most 128.
std::vector<uint8_t> PackBilevel(const uint8_t* grey, int width, int height);

// Grey of every pixel of a 24-bit buffer (the engine's grey rule) into an 8-bit
// buffer of the same size.
void GreyPlaneFromBgr(const uint8_t* bgr, uint8_t* gray, int width, int height);

// Byte `channel` (0 = B, 1 = G, 2 = R) of every pixel into the 8-bit buffer.
// Nothing happens when a pointer is null or the channel is not 0..2.
void ExtractChannel(const uint8_t* bgr, uint8_t* gray, int width, int height, int channel);

// Histograms over width x height pixels (row padding excluded).
Histogram GrayHistogram(const uint8_t* gray, int width, int height);
Histogram GreyHistogramOfBgr(const uint8_t* bgr, int width, int height);
Histogram ChannelHistogram(const uint8_t* bgr, int width, int height, int channel);

// Whether every one of the width x height pixels (row padding excluded) is 0
// or 255: the grey of a 1-bit page. False for a null plane or an empty size.
bool GreyIsTwoLevel(const uint8_t* gray, int width, int height);

// --- thresholds and binarisation ---------------------------------------------

// Otsu's threshold of a histogram of `pixelCount` values: the lowest candidate
// with the strictly greatest criterion (single precision, as the engine
// defines it); 0 when no candidate has two non-empty classes.
uint8_t OtsuThresholdOfHistogram(const Histogram& hist, int64_t pixelCount);

// 128 for a null buffer or a page of only 0 and 255, else Otsu's threshold.
uint8_t OtsuThreshold(const uint8_t* bgr, int width, int height);
uint8_t OtsuThresholdGray(const uint8_t* gray, int width, int height);

// New 8-bit buffer: 255 where the grey (value) is at or above Otsu's threshold,
// else 0. OtsuBinarizeGray copies a page of only 0 and 255 unchanged.
void OtsuBinarizeRgb(const uint8_t* bgr, int width, int height, ImageBuffer& out);
void OtsuBinarizeGray(const uint8_t* gray, int width, int height, ImageBuffer& out);

// New 8-bit buffer: 255 where the grey is at or above `threshold`, else 0.
void BinarizeRgbFixed(const uint8_t* bgr, int width, int height, ImageBuffer& out, uint8_t threshold);

// In place: every byte of every pixel becomes 255 when clamp(byte + offset)
// reaches the page's mean grey (64-bit sum, truncating division), else 0.
void BinarizeByMean(uint8_t* bgr, int width, int height, int offset);

// The two halves of BinarizeByMean: the page's mean grey (0 for a null buffer
// or a non-positive size), and the table that takes a byte v to 255 when
// clamp(v + offset, 0, 255) reaches the mean, else to 0.
int64_t MeanGreyOfBgr(const uint8_t* bgr, int width, int height);
LevelTable MeanThresholdTable(int64_t mean, int offset);

// In place on a grey plane: 255 where the value reaches the plane's mean
// (the sum of the width pixels of every row, row padding left out, divided by
// width x height and truncated), else 0.
void ThresholdGrayAtMean(uint8_t* gray, int width, int height);

// --- the engine mask ------------------------------------------------------------
// The engine's mask operations (CImageProcessor::MakeBinaryMask and friends)
// write the engine mask of the page size; here the mask is the `mask` buffer.

// 255 where the value is 128 or more; nothing unless `bitCount` is 8.
void MakeBinaryMask(const uint8_t* gray, int width, int height, int bitCount, ImageBuffer& mask);
// 255 where the grey of the pixel is 128 or more.
void MakeBinaryMaskRgb(const uint8_t* bgr, int width, int height, ImageBuffer& mask);
// Otsu mask of an 8-bit page (the same rule as OtsuBinarizeGray).
void MakeOtsuMask(const uint8_t* gray, int width, int height, ImageBuffer& mask);
// The same with the threshold clamped into 60..200.
void MakeOtsuMaskClamped(const uint8_t* gray, int width, int height, ImageBuffer& mask);

// --- auto levels ----------------------------------------------------------------

struct LevelRange {
  int low = 0;
  int high = 255;
};

// The clipped histogram ends: low is the first level from 0 whose running
// count exceeds trunc(float(N) x lowPercent x 0.01), high the first from 255
// whose running count exceeds the high cut.
LevelRange ClipLevels(const Histogram& hist, float lowPercent, float highPercent);

// Entry k: 0 up to low, 255 from high, else trunc(float(k - low) /
// float(high - low) x 255). When high <= low: 0 up to low, 255 above.
LevelTable LevelsTable(LevelRange range);

// One range for a colour page: the smallest of the channels' lows and the
// largest of their highs.
LevelRange RgbLevelRange(const uint8_t* bgr, int width, int height, float lowPercent, float highPercent);

// Each of `count` bytes through the table.
void ApplyTable(uint8_t* bytes, size_t count, const LevelTable& table);

// Every byte of the first `width` bytes (gray) or `3 x width` bytes (BGR) of
// each row through the table.
void ApplyTableGray(uint8_t* gray, int width, int height, const LevelTable& table);
void ApplyTableBgr(uint8_t* bgr, int width, int height, const LevelTable& table);

// CImageProcessor::AutoLevels: one histogram, one table, in place.
void AutoLevels(uint8_t* gray, int width, int height, float lowPercent, float highPercent);
// CImageProcessor::AutoLevelsRgb: one table for B, G and R; nothing unless
// srcBitCount is 24.
void AutoLevelsRgb(uint8_t* bgr, int width, int height, int srcBitCount, float lowPercent, float highPercent);
// CImageProcessor::AutoLevelsPerChannel: a table per channel; nothing unless
// srcBitCount is 24.
void AutoLevelsPerChannel(uint8_t* bgr, int width, int height, int srcBitCount, float lowPercent,
                          float highPercent);

// --- gamma ------------------------------------------------------------------------

// table[i] = trunc(pow(i / 255.0, gamma) x 255.0) in double precision, each
// entry clamped into 0..255. A gamma that is not above 0 is refused: false,
// and the table is left as it was.
bool GammaTable(float gamma, LevelTable& table);

// --- paper test -----------------------------------------------------------------

// True when more than (width x height) / 2 pixels have B, G and R all 250 or
// more. False for a null buffer or a non-positive size.
bool IsMostlyWhite(const uint8_t* bgr, int width, int height);

}  // namespace velodoc
