#pragma once
// Dark connected components of a page: the records, the labelling by region
// growing, the measurements on each component, the two classification
// schemes, the page's dominant type size and the text-line direction.
//
// Every analyser that looks at the page as a set of components uses this one
// machinery with its own settings: the dark-pixel rule (threshold, extra pixel
// test, or a rule of its own), the size window, the kind codes, the thinness
// factor, the kind-3 joining limit and the point width of its records.
//
// Coordinates are (column, buffer row); rows are stored bottom-up. Component
// boxes are inclusive: w = right - left + 1, h = bottom - top + 1, extent =
// right - left, centre = left + extent / 2.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "analysis/SpatialIndex.h"
#include "core/Image.h"

namespace velodoc {

// ---------------------------------------------------------------------------
// Records

// Layout A: 32-bit points (text finder, content centring, blank pages, text
// mask). Layout B: 16-bit points and a mark word (A3 split, enhancer, colour
// removal, text direction, black borders, binding holes); a page side must
// then stay below 32768 pixels, which the engine checks.
struct ComponentPointA {
  int32_t x;
  int32_t y;
};
struct ComponentPointB {
  int16_t x;
  int16_t y;
};

template <class PointT>
struct ComponentRecord {
  using Point = PointT;

  int32_t kind = 0;  // classification code; 0 when created
  int32_t left = 0;  // inclusive box, 0 until MeasureComponentBoxes
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  // The component's pixels in the order growing reached them. The storage
  // belongs to the ComponentList that labelled the record. Empty for a
  // component larger than the list keeps points of (KeepPointsUpTo).
  std::span<const PointT> points;
  int64_t pointCount = 0;    // number of pixels, also when the points are not kept
  double gapRatioMax = 0.0;  // larger of the two stroke-gap ratios
  double gapRatioMin = 0.0;  // smaller of the two

  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
  int ExtentX() const { return right - left; }
  int ExtentY() const { return bottom - top; }
  int CentreX() const { return left + (right - left) / 2; }
  int CentreY() const { return top + (bottom - top) / 2; }
  int64_t PointCount() const { return points.empty() ? pointCount : static_cast<int64_t>(points.size()); }
};

using ComponentRecordA = ComponentRecord<ComponentPointA>;

struct ComponentRecordB : ComponentRecord<ComponentPointB> {
  int32_t mark = 0;  // a per-analyser flag word
};

// ---------------------------------------------------------------------------
// Pixel rules of the labelling
//
// A rule tells the labeller which pixels may belong to a component:
//   bool Joins(int x, int y) const   - required;
//   bool Seeds(int x, int y) const   - optional: a component may start here
//                                       (default: every joining pixel);
//   void CodeRow(int y, uint8_t* codes, int width) const
//                                     - optional fast form: one code per pixel
//                                       of row y (kPixelSeed, kPixelJoinOnly,
//                                       kPixelOutside).

inline constexpr uint8_t kPixelSeed = 0;      // joins and may start a component
inline constexpr uint8_t kPixelOutside = 1;   // never joins (or already taken)
inline constexpr uint8_t kPixelJoinOnly = 2;  // joins a neighbour's component only

// The engine's dark test: a pixel belongs to a component when its value is not
// above the threshold.
struct DarkAtMost {
  const uint8_t* plane = nullptr;
  ptrdiff_t stride = 0;
  int threshold = 0;

  bool Joins(int x, int y) const { return plane[y * stride + x] <= threshold; }
  void CodeRow(int y, uint8_t* codes, int width) const;
};

// codes[x] = kPixelOutside where row[x] > threshold, else kPixelSeed.
void ThresholdCodeRow(const uint8_t* row, uint8_t* codes, int width, int threshold);

inline void DarkAtMost::CodeRow(int y, uint8_t* codes, int width) const {
  ThresholdCodeRow(plane + y * stride, codes, width, threshold);
}

// The strict form: a pixel belongs when its value is below the threshold.
struct DarkBelow {
  const uint8_t* plane = nullptr;
  ptrdiff_t stride = 0;
  int threshold = 0;

