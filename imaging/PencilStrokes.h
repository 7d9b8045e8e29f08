#pragma once
// The manual window's pencil: one stroke through the points, smoothed and
// drawn anti-aliased into a 24-bit BGR buffer.
#include <cstdint>
#include <vector>

#include "core/ManualOperation.h"

namespace velodoc {

// Draws the open polyline through `points` (buffer coordinates: x the column,
// y the stored row), smoothed by a B-spline with the step 1 / number of
// points, stroked `size` pixels wide (butt caps, miter joins, miter limit 4)
// and filled solid with `colour` (a COLORREF). `stride` is the row length in
// bytes; a negative one starts at the last row. Nothing happens without
// points, without pixels or for a size below 1.
void DrawPencilStrokes(const std::vector<ManualPoint>& points, uint8_t* bgr, int width, int height,
                       int stride, int size, ColorRef colour);

}  // namespace velodoc
