/*
 * Turns three control points into a 256-entry lookup table and runs masked 24-bit pixels through
 * it in place. Data moves from m_controlPoints to the sampled m_vertices and then to m_lut, and
 * each stage is refreshed only by its own call, so new points leave the old table in force until
 * BuildLut runs. The channel is read only while pixels are changed; switching it needs no rebuild.
 * Before the first BuildLut the table is all zeros and would blacken the chosen channels.
 */
#include "imaging/ToneCurve.h"

#include <agg_conv_bspline.h>
#include <agg_path_storage.h>

#include <cmath>

#include "core/Image.h"

namespace velodoc {

void CToneCurve::SetControlPoints(const CurvePoint points[3]) {
  const double same = static_cast<double>(1e-5f);
  // Empty on the first call, so the first set of points is always sampled.
  if (m_controlPoints.size() == 3) {
    bool unchanged = true;
    for (int k = 0; k < 3 && unchanged; ++k)
      unchanged = std::fabs(points[k].x - m_controlPoints[k].x) < same &&
                  std::fabs(points[k].y - m_controlPoints[k].y) < same;
    if (unchanged) return;
  }
  m_controlPoints.assign(points, points + 3);

  // An open path through the three points; the B-spline adaptor hands it to
  // its generator and interpolates x and y over the point index.
  agg::path_storage path;
  path.move_to(points[0].x, points[0].y);
  path.line_to(points[1].x, points[1].y);
  path.line_to(points[2].x, points[2].y);
  path.end_poly(agg::path_flags_none);
  agg::conv_bspline<agg::path_storage> spline(path);
  // The curve parameter runs from 0 to 2 over three points, so this step gives about 172 samples.
  spline.interpolation_step(static_cast<double>(1.0f / 86.0f));
  spline.rewind(0);

  // Every command until the stop adds the coordinates it leaves: the closing
  // end-of-polygon command keeps the last point, which so appears twice.
  m_vertices.clear();
  double x = 0.0, y = 0.0;
  while (!agg::is_stop(spline.vertex(&x, &y))) m_vertices.push_back({x, y});
}

void CToneCurve::BuildLut() {
  m_lut.fill(0);
  const double near = static_cast<double>(0.001f);
  size_t i = 0;
  // i is not advanced after a hit: there are fewer samples than levels, so neighbouring levels may
  // share one. With a first sample at x = 10, levels 0 to 9 all take its y.
  for (int j = 0; j < 256; ++j) {
    while (i < m_vertices.size() && !(std::fabs(j - m_vertices[i].x) < near || m_vertices[i].x > j)) ++i;
    if (i == m_vertices.size()) return;  // the samples ran out: the rest stays 0
    // The negated test also sends NaN to 0. For example, y = 127.6 gives 128 and y = -3 gives 0.
    const double v = m_vertices[i].y + 0.5;
    m_lut[j] = !(v > 0.0) ? 0 : (v >= 255.0 ? 255 : static_cast<uint8_t>(static_cast<int>(v)));
  }
}

void CToneCurve::ApplyPixel(uint8_t* p) const {
  switch (m_nChannel) {
    case 0:
      p[0] = m_lut[p[0]];
      p[1] = m_lut[p[1]];
      p[2] = m_lut[p[2]];
      break;
    // Bytes lie in the order B, G, R, so red is p[2].
    case 1: p[2] = m_lut[p[2]]; break;
    case 2: p[1] = m_lut[p[1]]; break;
    case 3: p[0] = m_lut[p[0]]; break;
    default: break;
  }
}

void CToneCurve::ApplyToUnmasked(uint8_t* bgr, const uint8_t* mask, int width, int height) const {
  if (!bgr || !mask || width <= 0 || height <= 0) return;
  const int stride = RgbRowStride(width), maskStride = GrayRowStride(width);
  const bool keep = m_pKeepOwner && m_pKeepTest;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bgr + static_cast<size_t>(y) * stride;
    const uint8_t* m = mask + static_cast<size_t>(y) * maskStride;
    for (int x = 0; x < width; ++x) {
      if (m[x] != 0) continue;
      if (keep && m_pKeepTest(m_pKeepOwner, x, y)) continue;
      ApplyPixel(row + 3 * x);
    }
  }
}

void CToneCurve::ApplyToMasked(uint8_t* bgr, const uint8_t* mask, int width, int height) const {
  if (!bgr || !mask || width <= 0 || height <= 0) return;
  const int stride = RgbRowStride(width), maskStride = GrayRowStride(width);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bgr + static_cast<size_t>(y) * stride;
    const uint8_t* m = mask + static_cast<size_t>(y) * maskStride;
    for (int x = 0; x < width; ++x)
      if (m[x] != 0) ApplyPixel(row + 3 * x);
  }
}

}  // namespace velodoc