  bool Joins(int x, int y) const { return plane[y * stride + x] < threshold; }
  void CodeRow(int y, uint8_t* codes, int width) const {
    DarkAtMost{plane, stride, threshold <= 0 ? -1 : threshold - 1}.CodeRow(y, codes, width);
  }
};

// A rule with an extra test that refuses pixels (picture rectangles, a line
// mask, ignored corners): veto(x, y) true keeps the pixel out, as seed and as
// neighbour.
template <class Rule, class Veto>
struct ExcludingPixels {
  Rule rule;
  Veto veto;

  bool Joins(int x, int y) const { return rule.Joins(x, y) && !veto(x, y); }
  bool Seeds(int x, int y) const;
  void CodeRow(int y, uint8_t* codes, int width) const;
};

namespace component_detail {
template <class Rule>
concept HasCodeRow = requires(const Rule& r, uint8_t* c) {
  r.CodeRow(0, c, 0);
};
template <class Rule>
concept HasSeeds = requires(const Rule& r) {
  r.Seeds(0, 0);
};

template <class Rule>
bool RuleSeeds(const Rule& rule, int x, int y) {
  if constexpr (HasSeeds<Rule>) {
    return rule.Seeds(x, y);
  } else {
    return rule.Joins(x, y);
  }
}

template <class Rule>
void CodeRow(const Rule& rule, int y, uint8_t* codes, int width) {
  if constexpr (HasCodeRow<Rule>) {
    rule.CodeRow(y, codes, width);
  } else {
    for (int x = 0; x < width; ++x) {
      if (!rule.Joins(x, y)) {
        codes[x] = kPixelOutside;
      } else {
        codes[x] = RuleSeeds(rule, x, y) ? kPixelSeed : kPixelJoinOnly;
      }
    }
  }
}
}  // namespace component_detail

template <class Rule, class Veto>
bool ExcludingPixels<Rule, Veto>::Seeds(int x, int y) const {
  return component_detail::RuleSeeds(rule, x, y) && !veto(x, y);
}

template <class Rule, class Veto>
void ExcludingPixels<Rule, Veto>::CodeRow(int y, uint8_t* codes, int width) const {
  component_detail::CodeRow(rule, y, codes, width);
  for (int x = 0; x < width; ++x) {
    if (codes[x] != kPixelOutside && veto(x, y)) codes[x] = kPixelOutside;
  }
}

template <class Rule, class Veto>
ExcludingPixels<Rule, Veto> Excluding(Rule rule, Veto veto) {
  return ExcludingPixels<Rule, Veto>{std::move(rule), std::move(veto)};
}

// Seeds of LabelComponents: every pixel of the inclusive rectangle, rows from
// firstRow, columns from firstColumn. The default covers the page.
struct LabelRegion {
  int firstColumn = 0;
  int firstRow = 0;
  int lastColumn = -1;  // -1: the last column of the page
  int lastRow = -1;     // -1: the last row of the page
};

// ---------------------------------------------------------------------------
// The component list

// An ordered list of records in creation order. It also owns the labelling
// state: the visited mask (with a one-pixel frame so that growing needs no
// bounds test) and the storage of the points, in blocks sized from the number
// of pixels that may join, so a page-sized component never reallocates its
// point array.
template <class Record>
class ComponentList {
 public:
  using Point = typename Record::Point;
  using Coord = decltype(Point::x);

  ComponentList() = default;
  ComponentList(const ComponentList&) = delete;
  ComponentList& operator=(const ComponentList&) = delete;
  ComponentList(ComponentList&&) noexcept = default;
  ComponentList& operator=(ComponentList&&) noexcept = default;

  size_t size() const { return m_records.size(); }
  bool empty() const { return m_records.empty(); }
  Record& operator[](size_t i) { return m_records[i]; }
  const Record& operator[](size_t i) const { return m_records[i]; }
  auto begin() { return m_records.begin(); }
  auto end() { return m_records.end(); }
  auto begin() const { return m_records.begin(); }
  auto end() const { return m_records.end(); }
  std::vector<Record>& Records() { return m_records; }
  const std::vector<Record>& Records() const { return m_records; }

  // Deletes every record and its points (ClearTextComponents).
  void Clear() {
    m_records.clear();
    m_grown.clear();
    // The blocks stay as spares for the next labelling.
    for (auto& b : m_blocks) m_spares.push_back(std::move(b));
    m_blocks.clear();
    m_blockUsed = 0;
  }

