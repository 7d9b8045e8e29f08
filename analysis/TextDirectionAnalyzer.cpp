/*
 * Finds the quarter turn that sets a page upright by counting, in each of four orientations, the
 * curved strokes that fall to the lower left inside its characters. DecideTextDirection picks the
 * dark threshold, ScoreQuarterTurns analyses the page and its turned copies, and
 * GuardedTextTurnAngle accepts the best score only if it stands out. Within one analysis, Run
 * labels and classifies components, thins the characters to skeletons in a shared mask, cuts them
 * at junctions and traces what remains. Each of these steps uses the kinds or mask values left by
 * the one before, so their order is fixed. Rows are stored bottom-up: a smaller y is lower on the
 * displayed page.
 */
#include "analysis/TextDirectionAnalyzer.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

#include "analysis/ComponentUsers.h"
#include "core/Units.h"
#include "imaging/PixelOps.h"
#include "imaging/Rotation.h"

namespace velodoc {

namespace {

// Neighbours of the thinning as bits of one code: bit 0 P2 (x, y - 1), bit 1
// P3 (x + 1, y - 1), bit 2 P4 (x + 1, y), bit 3 P5 (x + 1, y + 1), bit 4 P6
// (x, y + 1), bit 5 P7 (x - 1, y + 1), bit 6 P8 (x - 1, y), bit 7 P9
// (x - 1, y - 1).
constexpr int kP2 = 0, kP4 = 2, kP6 = 4, kP8 = 6;

constexpr bool Bit(int code, int i) {
  return ((code >> i) & 1) != 0;
}

// The deletion test of each sub-iteration for every neighbourhood: 2 to 6
// neighbours set, exactly one 0-to-1 transition around P2 .. P9, P2, and the
// sub-iteration's product zero.
struct ThinningTables {
  std::array<std::array<bool, 256>, 2> deletable{};
  constexpr ThinningTables() {
    for (int c = 0; c < 256; ++c) {
      int b = 0, a = 0;
      for (int i = 0; i < 8; ++i) {
        // b counts the set neighbours and a the 0-to-1 steps around the ring, with bit 7 followed
        // by bit 0. Code 7 (P2, P3, P4) gives b = 3 and a = 1 and may be deleted; code 5 (P2, P4)
        // gives a = 2, so the pixel joins two separate parts and stays.
        b += Bit(c, i);
        a += !Bit(c, i) && Bit(c, (i + 1) % 8);
      }
      const bool common = b >= 2 && b <= 6 && a == 1;
      // The two products of each Zhang-Suen sub-iteration are folded into one test: P2 P4 P6 and
      // P4 P6 P8 are both zero exactly when P4 and P6 are not both set together with P2 or P8. The
      // second sub-iteration mirrors this, so strokes are peeled from opposite sides in turn.
      deletable[0][c] = common && !(Bit(c, kP4) && Bit(c, kP6) && (Bit(c, kP2) || Bit(c, kP8)));
      deletable[1][c] = common && !(Bit(c, kP2) && Bit(c, kP8) && (Bit(c, kP4) || Bit(c, kP6)));
    }
  }
};
constexpr ThinningTables kThinning;

// Packs the eight neighbours into a table index. Each neighbour byte must be 0 or 1, since a
// larger value would spill into other bits, and p must lie off the outer rows and columns because
// all its neighbours are read unchecked.
inline int NeighbourCode(const uint8_t* p, ptrdiff_t s) {
  return p[-s] | p[-s + 1] << 1 | p[1] << 2 | p[s + 1] << 3 | p[s] << 4 | p[s - 1] << 5 | p[-1] << 6 |
         p[-s - 1] << 7;
}

// 2 mm in pixels: the shortest stroke that counts has more points than this.
int MinStrokePoints(int dpi) {
  return TwoMmInPixels(dpi);
}

}  // namespace

// ---------------------------------------------------------------------------
// Strokes on the mask

void ThinStrokePoints(const StrokeMask& mask, std::span<const ComponentPointB> points,
                      std::vector<int64_t>& live) {
  // Points on the page's outer rows and columns are never deleted; the others
  // are kept in a list that sheds the deleted ones, in their own order. Both
  // sub-iterations test every point before deleting any, so the order does not
  // change the result.
  live.clear();
  for (const ComponentPointB& p : points) {
    // NeighbourCode reads one pixel in every direction, so a point on the border would make it
    // read outside the mask or wrap into the next row.
    if (p.x >= 1 && p.y >= 1 && p.x <= mask.width - 2 && p.y <= mask.height - 2)
      live.push_back(static_cast<int64_t>(p.y) * mask.stride + p.x);
  }
  const ptrdiff_t s = mask.stride;
  uint8_t* const m = mask.data;
  std::vector<int64_t> collected;
  // A round is one pass of both sub-iterations; thinning is complete when neither of them deletes
  // anything.
  for (;;) {
    size_t deleted = 0;
    for (int sub = 0; sub < 2; ++sub) {
      const auto& table = kThinning.deletable[sub];
      collected.clear();
      for (const int64_t off : live) {
        const uint8_t* p = m + off;
        if (*p == kStrokeSkeleton && table[NeighbourCode(p, s)]) collected.push_back(off);
      }
      for (const int64_t off : collected) m[off] = kStrokeNone;
      deleted += collected.size();
      // Dropping the deleted points shortens the later passes and leaves in the list just the
      // surviving skeleton points, which MarkStrokeJunctions then walks.
      if (!collected.empty()) std::erase_if(live, [m](int64_t off) { return m[off] == kStrokeNone; });
    }
    if (deleted == 0) break;
  }
}

// Cuts the skeleton where strokes meet by marking points with more than two skeleton pixels among
// their four side neighbours. A marked point no longer counts for the points after it, so the
// order of the list affects the result. The points must lie off the page border, as the list from
// ThinStrokePoints does.
int MarkStrokeJunctions(const StrokeMask& mask, std::span<const int64_t> live, int limit) {
  const ptrdiff_t s = mask.stride;
  uint8_t* const m = mask.data;
  int junctions = 0;
  for (const int64_t off : live) {
    uint8_t* p = m + off;
    if (*p == kStrokeNone) continue;
    const int ones = (p[-s] == kStrokeSkeleton) + (p[s] == kStrokeSkeleton) + (p[1] == kStrokeSkeleton) +
                     (p[-1] == kStrokeSkeleton);
    if (ones <= 2) continue;
    *p = kStrokeJunction;
    // Counting stops at limit + 1, which is enough for the caller to see that the limit was
    // passed; the remaining junctions are then left unmarked.
    if (++junctions > limit) break;
  }
  return junctions;
}

// A stroke may start at a skeleton pixel with exactly one side neighbour that is skeleton or
// already taken. Diagonal neighbours and junctions do not count, so a stroke cut off at a junction
// can start there.
bool IsStrokeStart(const StrokeMask& mask, int x, int y) {
  if (!mask.Inside(x, y) || mask.At(x, y) != kStrokeSkeleton) return false;
  int n = 0;
  const int nx[4] = {x, x, x + 1, x - 1}, ny[4] = {y - 1, y + 1, y, y};
  for (int i = 0; i < 4; ++i) {
    if (!mask.Inside(nx[i], ny[i])) continue;
    const uint8_t v = mask.At(nx[i], ny[i]);
    n += v == kStrokeSkeleton || v == kStrokeTaken;
  }
  return n == 1;
}

// Grows a stroke from (x, y) through skeleton pixels that lie down, left or down-left, and tests
// its length and slope. An empty trace means that no stroke starts here and the mask is unchanged.
// Otherwise the traced pixels stay kStrokeTaken even when the result is false, and the caller has
// to put them back.
bool TraceStroke(const StrokeMask& mask, int x, int y, int minAppended, std::vector<StrokePoint>& trace) {
  trace.clear();
  if (!IsStrokeStart(mask, x, y)) return false;
  mask.At(x, y) = kStrokeTaken;
  trace.push_back({x, y});
  // Down, left, down-left on the displayed page.
  constexpr int kDx[3] = {0, -1, -1}, kDy[3] = {-1, 0, -1};
  int64_t counts[3] = {0, 0, 0};
  // The trace is its own queue: points appended here are visited later by the same loop. The
  // current point is copied because push_back may move the storage.
  for (size_t i = 0; i < trace.size(); ++i) {
    const StrokePoint p = trace[i];
    for (int d = 0; d < 3; ++d) {
      const int qx = p.x + kDx[d], qy = p.y + kDy[d];
      if (!mask.Inside(qx, qy)) continue;
      uint8_t& v = mask.At(qx, qy);
      if (v != kStrokeSkeleton) continue;
      // Marking the pixel at once keeps it from being appended again through another neighbour.
      v = kStrokeTaken;
      trace.push_back({qx, qy});
      ++counts[d];
    }
  }
  const int64_t appended = static_cast<int64_t>(trace.size()) - 1;
  // A diagonal step counts both as down and as left. With 6 down, 2 left and 4 diagonal steps,
  // down is 10 and left is 6, a slope of about 1.67.
  const int64_t down = counts[2] + counts[0];
  const int64_t left = counts[2] + counts[1];
  if (appended <= minAppended || left == 0 || down == 0) return false;
  // The lower bound is tested in floating point, the upper one by integer division: 59 down to 10
  // left gives 5 and passes, 60 to 10 gives 6 and fails. The zero tests above keep the divisor
  // valid.
  return static_cast<float>(down) / static_cast<float>(left) >= 0.2f && down / left <= 5;
}

// Tells a bent falling stroke from a straight bar: the trace has to change often between left and
// down steps, finish at a free end and lie mostly on or under its chord. It reads the mask as
// TraceStroke left it, so it must run before the trace is put back.
bool IsCurvedStroke(const StrokeMask& mask, std::span<const StrokePoint> trace) {
  const size_t n = trace.size();
  if (n < 3) return false;

  // Zigzag: the runs of left and down steps, the first step opening one.
  enum { kNone, kLeft, kDown };
  int64_t runs = 1;
  int last = kNone;
  for (size_t i = 1; i < n; ++i) {
    // A diagonal step counts as left, since x is tested first. Consecutive points of the trace
    // need not touch; a pair that goes neither left nor down is passed over without ending the
    // run.
    const int step = trace[i].x < trace[i - 1].x ? kLeft : (trace[i].y < trace[i - 1].y ? kDown : kNone);
    if (step == kNone) continue;
    if (step != last) ++runs;
    last = step;
  }
  // Runs may average at most four points. A straight bar of 12 points has 2 runs, the initial one
  // and the one its first step opens, and 8 < 12 rejects it.
  if (4 * runs < static_cast<int64_t>(n)) return false;

  // The last point ends the stroke: one non-zero neighbour of eight.
  const StrokePoint first = trace.front(), end = trace.back();
  const uint8_t v = mask.At(end.x, end.y);
  if (v != kStrokeSkeleton && v != kStrokeTaken) return false;
  int neighbours = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if ((dx != 0 || dy != 0) && mask.Inside(end.x + dx, end.y + dy))
        neighbours += mask.At(end.x + dx, end.y + dy) != kStrokeNone;
    }
  }
  // Junctions count as neighbours here, so a stroke that ends against one fails unless that is its
  // only contact. Equal x values would make the chord vertical and its slope a division by zero.
  if (neighbours != 1 || first.x == end.x) return false;

  // The chord from the first to the last point, in single precision.
  const float k = static_cast<float>(end.y - first.y) / static_cast<float>(end.x - first.x);
  const float t = static_cast<float>(first.y) - k * static_cast<float>(first.x);
  int64_t above = 0, below = 0;
  for (size_t i = 1; i + 1 < n; ++i) {
    // The small offset puts points lying on the chord on the below side despite rounding.
    const float onChord = k * static_cast<float>(trace[i].x) + t + 0.00001f;
    if (onChord < static_cast<float>(trace[i].y))
      ++above;
    else
      ++below;
  }
  // The ends are not counted. With 2 points above, at least 11 must be below; with none above, one
  // is enough.
  return static_cast<float>(below) > 5.0f * static_cast<float>(above);
}

