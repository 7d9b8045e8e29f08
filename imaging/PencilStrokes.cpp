/*
 * Draws one smoothed, anti-aliased stroke into a BGR buffer through a chain of AGG stages. Points
 * become a path, the path a B-spline, the spline a stroke outline, and the rasteriser turns that
 * outline into coverage which the renderer blends in. Each converter refers to the stage before
 * it, so the path and both converters must outlive the add_path call that pulls the vertices
 * through.
 */
#include "imaging/PencilStrokes.h"

#include <agg_conv_bspline.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgb.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>

namespace velodoc {

void DrawPencilStrokes(const std::vector<ManualPoint>& points, uint8_t* bgr, int width, int height,
                       int stride, int size, ColorRef colour) {
  // The empty test also protects points.front() further down.
  if (points.empty() || !bgr || width <= 0 || height <= 0 || size < 1) return;
  // A negative stride gives the first row at the buffer's end.
  agg::rendering_buffer buffer(stride < 0 ? bgr + static_cast<ptrdiff_t>(-stride) * (height - 1) : bgr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), stride);
  agg::pixfmt_bgr24 pixels(buffer);
  agg::renderer_base<agg::pixfmt_bgr24> base(pixels);
  // The box corners are inclusive, hence the minus one; parts of the stroke beyond the page are
  // clipped.
  base.clip_box(0, 0, width - 1, height - 1);

  agg::path_storage path;
  path.move_to(points.front().x, points.front().y);
  for (size_t i = 1; i < points.size(); ++i) path.line_to(points[i].x, points[i].y);

  // The converters, not the generators driven by hand: the rasteriser rewinds
  // its source more than once, and only the converters start over each time.
  agg::conv_bspline<agg::path_storage> smooth(path);
  // The spline parameter advances by 1 from point to point, so 5 points give a step of 0.2, about
  // five samples per segment.
  smooth.interpolation_step(1.0 / static_cast<double>(points.size()));
  agg::conv_stroke<agg::conv_bspline<agg::path_storage>> stroke(smooth);
  stroke.width(static_cast<double>(size));
  stroke.line_cap(agg::butt_cap);
  stroke.line_join(agg::miter_join);
  stroke.inner_join(agg::inner_miter);
  stroke.miter_limit(4.0);
  stroke.inner_miter_limit(1.01);
  stroke.approximation_scale(1.0);

  agg::rasterizer_scanline_aa<> raster;
  raster.gamma(agg::gamma_none());
  raster.add_path(stroke);
  agg::scanline_p8 scanline;
  agg::render_scanlines_aa_solid(
      raster, scanline, base,
      agg::rgba8(static_cast<unsigned>(RedOf(colour)), static_cast<unsigned>(GreenOf(colour)),
                 static_cast<unsigned>(BlueOf(colour)), 255));
}

}  // namespace velodoc
