#include "imaging/ColourMarks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Image.h"

namespace velodoc {

int64_t MarkColourPixels(const uint8_t* bgr, int width, int height, const ColourPixelLimits& limits,
                         uint8_t* marks) {
  if (!bgr || !marks || width <= 0 || height <= 0) return 0;
  const size_t srcStride = static_cast<size_t>(RgbRowStride(width));
  const size_t markStride = static_cast<size_t>(GrayRowStride(width));
  std::memset(marks, kMarkNone, markStride * height);
  int64_t count = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = bgr + y * srcStride;
    uint8_t* m = marks + y * markStride;
    for (int x = 0; x < width; ++x, p += 3) {
      if (IsColourPixel(p[0], p[1], p[2], limits)) {
        m[x] = kMarkColour;
        ++count;
      }
    }
  }
  return count;
}

void WidenColourMarks(uint8_t* marks, int width, int height, int r) {
  if (!marks || width <= 0 || height <= 0 || r <= 0) return;
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  // A pixel (x, y) is near a coloured pixel (c, v) when x - r + 1 <= c <= x + r
  // and y - r + 1 <= v <= y + r. The vertical maximum comes from column counts
  // of the coloured pixels in rows y - r + 1 .. y + r, slid down the page; the
  // horizontal one from a count of the columns with a coloured pixel in that
  // window, slid along the row. Coloured pixels keep their mark, so rows
  // already widened still count right.
  std::vector<int32_t> rowColour(static_cast<size_t>(height));
  for (int v = 0; v < height; ++v) {
    const uint8_t* m = marks + v * stride;
    int32_t n = 0;
    for (int x = 0; x < width; ++x) n += m[x] == kMarkColour;
    rowColour[static_cast<size_t>(v)] = n;
  }
  std::vector<int32_t> columnCount(static_cast<size_t>(width), 0);
  int64_t windowColour = 0;
  auto addRow = [&](int v, int32_t delta) {
    if (v < 0 || v >= height || rowColour[static_cast<size_t>(v)] == 0) return;
    windowColour += delta * rowColour[static_cast<size_t>(v)];
    const uint8_t* m = marks + v * stride;
    int32_t* count = columnCount.data();
    for (int x = 0; x < width; ++x) count[x] += (m[x] == kMarkColour) ? delta : 0;
  };
  for (int v = 0; v < std::min(r, height); ++v) addRow(v, 1);  // rows -r + 1 .. r - 1 before row 0
  const int32_t* count = columnCount.data();
  for (int y = 0; y < height; ++y) {
    addRow(y + r, 1);
    addRow(y - r, -1);
    // Nothing coloured near the row, or nothing left unmarked in it.
    if (windowColour == 0 || rowColour[static_cast<size_t>(y)] == width) continue;
    uint8_t* m = marks + y * stride;
    // Columns with a coloured pixel in x - r + 1 .. x + r, for x = 0.
    int32_t near = 0;
    for (int c = 0; c <= std::min(r, width - 1); ++c) near += count[c] > 0;
    for (int x = 0; x < width; ++x) {
      if (near > 0 && m[x] == kMarkNone) m[x] = kMarkNear;
      const int enter = x + 1 + r, leave = x - r + 1;
      if (enter < width) near += count[enter] > 0;
      if (leave >= 0) near -= count[leave] > 0;
    }
  }
}

namespace {

// One run of marked pixels [x0, x1) of a row.
struct MarkRun {
  int32_t x0;
  int32_t x1;
};

int32_t FindRoot(std::vector<int32_t>& parent, int32_t i) {
  int32_t root = i;
  while (parent[static_cast<size_t>(root)] != root) root = parent[static_cast<size_t>(root)];
  while (parent[static_cast<size_t>(i)] != root) {
    const int32_t next = parent[static_cast<size_t>(i)];
    parent[static_cast<size_t>(i)] = root;
    i = next;
  }
  return root;
}

void Merge(MarkedRegion& into, const MarkedRegion& from) {
  into.left = std::min(into.left, from.left);
  into.right = std::max(into.right, from.right);
  into.top = std::min(into.top, from.top);
  into.bottom = std::max(into.bottom, from.bottom);
  into.pixelCount += from.pixelCount;
  into.colourCount += from.colourCount;
}

}  // namespace

std::vector<MarkedRegion> FindMarkedRegions(const uint8_t* marks, int width, int height) {
  std::vector<MarkedRegion> regions;
  if (!marks || width <= 0 || height <= 0) return regions;
  const size_t stride = static_cast<size_t>(GrayRowStride(width));
  // Runs in raster order, joined with the 8-connected runs of the row before
  // by union-find; each region's root is its first run, so the roots in run
  // order are the regions in the order of their first pixels.
  std::vector<MarkRun> runs;
  std::vector<int32_t> parent;
  std::vector<MarkedRegion> stats;  // per run; valid at the roots
  size_t previousBegin = 0, previousEnd = 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* m = marks + y * stride;
    const size_t rowBegin = runs.size();
    int x = 0;
    while (x < width) {
      // Skip unmarked bytes eight at a time.
      while (x + 8 <= width) {
        uint64_t word;
        std::memcpy(&word, m + x, sizeof word);
        if (word != 0) break;
        x += 8;
      }
      while (x < width && m[x] == kMarkNone) ++x;
      if (x >= width) break;
      const int x0 = x;
      int64_t colour = 0;
      while (x < width && m[x] != kMarkNone) colour += m[x++] == kMarkColour;
      const auto index = static_cast<int32_t>(runs.size());
      runs.push_back({x0, x});
      parent.push_back(index);
      stats.push_back({x0, y, x - 1, y, x - x0, colour});
    }
    // Join with the runs of the row before that touch [x0 - 1, x1]. The first
    // of them only moves right from one run to the next.
    size_t p = previousBegin;
    for (size_t i = rowBegin; i < runs.size(); ++i) {
      const MarkRun& run = runs[i];
      while (p < previousEnd && runs[p].x1 < run.x0) ++p;
      for (size_t q = p; q < previousEnd && runs[q].x0 <= run.x1; ++q) {
        int32_t a = FindRoot(parent, static_cast<int32_t>(i));
        int32_t b = FindRoot(parent, static_cast<int32_t>(q));
        if (a == b) continue;
        if (b < a) std::swap(a, b);
        parent[static_cast<size_t>(b)] = a;
        Merge(stats[static_cast<size_t>(a)], stats[static_cast<size_t>(b)]);
      }
    }
    previousBegin = rowBegin;
    previousEnd = runs.size();
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    if (parent[i] == static_cast<int32_t>(i)) regions.push_back(stats[i]);
  }
  return regions;
}

}  // namespace velodoc
