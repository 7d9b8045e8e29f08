#pragma once
// The projection search of the deskew methods: for each candidate angle, the
// number of straight lines across a two-level mask (255 light, anything else
// dark) that cross fewer dark pixels than an allowance; the angle with the most
// blank lines wins once the count has fallen on more than 10 steps after its
// peak.
//
// Row coordinates of the search count from the top of the picture (the mask's
// rows are stored bottom-up). A positive horizontal angle means a text line
// that drops by tan(angle) rows per column to the right; vertical searches
// keep the same sense for columns.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace velodoc {

// The angle step and the pi of the searches.
inline constexpr float kSkewAngleStep = 0.05f;
inline constexpr double kSkewSearchPi = 3.1415925;
// More consecutive decreases than this after the peak end a pass.
inline constexpr int kSkewDecreaseLimit = 10;

// The geometry of one search over a width x height mask with 1 or 2 equal
// columns (bands).
struct BlankRowGeometry {
  int marginX = 0, marginY = 0;  // W / 20, H / 20
  int bandWidth = 0;             // (W - 2 mx) / C
  int inset = 0;                 // (bandWidth mod 100) / 2
  int allowance = 0;             // 10 for the text mask, else max(20, trunc(W x 0.01))
  int FirstColumn(int band) const { return marginX + band * bandWidth + inset; }
  int LastColumn(int band) const { return marginX + (band + 1) * bandWidth - 1; }
  double Pivot(int band) const { return marginX + band * bandWidth + (inset + bandWidth) / 2.0; }
};
BlankRowGeometry BlankRowGeometryFor(int width, int height, int method, int columns);

struct BlankColumnGeometry {
  int inset = 0;      // ((W - 2 (W / 20)) / C mod 100) / 2
  int firstRow = 0;   // H / 20
  int lastRow = 0;    // H - H / 20 - 1
  int allowance = 0;  // 10 for the text mask, else max(20, trunc(H x 0.01))
};
BlankColumnGeometry BlankColumnGeometryFor(int width, int height, int method, int columns);

// The picture row that the line of row j samples in column v (pt = pivot x t),
// and the column that the line through column i samples in row j (k = H x 0.5
// - i x t), exactly as the searches evaluate them.
inline int SampledRow(int v, int j, double t, double pt) {
  return static_cast<int>(std::trunc(v * t + j - pt + 0.5));
}
inline int SampledColumn(int j, double k, double t) {
  return static_cast<int>(std::trunc((j - k) / t + 0.5));
}

// The scores of one candidate angle, one sample at a time as the rule reads;
// the reference for the packed counts below. mask: rows bottom-up, padded to
// 4 bytes. t is the tangent of the candidate angle (for columns: of 90 degrees
// plus or minus the angle).
int CountBlankRowsDirect(const uint8_t* mask, int width, int height, double t, int method, int columns);
int CountBlankColumnsDirect(const uint8_t* mask, int width, int height, double t, int method, int columns);

// The mask packed into two bit planes, one lane per row and one per column,
// with the light rows and columns known. A count takes the lines 64 at a
// time: at each sample position the 64 lines sample 64 consecutive lanes,
// which are 64 consecutive bits of the other plane, and their counts are kept
// bit-sliced, so that a dense mask is settled after a few positions and runs
// of light lanes are passed over; the vector form takes eight such groups
// side by side. Counts equal the direct ones. Counts already
// taken for a tangent are kept for the life of the mask.
class CSkewProjection {
 public:
  // Packs the mask (rows bottom-up, padded to 4 bytes); a null mask or a size
  // that is not positive gives an empty projection that counts nothing.
  void SetMask(const uint8_t* mask, int width, int height);
  // The same for the two-level mask of an 8-bit plane that is dark below
  // `below` and light at or above it, without making the mask (0: nothing is
  // dark, 256: everything).
  void SetPlaneBelow(const uint8_t* plane, int width, int height, int below);
  // The projection of a light mask of width x height (nothing when a size is
  // not positive), to which MarkDark adds the dark pixels one at a time
  // before the first count: (x, buffer row y), both inside the mask.
  void SetLight(int width, int height);
  void MarkDark(int x, int y) {
    m_rows.bits[static_cast<size_t>(m_nHeight - 1 - y) * m_rows.words + static_cast<size_t>(x >> 6)] |=
        uint64_t{1} << (x & 63);
  }
  void Clear();

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  bool Empty() const { return m_nWidth <= 0 || m_nHeight <= 0; }

  // CountBlankRows and CountBlankColumns.
  int CountBlankRows(double t, int method, int columns);
  int CountBlankColumns(double t, int method, int columns);

 private:
  struct LanePlane {
    int lanes = 0;      // rows (or columns)
    int positions = 0;  // samples per lane: columns (or rows)
    size_t words = 0;   // 64-bit words per lane
    std::vector<uint64_t> bits;
  };
  // Light lanes over one range of positions, with the next and previous lane
  // that has a dark pixel there.
  struct LaneIndex {
    int first = 0, last = -1;  // the positions looked at
    std::vector<uint8_t> dark;
    std::vector<int32_t> next, prev;
  };

  void BuildColumnPlane();
  const LaneIndex& RowIndex(int firstColumn, int lastColumn);
  const LaneIndex& ColumnIndex(int firstRow, int lastRow);
  static void BuildIndex(const LanePlane& plane, LaneIndex& index, int first, int last);