  // Page size of the last labelling.
  int Width() const { return m_width; }
  int Height() const { return m_height; }

  // From the next labelling on, a component whose box has a side larger than
  // maxSide keeps no points (its record still has its box and point count);
  // it is grown over a small frontier instead, so a dark page costs no point
  // storage. For users that never read the points of large components (the
  // text-only image paints characters only; the blank-page test reads boxes).
  // The default keeps every point.
  void KeepPointsUpTo(int maxSide) { m_keepSide = maxSide < 0 ? 0 : maxSide; }
  static constexpr int kKeepAllPoints = std::numeric_limits<int>::max();

  // Starts a labelling: clears the list and marks every pixel as the rule
  // says. Afterwards GrowComponent may be called at any seed.
  template <class Rule>
  void BeginLabelling(int width, int height, const Rule& rule);

  // GrowComponent: 8-neighbour region growing, breadth first, neighbours tried
  // in the order (-1,-1), (0,-1), (1,-1), (-1,0), (1,0), (-1,1), (0,1), (1,1).
  // True, and a new record of the given kind appended, when (x, y) starts a
  // new component; false when it is outside the page, already visited or no
  // seed.
  bool GrowComponent(int x, int y, int32_t kind = 0);

  // The next column from x to lastX (inclusive) of row y where a component
  // may start, or -1.
  int NextSeedInRow(int y, int x, int lastX) const {
    x = std::max(x, 0);
    lastX = std::min(lastX, m_width - 1);
    if (!m_mask || y < 0 || y >= m_height || x > lastX) return -1;
    const uint8_t* row = m_mask.get() + (static_cast<ptrdiff_t>(y) + 1) * m_maskStride + 1;
    const void* p = std::memchr(row + x, kPixelSeed, static_cast<size_t>(lastX - x + 1));
    return p ? static_cast<int>(static_cast<const uint8_t*>(p) - row) : -1;
  }

  // Releases the visited mask, the spare point blocks and the frontier (they
  // are otherwise kept for the next labelling); the records stay.
  void ReleaseLabellingBuffers();

  // The box that growing saw for record i, when the record still holds the
  // points it was grown with; MeasureComponentBoxes takes it from here.
  bool GrownBox(size_t i, int& left, int& top, int& right, int& bottom) const {
    if (i >= m_grown.size() || i >= m_records.size()) return false;
    const Grown& g = m_grown[i];
    if (!g.valid || g.data != m_records[i].points.data() || g.count != m_records[i].points.size())
      return false;
    left = g.left;
    top = g.top;
    right = g.right;
    bottom = g.bottom;
    return true;
  }

 private:
  struct Grown {
    bool valid;
    const Point* data;
    size_t count;
    int32_t left, top, right, bottom;
  };

  // Room for the kept points of the next component.
  Point* ReservePoints();
  void GrowFrontier(size_t from, size_t to, int64_t& total, int& minX, int& minY, int& maxX, int& maxY);