// ---------------------------------------------------------------------------
// The analyser

void CTextDirectionAnalyzer::ThickenStrokes(uint8_t* plane, int width, int height) {
  if (!plane || width <= 0 || height <= 0) return;
  // The matrix wraps the caller's plane without copying, so the erosion works in place. An empty
  // kernel means 3 x 3, and taking the minimum there widens dark strokes by one pixel on each
  // side.
  cv::Mat m(height, width, CV_8UC1, plane, static_cast<size_t>(GrayRowStride(width)));
  // Outside the page nothing counts: erosion's default border is the largest
  // value.
  cv::erode(m, m, cv::Mat());
}

void CTextDirectionAnalyzer::Analyze(const TextDirectionAnalyzerRequest& request) {
  if (!request.page.Usable()) return;
  m_pGray = request.page.gray;
  m_nWidth = request.page.width;
  m_nHeight = request.page.height;
  m_nThreshold = request.threshold;
  m_bSensitive = request.sensitive;
  m_nDpi = request.page.dpi;
  m_strName = request.page.imageName;
  if (!m_bSensitive) {
    Run(m_pGray);
    return;
  }
  // The thickening works on a copy because the page is borrowed and its gaps are still measured on
  // m_pGray. Whole padded rows are copied, which relies on the buffer having the same row stride.
  // Two passes widen the strokes by two pixels on each side.
  const size_t bytes = static_cast<size_t>(GrayRowStride(m_nWidth)) * static_cast<size_t>(m_nHeight);
  m_thickened = ImageBuffer(m_nWidth, m_nHeight, 8);
  std::copy(m_pGray, m_pGray + bytes, m_thickened.Data());
  ThickenStrokes(m_thickened.Data(), m_nWidth, m_nHeight);
  ThickenStrokes(m_thickened.Data(), m_nWidth, m_nHeight);
  Run(m_thickened.Data());
}

