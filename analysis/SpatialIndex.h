#pragma once
// A uniform grid of points (component centres) for the nearness searches of
// the joining passes: a search looks only at the cells that a rectangle
// touches instead of every component of the page.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace velodoc {

class CentreGrid {
 public:
  // The grid covers centres from (minX, minY) to (maxX, maxY); cellSize > 0.
  CentreGrid(int minX, int minY, int maxX, int maxY, int cellSize)
      : m_cell(std::max(1, cellSize)),
        m_originX(minX),
        m_originY(minY),
        m_cols((std::max(maxX, minX) - minX) / m_cell + 1),
        m_rows((std::max(maxY, minY) - minY) / m_cell + 1),
        m_head(static_cast<size_t>(m_cols) * static_cast<size_t>(m_rows), -1) {}

  // Adds an entry with the caller's index and centre; the extents are
  // remembered as the largest ones inserted, so searches can bound their reach.
  void Insert(int32_t index, int cx, int cy, int extentX, int extentY) {
    const size_t cell = CellOf(cx, cy);
    m_entries.push_back({index, cx, cy, m_head[cell]});
    m_head[cell] = static_cast<int32_t>(m_entries.size() - 1);
    m_maxExtentX = std::max(m_maxExtentX, extentX);
    m_maxExtentY = std::max(m_maxExtentY, extentY);
  }

  int MaxExtentX() const { return m_maxExtentX; }
  int MaxExtentY() const { return m_maxExtentY; }
  bool Empty() const { return m_entries.empty(); }

  // True when match(index) holds for an entry whose centre lies in the
  // inclusive rectangle [x0, x1] x [y0, y1]; stops at the first one found.
  template <class Match>
  bool Any(int x0, int y0, int x1, int y1, Match match) const {
    bool found = false;
    Visit(x0, y0, x1, y1, [&](const Entry& e) {
      if (match(e.index)) {
        found = true;
        return true;
      }
      return false;
    });
    return found;
  }

  // The smallest index among the entries in the rectangle for which
  // match(index) holds, or -1: the first match in list order when the indices
  // are list positions.
  template <class Match>
  int32_t First(int x0, int y0, int x1, int y1, Match match) const {
    int32_t best = -1;
    Visit(x0, y0, x1, y1, [&](const Entry& e) {
      if ((best < 0 || e.index < best) && match(e.index)) best = e.index;
      return false;
    });
    return best;
  }

 private:
  struct Entry {
    int32_t index;
    int32_t cx;
    int32_t cy;
    int32_t next;
  };

  size_t CellOf(int cx, int cy) const {
    const int col = std::clamp((cx - m_originX) / m_cell, 0, m_cols - 1);
    const int row = std::clamp((cy - m_originY) / m_cell, 0, m_rows - 1);
    return static_cast<size_t>(row) * static_cast<size_t>(m_cols) + static_cast<size_t>(col);
  }

  template <class Fn>
  void Visit(int x0, int y0, int x1, int y1, Fn fn) const {
    if (m_entries.empty() || x1 < x0 || y1 < y0) return;
    const auto cellIndex = [this](int v, int origin, int count) {
      const long long c = (static_cast<long long>(v) - origin) / m_cell - (v < origin ? 1 : 0);
      return static_cast<int>(std::clamp<long long>(c, 0, count - 1));
    };
    const int c0 = cellIndex(x0, m_originX, m_cols), c1 = cellIndex(x1, m_originX, m_cols);
    const int r0 = cellIndex(y0, m_originY, m_rows), r1 = cellIndex(y1, m_originY, m_rows);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        for (int32_t i = m_head[static_cast<size_t>(r) * m_cols + c]; i >= 0; i = m_entries[i].next) {
          const Entry& e = m_entries[i];
          if (e.cx < x0 || e.cx > x1 || e.cy < y0 || e.cy > y1) continue;
          if (fn(e)) return;
        }
      }
    }
  }

  int m_cell;
  int m_originX;
  int m_originY;
  int m_cols;
  int m_rows;
  std::vector<int32_t> m_head;
  std::vector<Entry> m_entries;
  int m_maxExtentX = 0;
  int m_maxExtentY = 0;
};

}  // namespace velodoc
