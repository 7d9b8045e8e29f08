#pragma once
// Straightforward forms of the rotation and the border fill, pixel by pixel as
// the engine's rules state them: the references that the fast forms must
// match.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/Image.h"
#include "imaging/EdgeFill.h"
#include "imaging/Rotation.h"

namespace velodoc::reference {

// A page of random bytes (padding included).
inline ImageBuffer RandomPage(int width, int height, int bits, uint32_t seed) {
  ImageBuffer page(width, height, bits);
  std::mt19937 rng(seed);
  for (auto& b : page.pixels) b = static_cast<uint8_t>(rng());
  return page;
}

// The fill with MeanColourInDisc gathered afresh for every point.
inline void FillDirect(uint8_t* bgr, int width, int height, uint8_t* mask, int radius) {
  const std::vector<FillPoint> order = BorderFillOrder(mask, width, height);
  const int stride = RgbRowStride(width);
  for (const FillPoint& p : order) {
    const RgbColour c = MeanColourInDisc(bgr, width, height, 160, radius, p.x, p.y, mask);
    uint8_t* d = bgr + static_cast<size_t>(p.y) * stride + static_cast<size_t>(p.x) * 3;
    d[0] = c.b;
    d[1] = c.g;
    d[2] = c.r;
  }
}

struct Turned {
  ImageBuffer image;
  std::vector<uint8_t> mask;  // fill mode 2 only
  // 1 where the bilinear cell was flat (four equal pixels): there the double
  // sum lies within an ulp of the level and the result (v or v - 1) hangs on
  // the last bit of the source point.
  std::vector<uint8_t> flat;
};

// The deskew rotation step by step: a real canvas with the page copied in
// (clipped symmetrically when it is longer than the canvas), the polar form
// for every destination pixel, and the samplers.
inline Turned RotateByAngle(const RotationPage& page, double angle, int fillMode, int interpolation,
                            int samplerFill, bool retainColor) {
  Turned t;
  const double a = angle * kPiF / 180.0;
  const TurnedSize size = TurnedPageSize(page.width, page.height, a);
  const bool colour = retainColor && page.srcBitCount == 24;
  const int depth = colour ? 24 : 8, ch = colour ? 3 : 1;
  const uint8_t* plane = colour ? page.color : page.gray;
  const int nw = size.width, nh = size.height;
  const int ox = (nw - page.width) / 2, oy = (nh - page.height) / 2;
  const uint8_t fillByte = fillMode != 0 ? 255 : 0;

  ImageBuffer canvas(nw, nh, depth, fillByte);
  const int pageStride = static_cast<int>(RowStride(page.width, depth));
  for (int r = 0; r < page.height; ++r) {
    const int cr = r + oy;
    if (cr < 0 || cr >= nh) continue;
    for (int c = 0; c < page.width; ++c) {
      const int cc = c + ox;
      if (cc < 0 || cc >= nw) continue;
      for (int k = 0; k < ch; ++k)
        canvas.Row(cr)[cc * ch + k] = plane[static_cast<size_t>(r) * pageStride + c * ch + k];
    }
  }

  t.image = ImageBuffer(nw, nh, depth, fillByte);
  t.flat.assign(static_cast<size_t>(nw) * nh, 0);
  const bool background = fillMode == 2 && colour;
  if (background) t.mask.assign(static_cast<size_t>(GrayRowStride(nw)) * nh, 1);
  const double cx = static_cast<double>(static_cast<float>(nw) * 0.5f);
  const double cy = static_cast<double>(static_cast<float>(nh) * 0.5f);
  for (int y = 0; y < nh; ++y) {
    for (int x = 0; x < nw; ++x) {
      const double dx = x - cx, dy = y - cy;
      if (std::sqrt(dx * dx + dy * dy) < static_cast<double>(1e-5f)) continue;
      double ox2, oy2;
      TurnOffset(dx, dy, -a, &ox2, &oy2);
      const double sx = cx + ox2, sy = cy + oy2;
      double px = x, py = y;
      const bool ok = interpolation != 0 ? SampleNearest(canvas.Data(), nw, nh, sx, sy, t.image.Data(), nw,
                                                         nh, &px, &py, depth, samplerFill)
                                         : SampleBilinear(canvas.Data(), nw, nh, sx, sy, t.image.Data(), nw,
                                                          nh, &px, &py, depth, samplerFill);
      if (ok && sx >= 0 && sy >= 0) {
        const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
        if (x0 < nw - 1 && y0 < nh - 1) {
          bool flat = true;
          for (int k = 0; k < ch; ++k) {
            const uint8_t v = canvas.Row(y0)[x0 * ch + k];
            flat = flat && canvas.Row(y0)[(x0 + 1) * ch + k] == v && canvas.Row(y0 + 1)[x0 * ch + k] == v &&
                   canvas.Row(y0 + 1)[(x0 + 1) * ch + k] == v;
          }
          t.flat[static_cast<size_t>(y) * nw + x] = flat;
        }
      }
      if (background && ok && px >= 0 && px < nw && py >= 0 && py < nh && sx > ox + 1 && sx < nw - ox - 2 &&
          sy > oy + 1 && sy < nh - oy - 2)
        t.mask[static_cast<size_t>(py) * GrayRowStride(nw) + static_cast<size_t>(px)] = 0;
    }
  }
  if (background) FillDirect(t.image.Data(), nw, nh, t.mask.data(), 25);
  return t;
}

}  // namespace velodoc::reference