void CTextDirectionAnalyzer::Run(const uint8_t* labelPlane) {
  const ptrdiff_t stride = GrayRowStride(m_nWidth);
  // A fresh mask for every orientation: width and height change places on a quarter turn, and
  // marks of the previous run would be taken for strokes.
  m_strokeMask.assign(static_cast<size_t>(stride) * static_cast<size_t>(m_nHeight), kStrokeNone);
  m_nScore = 0;

  const ComponentParams params = TextDirectionAnalyzerParams(m_nDpi, m_nThreshold);
  auto& list = m_analysis.components;
  // Only characters need their points, and a component beyond the window is
  // never one.
  list.KeepPointsUpTo(params.window.max);
  LabelComponents(list, m_nWidth, m_nHeight, DarkAtMost{labelPlane, stride, m_nThreshold});
  m_analysis.window = params.window;
  MeasureComponentBoxes(list);
  // The gaps on the page itself, never on the thickened copy; a component
  // beyond the window is large whatever its gaps.
  for (ComponentRecordB& r : list) {
    if (std::max(r.Width(), r.Height()) > m_analysis.window.max) continue;
    SetStrokeGapRatios(MeasureStrokeGapSums(m_pGray, stride, m_nThreshold, r.left, r.top, r.right, r.bottom),
                       r.Width(), r.Height(), r.gapRatioMax, r.gapRatioMin);
  }
  // Needs the window and the gap ratios set above. The type size and the line direction are then
  // estimated from the characters it finds, and the joining of parts uses both.
  ClassifyCharacters();
  EstimateTypeSize(list, m_analysis.window, m_nDpi, m_analysis.histogram, m_analysis.dominantSizeMm,
                   params.typeSizeFirst, kTextDirCharacter);
  m_analysis.linesHorizontal = DetectTextLineDirection(list, m_nWidth, m_nHeight, m_analysis.dominantSizeMm,
                                                       m_nDpi, kTextDirCharacter);
  JoinCharacterParts(list, m_analysis.dominantSizeMm, m_nDpi, m_analysis.linesHorizontal, params.join);
  // Classification came before the joining, so the shape is tested again on the components as they
  // are now, before any of them is thinned.
  CheckCharacterShapes();
  ThinCharacters();
  CountFallingStrokes();
}