  int m_nWidth = 0;
  int m_nHeight = 0;
  LanePlane m_rows;     // lane = picture row, positions = columns
  LanePlane m_columns;  // lane = column, positions = picture rows; built when first needed
  std::vector<LaneIndex> m_rowIndexes;
  std::vector<LaneIndex> m_columnIndexes;
  std::unordered_map<uint64_t, int> m_rowCounts[2][2];  // [columns - 1][text mask] by tangent bits
  std::unordered_map<uint64_t, int> m_columnCounts[2][2];
};

// The outcome of one search direction.
struct SkewSearchResult {
  bool success = false;
  float angle = 0.0f;  // the best angle, also when the search failed
  float score = 0.0f;  // best count / (C x H) or / (C x W)
  int bestCount = 0;
  int evaluated = 0;  // candidate angles scored
  // The best angle and score among the angles within the maximum (not beyond
  // it, up to the limit): what a search may give when its best lies beyond.
  float withinAngle = 0.0f;
  float withinScore = 0.0f;
};

// The counts of one pass in the order they were taken, with their angles (the
// pass's own positive theta) and whether the pass ended on its decreases.
struct SkewPassCurve {
  std::vector<float> theta;
  std::vector<int> count;
  bool succeeded = false;
};

// The best angle of the two passes of one search. The best count is the
// highest one, taken first in the order of evaluation (the positive pass
// before the negative one); its angle is the centre of the run of equal
// counts it belongs to, the angles of both passes read as one row from the
// negative limit to the positive one. A search succeeds when a pass ended on
// its decreases and that run does not reach the limit of a pass that ran to
// its limit: a count still rising or flat there is no peak, and the angle is
// that limit (the centre when the run reaches both limits).
SkewSearchResult SettleSkewSearch(const SkewPassCurve& positive, const SkewPassCurve& negative, int maxAngle,
                                  int lineCount);

// SearchHorizontalSkewWith over a count of blank rows for a tangent:
// count(t) -> int. Positive pass from 0, negative pass from 0 (with -tan),
// 0.05 degree steps in float while below maxAngle + 0.5; a pass ends after more
// than 10 consecutive decreases. lineCount is C x H.
template <class Count>
SkewSearchResult SearchHorizontalSkewWith(Count count, int maxAngle, int lineCount);
// SearchVerticalSkew: tan(90 + angle) from 0.01, then tan(90 - angle) from 0;
// lineCount is C x W.
template <class Count>
SkewSearchResult SearchVerticalSkewWith(Count count, int maxAngle, int lineCount);

// ProjectionSkewSearch: horizontal lines first (or vertical first when
// horizontalFirst is false); the first search that succeeds gives angle and
// score; when both fail, the one with the higher score (ties to the
// horizontal one) gives them and the result is a failure.
struct ProjectionSkewResult {
  bool success = false;
  float angle = 0.0f;
  float score = 0.0f;
  float withinAngle = 0.0f;  // of the same search: its best within the maximum
  SkewSearchResult horizontal;
  SkewSearchResult vertical;
  bool horizontalRan = false;
  bool verticalRan = false;
};
ProjectionSkewResult ProjectionSkewSearch(CSkewProjection& projection, int maxAngle, int method,
                                          bool twoColumns, bool horizontalFirst);

// ---------------------------------------------------------------------------

namespace projection_detail {
template <class Count, class Tangent>
void RunPass(Count& count, Tangent tangent, float start, float limit, SkewPassCurve& curve) {
  int previous = 0;
  int decreases = 0;
  bool first = true;
  for (float theta = start; theta < limit; theta += kSkewAngleStep) {
    const int s = count(tangent(theta));
    curve.theta.push_back(theta);
    curve.count.push_back(s);
    if (!first) {
      if (s < previous) {
        ++decreases;
      } else if (s > previous) {
        decreases = 0;
      }
    }
    first = false;
    previous = s;
    if (decreases > kSkewDecreaseLimit) {
      curve.succeeded = true;
      return;
    }
  }
}
}  // namespace projection_detail

template <class Count>
SkewSearchResult SearchHorizontalSkewWith(Count count, int maxAngle, int lineCount) {
  const float limit = static_cast<float>(maxAngle) + 0.5f;
  SkewPassCurve positive, negative;
  projection_detail::RunPass(
      count, [](float th) { return std::tan(th * kSkewSearchPi / 180.0); }, 0.0f, limit, positive);
  projection_detail::RunPass(
      count, [](float th) { return -std::tan(th * kSkewSearchPi / 180.0); }, 0.0f, limit, negative);
  return SettleSkewSearch(positive, negative, maxAngle, lineCount);
}

template <class Count>
SkewSearchResult SearchVerticalSkewWith(Count count, int maxAngle, int lineCount) {
  const float limit = static_cast<float>(maxAngle) + 0.5f;
  SkewPassCurve positive, negative;
  projection_detail::RunPass(
      count, [](float th) { return std::tan(static_cast<float>(th + 90.0f) * kSkewSearchPi / 180.0); }, 0.01f,
      limit, positive);
  projection_detail::RunPass(
      count, [](float th) { return std::tan(static_cast<float>(90.0f - th) * kSkewSearchPi / 180.0); }, 0.0f,
      limit, negative);
  return SettleSkewSearch(positive, negative, maxAngle, lineCount);
}

}  // namespace velodoc