  std::vector<Record> m_records;
  std::vector<Grown> m_grown;  // one per record made by GrowComponent, same order
  struct Block {
    std::unique_ptr<Point[]> points;
    size_t capacity;
  };
  std::vector<Block> m_blocks;  // point storage; the last one is being filled
  std::vector<Block> m_spares;  // blocks of an earlier labelling
  size_t m_blockUsed = 0;
  size_t m_membersLeft = 0;  // joining pixels not yet in a component
  int m_keepSide = kKeepAllPoints;
  std::vector<Point> m_frontier;  // breadth-first queue of a component whose points are not kept
  std::unique_ptr<uint8_t[]> m_mask;
  size_t m_maskSize = 0;
  ptrdiff_t m_maskStride = 0;
  int m_width = 0;
  int m_height = 0;
};

// LabelComponents: clears the list, then tries GrowComponent at every pixel of
// the region in raster order (rows from the first, columns from the first).
template <class Record, class Rule>
void LabelComponents(ComponentList<Record>& list, int width, int height, const Rule& rule,
                     LabelRegion region = {});

// The raster part of LabelComponents without clearing: grows a component of
// the given kind from every seed of the region that is still free (for users
// that grow some components from seeds of their own first).
template <class Record>
void GrowComponentsInRegion(ComponentList<Record>& list, LabelRegion region = {}, int32_t kind = 0);

// ClearTextComponents.
template <class Record>
void ClearTextComponents(ComponentList<Record>& list) {
  list.Clear();
}

// ---------------------------------------------------------------------------
// Measurements

// Sets each record's box from its points (records without points keep theirs).
template <class Record>
void MeasureComponentBoxes(ComponentList<Record>& list);

// Stroke gaps: in every row and every column of the box, the light runs that
// lie between two dark runs are summed; the ratios are the larger and the
// smaller sum over the box area (single precision). Pixels of other components
// inside the box count as dark too.
struct StrokeGapSums {
  int64_t rowSum = 0;
  int64_t columnSum = 0;
};

// The sums for one box on a plane with the dark test value <= threshold.
StrokeGapSums MeasureStrokeGapSums(const uint8_t* plane, ptrdiff_t stride, int threshold, int left, int top,
                                   int right, int bottom);

// The sums for one box with any dark test dark(x, y).
template <class DarkTest>
StrokeGapSums MeasureStrokeGapSumsWith(const DarkTest& dark, int left, int top, int right, int bottom);

// Ratios from the sums: max and min over the area w x h, in single precision.
void SetStrokeGapRatios(StrokeGapSums sums, int width, int height, double& gapRatioMax, double& gapRatioMin);

// MeasureStrokeGaps over the whole list on a plane (value <= threshold is dark).
template <class Record>
void MeasureStrokeGaps(ComponentList<Record>& list, const uint8_t* plane, ptrdiff_t stride, int threshold);

// MeasureStrokeGaps with the user's own dark test dark(x, y).
template <class Record, class DarkTest>
void MeasureStrokeGapsWith(ComponentList<Record>& list, const DarkTest& dark);

// ---------------------------------------------------------------------------
// Size window, type sizes

// The character size window in pixels: min = trunc(DPI x 0.0496063) and max =
// trunc(DPI x 0.8913386), products in single precision (1.26 mm .. 22.64 mm).
struct CharacterSizeWindow {
  int32_t max = 0;
  int32_t min = 0;
};

inline constexpr float kCharacterWindowMinPerDpi = 0.0496063f;       // 1.26 mm
inline constexpr float kCharacterWindowMaxPerDpi = 0.8913386f;       // 22.64 mm
inline constexpr float kTextMaskWindowMinPerDpi = 0.11811024f;       // 3 mm
inline constexpr float kTextDirectionWindowMinPerDpi = 0.12519686f;  // 3.18 mm

CharacterSizeWindow CharacterSizeWindowFor(int dpi, float minPerDpi = kCharacterWindowMinPerDpi,
                                           float maxPerDpi = kCharacterWindowMaxPerDpi);

// The 18 Chinese type sizes in millimetres.
inline constexpr int kTypeSizeCount = 18;
inline constexpr std::array<float, kTypeSizeCount> TypeSizeTable = {
    1.76f, 1.94f, 2.29f, 2.56f, 3.18f, 3.7f,  4.23f,  4.94f,  5.29f,
    5.64f, 6.35f, 7.76f, 8.47f, 9.17f, 12.7f, 14.82f, 18.97f, 22.14f};

// A type size in pixels: trunc(mm / 25.4 x DPI) in single precision.
int TypeSizePixels(float mm, int dpi);

using TypeSizeHistogram = std::array<int32_t, kTypeSizeCount>;

// ---------------------------------------------------------------------------
// Classification

// Kind codes of the text scheme (ClassifyTextComponents, JoinCharacterParts).
struct TextKindCodes {
  int32_t character = 1;  // character or part of one
  int32_t leftover = 2;   // a candidate near no character
  int32_t small = 3;      // below the window, no inner gaps
  int32_t gapless = 4;    // inside the window, no inner gaps
  int32_t large = 6;      // above the window
};

// Kind codes of the strict scheme. The image enhancer uses 7, 4, 5 in place
// of 6, 3, 4.
struct StrictKindCodes {
  int32_t character = 1;
  int32_t rejected = 3;  // too small and gapless, or failing the shape tests
  int32_t gapless = 4;   // inside the window with gap ratio <= 0.1
  int32_t large = 6;
};

// The gap-ratio limits of the classifications: single-precision constants
// compared as doubles.
inline constexpr double kCharacterGapLimit = static_cast<double>(0.2f);
inline constexpr double kStrictCharacterGapLimit = static_cast<double>(0.1f);

template <class Record>
void ClassifyTextComponents(ComponentList<Record>& list, CharacterSizeWindow window,
                            const TextKindCodes& kinds = {});

template <class Record>
void ClassifyComponentsStrict(ComponentList<Record>& list, CharacterSizeWindow window,
                              const StrictKindCodes& kinds = {}, float thinFactor = 0.25f);

// The shape tests of a character: w / h (single precision) within [0.1, 10],
// points x 10 >= w x h, and IsThinComponent with the factor.
template <class Record>
bool PassesCharacterShapeTests(const Record& record, float thinFactor);

// IsThinComponent: the component is stroke-like when peeling its outer layer
// (4-neighbours) takes at most trunc(max(w, h) x factor + 1) passes. The count
// stops as soon as the limit is passed.
inline constexpr float kThinFactor = 0.25f;
template <class Record>
bool IsThinComponent(const Record& record, float factor = kThinFactor);

// The peeling pass count of a set of points inside a box, capped: the result
// is min(passes, cap + 1). Exposed for the users' own tests.
template <class Point>
int CountPeelingPasses(std::span<const Point> points, int left, int top, int right, int bottom, int cap);

// ---------------------------------------------------------------------------
// Type size and line direction

// EstimateTypeSize: zeroes the histogram; every character whose height lies in
// the window adds 1 to the first bin whose size in pixels is greater than the
// height; the dominant size is the fullest bin, ties to the larger size. It
// keeps its previous value when every bin is 0. firstSize > 0 bins only the
// table from that entry on (bin 0 = entry firstSize).
template <class Record>
void EstimateTypeSize(const ComponentList<Record>& list, CharacterSizeWindow window, int dpi,
                      TypeSizeHistogram& histogram, float& dominantSizeMm, int firstSize = 0,
                      int32_t characterKind = 1);

// The dominant size from a filled histogram; keeps dominantSizeMm when empty.
void PickDominantTypeSize(const TypeSizeHistogram& histogram, int firstSize, float& dominantSizeMm);

// DetectTextLineDirection: true when text lines run horizontally.
template <class Record>
bool DetectTextLineDirection(const ComponentList<Record>& list, int width, int height, float dominantSizeMm,
                             int dpi, int32_t characterKind = 1);

// The decision from the two profiles (one count per row, one per column).
bool LinesRunHorizontally(std::span<const int64_t> rowProfile, std::span<const int64_t> columnProfile,
                          float dominantSizeMm, int dpi);

// Lines counted (n) and expected (e) in one profile, for a character size c.
struct ProfileLines {
  int counted = 0;
  int expected = 0;
};
ProfileLines CountProfileLines(std::span<const int64_t> profile, int charPx, int gapPx);

// ---------------------------------------------------------------------------
// Joining

template <class Box>
bool RectsOverlap(const Box& a, const Box& b) {
  const int eax = a.right - a.left, eay = a.bottom - a.top;
  const int ebx = b.right - b.left, eby = b.bottom - b.top;
  const int cax = a.left + (eax >> 1), cay = a.top + (eay >> 1);
  const int cbx = b.left + (ebx >> 1), cby = b.top + (eby >> 1);
  return std::abs(cbx - cax) < ((eax + ebx) >> 1) && std::abs(cby - cay) < ((eay + eby) >> 1);
}

// What joining does with the kinds. The defaults are the shared joining;
// CImageEnhancer::AttachParts and CColorRemover::AttachParts use full extent
// sums, kinds 5 / 4 / 6, partners of kind 1 or 2, limit 30000, and leave an
// unmatched small part as it is.
struct JoinRule {
  int32_t character = 1;            // what a joined part becomes
  uint64_t partnerKinds = 1u << 1;  // bit k: kind k counts as a partner
  int32_t gapless = 4;              // first pass: these parts look for a partner nearby
  int32_t gaplessLeftover = 2;      // ... and become this with none
  int32_t small = 3;                // second pass: these look for an overlapping or aligned partner
  int32_t smallLeftover = 2;        // ... and become this with none
  int smallLimit = 10000;           // more small parts than this: the second pass is skipped
  bool fullExtents = false;         // limits of full extent sums instead of half sums
};

// JoinCharacterParts. Each pass walks the list in order and sees the kinds as
// they stand; a spatial index of the partners keeps it from comparing every
// part with every character. onJoined(record) runs after a first-pass join
// (the colour remover's colour-share test); it may change the kind.
template <class Record>
void JoinCharacterParts(ComponentList<Record>& list, float dominantSizeMm, int dpi, bool linesHorizontal,
                        const JoinRule& rule = {});
template <class Record, class OnJoined>
void JoinCharacterParts(ComponentList<Record>& list, float dominantSizeMm, int dpi, bool linesHorizontal,
                        const JoinRule& rule, OnJoined onJoined);

// ---------------------------------------------------------------------------
// Keeping the characters

// KeepCharacterPixels: every pixel of the plane that is not a point of a
// record of the character kind becomes white (255 in every byte, row padding
// included). bitsPerPixel is 24 or 8; a null plane is left alone.
template <class Record>
void KeepCharacterPixels(const ComponentList<Record>& list, uint8_t* plane, int width, int height,
                         int bitsPerPixel, int32_t characterKind = 1);

// EraseNonCharacterPixels: every pixel of a component that is not a point of a
// record of the character kind becomes white in the plane (1 or 3 bytes);
// pixels that belong to no component keep their values. The components are
// the dark pixels (value <= threshold) of `labelled`, the 8-bit plane they were
// labelled on, which may be the plane itself.
template <class Record>
void EraseNonCharacterPixels(const ComponentList<Record>& list, const uint8_t* labelled, int threshold,
                             uint8_t* plane, int width, int height, int bitsPerPixel,
                             int32_t characterKind = 1);

// ---------------------------------------------------------------------------
// Settings of one user of the machinery, and the state most users hold.

struct ComponentParams {
  int threshold = 160;  // dark: value <= threshold
  int dpi = 300;
  CharacterSizeWindow window;
  TextKindCodes textKinds;
  StrictKindCodes strictKinds;
  float thinFactor = kThinFactor;
  int typeSizeFirst = 0;  // first TypeSizeTable entry that is binned
  JoinRule join;
};

template <class Record>
struct ComponentAnalysis {
  TypeSizeHistogram histogram{};
  CharacterSizeWindow window;
  float dominantSizeMm = 0.0f;
  ComponentList<Record> components;
  bool linesHorizontal = true;
};

// The page an analyser works on, taken over from its request: the borrowed
// colour and grey planes, threshold, size, bit depth, DPI and image name.
// Plane is uint8_t for an analyser that rewrites the planes, const uint8_t for
// one that only reads them.
template <class Plane>
struct ComponentPage {
  Plane* m_pColor = nullptr;  // borrowed
  Plane* m_pGray = nullptr;   // borrowed
  int m_nThreshold = 160;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nBitCount = 8;
  int m_nDpi = 300;
  std::string m_strName;

  // Takes the page over; false, taking nothing, on a null grey plane or a
  // size that is not positive.
  bool TakePage(Plane* gray, Plane* colour, int width, int height, int bitCount, int threshold, int dpi,
                const std::string& name) {
    if (!gray || width <= 0 || height <= 0) return false;
    m_pGray = gray;
    m_pColor = colour;
    m_nWidth = width;
    m_nHeight = height;
    m_nBitCount = bitCount;
    m_nThreshold = threshold;
    m_nDpi = dpi;
    m_strName = name;
    return true;
  }
};

// The text chain on a grey plane (LabelComponents, the window,
// MeasureComponentBoxes, MeasureStrokeGaps, ClassifyTextComponents and, unless
// classifyOnly, EstimateTypeSize, DetectTextLineDirection, JoinCharacterParts).
template <class Record>
void RunTextComponentChain(ComponentAnalysis<Record>& analysis, const uint8_t* grey, ptrdiff_t stride,
                           int width, int height, const ComponentParams& params, bool classifyOnly = false);

}  // namespace velodoc

#include "analysis/Components.inl"