namespace {

// At most four times as wide as high and the other way round, and at least a
// tenth of the box dark.
bool HasCharacterShape(const ComponentRecordB& r) {
  const int w = r.Width(), h = r.Height();
  // A box of 40 x 10 is just narrow enough and needs at least 40 dark points.
  return static_cast<float>(w) / static_cast<float>(h) <= 4.0f &&
         static_cast<float>(h) <= 4.0f * static_cast<float>(w) &&
         r.PointCount() * 10 >= static_cast<int64_t>(w) * h;
}

}  // namespace

void CTextDirectionAnalyzer::ClassifyCharacters() {
  constexpr float kThin = 0.15f;
  const CharacterSizeWindow window = m_analysis.window;
  for (ComponentRecordB& r : m_analysis.components) {
    if (r.kind != 0) continue;
    const int s = std::max(r.Width(), r.Height());
    // Size is tested before the gaps because Run measures no gap ratios for components beyond the
    // window. Sides equal to either limit still lie inside it.
    if (s > window.max) {
      r.kind = kTextDirLarge;
    } else if (s < window.min) {
      r.kind = kTextDirSmall;
    } else if (r.gapRatioMax > kCharacterGapLimit) {
      r.kind = HasCharacterShape(r) && IsThinComponent(r, kThin) ? kTextDirCharacter : kTextDirSmall;
    } else {
      r.kind = kTextDirGapless;
    }
  }
}

