#pragma once
// The fixed output size (固定输出尺寸, operation 0x20000): the current result is
// put on a canvas of a fixed pixel size, or of the paper size (A4, A3, A2 at
// the page's resolution) that its own size matches, filled with white or
// black where the result is smaller and cut where it is larger.
#include <cstdint>

#include "core/PageView.h"
#include "core/ProcessSettings.h"

namespace velodoc {

// Paper indices of output.rangemin and output.rangemax.
inline constexpr int kOutputPaperA4 = 0;
inline constexpr int kOutputPaperA3 = 1;
inline constexpr int kOutputPaperA2 = 2;
inline constexpr int kOutputPaperCount = 3;

struct CanvasSize {
  int32_t width = 0;
  int32_t height = 0;
};

// A paper's portrait size in pixels: trunc(DPI_x x width in inches + 0.5) by
// trunc(DPI_y x height in inches + 0.5), single precision. {0, 0} for an
// unknown index.
CanvasSize PaperSize(int paper, int xDpi, int yDpi);

// Built on the stack by the caller. The page is the current result: page.color
// for the 24-bit fit, page.gray for the 8-bit one. The settings are the
// caller's: the engine passes its copy of output.* and dpi.*, the manual
// window its own.
struct OutputSizeRequest {
  PageView page;
  int32_t widthPx = 0;  // the target size asked for
  int32_t heightPx = 0;
  int32_t xDpi = kDefaultDpi;  // the page's resolutions
  int32_t yDpi = kDefaultDpi;
  ProcessSettings::Output output;
  ProcessSettings::Dpi dpi;
};

// The canvas the result goes on. bits 24 asks the paper test of the 24-bit fit
// (both sides strictly below the tolerance), anything else that of the 8-bit
// fit (at or below).
CanvasSize OutputCanvasSize(const OutputSizeRequest& request, int bits);

// The 8-bit and the 24-bit fit: a new canvas of OutputCanvasSize in `canvas`
// with the result on it. False, leaving `canvas` alone, when the page is not
// usable. Whether the fit runs at all (the operation on, or forced; the result
// not already a fit's canvas) is the caller's decision.
bool FitOutputSize(const OutputSizeRequest& request, ImageBuffer& canvas);
bool FitOutputSizeRgb(const OutputSizeRequest& request, ImageBuffer& canvas);

// Puts a width x height result of 8 or 24 bits on a new tw x th canvas filled
// with 255 (output.fillcolor 1) or 0: centred vertically, and horizontally
// either centred (output.cutside 0) or, with output.cutside 1, kept at the
// side whose blank margin is the smaller one on the result's Otsu mask (the
// other side takes the whole excess). False when a size is not positive.
bool PlaceOnCanvas(const uint8_t* result, int width, int height, int tw, int th,
                   const ProcessSettings::Output& output, ImageBuffer& canvas);
bool PlaceOnCanvasRgb(const uint8_t* result, int width, int height, int tw, int th,
                      const ProcessSettings::Output& output, ImageBuffer& canvas);

}  // namespace velodoc