void CTextDirectionAnalyzer::CheckCharacterShapes() {
  const int minSide = m_analysis.window.min;
  for (ComponentRecordB& r : m_analysis.components) {
    if (r.kind != kTextDirCharacter || HasCharacterShape(r)) continue;
    r.kind = std::max(r.Width(), r.Height()) >= minSide ? kTextDirGapless : kTextDirSmall;
  }
}

void CTextDirectionAnalyzer::ThinCharacters() {
  // Every character is thinned to completion and cut at its junctions before
  // the next; characters never touch, so each sees only its own pixels.
  constexpr int kMaxJunctions = 30;
  const StrokeMask mask = Mask();
  for (const ComponentRecordB& r : m_analysis.components) {
    if (r.kind != kTextDirCharacter) continue;
    for (const ComponentPointB& p : r.points) mask.At(p.x, p.y) = kStrokeSkeleton;
  }
  for (ComponentRecordB& r : m_analysis.components) {
    if (r.kind != kTextDirCharacter) continue;
    ThinStrokePoints(mask, r.points, m_live);
    // More than 30 junctions mean a tangle rather than a written character. Its pixels are wiped
    // and its kind changed, so that CountFallingStrokes passes it over.
    if (MarkStrokeJunctions(mask, m_live, kMaxJunctions) > kMaxJunctions) {
      r.kind = kTextDirTangled;
      for (const ComponentPointB& p : r.points) mask.At(p.x, p.y) = kStrokeNone;
    }
  }
}

void CTextDirectionAnalyzer::CountFallingStrokes() {
  const int minAppended = MinStrokePoints(m_nDpi);
  const StrokeMask mask = Mask();
  for (const ComponentRecordB& r : m_analysis.components) {
    if (r.kind != kTextDirCharacter) continue;
    // The box's last row and last column are not tried.
    const int yLow = std::max(r.top, 1), yHigh = std::min(r.bottom - 1, m_nHeight - 2);
    const int xLow = std::max(r.left, 1), xHigh = std::min(r.right - 1, m_nWidth - 2);
    // Strokes run towards smaller y, so scanning from the highest y down meets their upper ends
    // first.
    for (int y = yHigh; y >= yLow; --y) {
      const uint8_t* row = m_strokeMask.data() + static_cast<ptrdiff_t>(y) * mask.stride;
      for (int x = xLow; x <= xHigh; ++x) {
        if (row[x] != kStrokeSkeleton) continue;
        const bool accepted = TraceStroke(mask, x, y, minAppended, m_trace);
        if (m_trace.empty()) continue;
        if (accepted && IsCurvedStroke(mask, m_trace)) {
          // An accepted stroke stays kStrokeTaken, so none of its pixels can be counted in a
          // second stroke.
          ++m_nScore;
        } else {
          // TraceStroke takes only skeleton pixels, so writing that value back restores the mask
          // exactly and leaves them free for a trace from another start.
          for (const StrokePoint& p : m_trace) mask.At(p.x, p.y) = kStrokeSkeleton;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The four orientations

ImageBuffer RotateQuarterTurnsGray(int32_t angle, const uint8_t* src, int32_t width, int32_t height,
                                   int32_t bitDepth) {
  ImageBuffer turned;
  TurnQuarter(src, width, height, bitDepth, angle, turned);
  return turned;
}

ImageBuffer RotatePageQuarterTurn(int32_t angle, const ImageBuffer& page) {
  if (page.Empty()) return {};
  ImageBuffer turned = RotateQuarterTurnsGray(angle, page.Data(), page.width, page.height, page.bitCount);
  turned.xDpi = page.xDpi;
  turned.yDpi = page.yDpi;
  return turned;
}

TextDirectionScores ScoreQuarterTurns(CTextDirectionAnalyzer& analyzer,
                                      const TextDirectionAnalyzerRequest& request) {
  TextDirectionScores scores{};
  if (!request.page.Usable()) return scores;
  analyzer.Analyze(request);
  scores[0] = analyzer.Score();
  for (size_t i = 1; i < kTextTurnAngles.size(); ++i) {
    const PageView& page = request.page;
    // The request only borrows the turned plane, so this buffer has to outlive the Analyze call
    // below. The colour plane is dropped because it would no longer match the turned grey one.
    ImageBuffer turned = RotateQuarterTurnsGray(kTextTurnAngles[i], page.gray, page.width, page.height, 8);
    TextDirectionAnalyzerRequest r = request;
    r.page.gray = turned.Data();
    r.page.color = nullptr;
    r.page.bitDepth = 8;
    r.page.width = turned.width;
    r.page.height = turned.height;
    analyzer.Analyze(r);
    scores[i] = analyzer.Score();
  }
  return scores;
}

int32_t TextTurnAngle(const TextDirectionScores& scores) {
  size_t best = 0;
  for (size_t i = 1; i < scores.size(); ++i) {
    // The strict comparison lets the lowest index win a tie, so a page without any score gets the
    // first angle.
    if (scores[i] > scores[best]) best = i;
  }
  return kTextTurnAngles[best];
}

int32_t GuardedTextTurnAngle(const TextDirectionScores& scores) {
  const int32_t angle = TextTurnAngle(scores);
  // Recovers the index from the angle, which requires entry i of kTextTurnAngles to be -90 * i:
  // -180 gives 2.
  const size_t best = static_cast<size_t>(-angle / 90);
  const int32_t top = scores[best];
  if (top < kTextTurnMinScore) return 0;
  // Another orientation with the same score makes the choice ambiguous, so the page is left
  // unturned.
  for (size_t i = 0; i < scores.size(); ++i) {
    if (i != best && scores[i] >= top) return 0;
  }
  const int32_t opposite = scores[(best + 2) % scores.size()];
  // The best score must be at least 3.5 times that of the upside-down orientation, kept in
  // integers: against 10, a score of 35 passes (70 < 70 is false) and 34 does not (68 < 70).
  if (2 * static_cast<int64_t>(top) < 7 * static_cast<int64_t>(opposite)) return 0;
  return angle;
}

int32_t ClockwiseDegrees(int32_t angle) {
  // The remainder keeps the sign of the angle, so a full turn is added before the second one: -90
  // becomes 270, 450 becomes 90 and -360 becomes 0.
  return ((angle % 360) + 360) % 360;
}

TextDirectionDecision DecideTextDirection(const PageView& page,
                                          const ProcessSettings::Rotatetextdirect& settings,
                                          const RequestSeen<TextDirectionAnalyzerRequest>& seen) {
  TextDirectionDecision d;
  if (!page.Usable()) return d;
  // A non-zero type takes the threshold from the settings; otherwise it is computed by Otsu's
  // method from the colour plane if there is one, else from the grey plane. It is found once, on
  // the unturned page, and serves all four orientations.
  if (settings.threholdtype != 0) {
    d.threshold = settings.threhold;
  } else if (page.HasColour()) {
    d.threshold = OtsuThreshold(page.color, page.width, page.height);
  } else {
    d.threshold = OtsuThresholdGray(page.gray, page.width, page.height);
  }
  TextDirectionAnalyzerRequest r;
  r.page = page;
  r.threshold = d.threshold;
  r.sensitive = settings.senseimprove != 0;
  ShowRequest(seen, r);
  CTextDirectionAnalyzer analyzer;
  d.scores = ScoreQuarterTurns(analyzer, r);
  d.angle = GuardedTextTurnAngle(d.scores);
  return d;
}

}  // namespace velodoc
