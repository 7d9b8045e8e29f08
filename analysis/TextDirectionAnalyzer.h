#pragma once
// Which way up a page of Chinese text lies. One orientation of a page gets a
// score: the number of character strokes that fall from upper right to lower
// left (as the page is displayed) and bow to the lower right of their chord,
// the shape of the left-falling stroke of Chinese characters. The upright
// turn scores the page as it lies and turned by -90, -180 and -270 degrees
// and takes the orientation with the highest score; the score means nothing
// on pages without Chinese characters.
//
// The analyser finds the character components with the shared component
// machinery (16-bit points, its own classification), thins them to one-pixel
// skeletons (Zhang-Suen), cuts the skeletons at junctions, and traces and
// tests strokes from their end points.
//
// Coordinates are (column, buffer row); rows are stored bottom-up, so y - 1
// is one row lower on the displayed page.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/Components.h"
#include "core/Image.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"
#include "core/RequestSeen.h"

namespace velodoc {

// One orientation to score. page.gray is the page (or a turned copy) in grey
// and is only read; page.color and page.bitDepth are not used.
struct TextDirectionAnalyzerRequest {
  PageView page;
  int32_t threshold = 200;  // a grey value at or below it is dark
  bool sensitive = false;   // thicken dark strokes before labelling
};

// Kind codes of the analyser's components.
enum TextDirectionKind : int32_t {
  kTextDirCharacter = 1,
  kTextDirSmall = 3,    // below the size window, or failing the shape tests
  kTextDirGapless = 4,  // inside the window without inner gaps
  kTextDirTangled = 5,  // a skeleton with more than 30 junctions: dropped
  kTextDirLarge = 6,    // above the size window
};

// Values of the stroke mask.
inline constexpr uint8_t kStrokeNone = 0;
inline constexpr uint8_t kStrokeSkeleton = 1;  // free skeleton pixel
inline constexpr uint8_t kStrokeTaken = 2;     // taken by the current or an accepted stroke
inline constexpr uint8_t kStrokeJunction = 3;

// The stroke mask: one byte a pixel, rows of `stride` bytes.
struct StrokeMask {
  uint8_t* data = nullptr;
  ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t& At(int x, int y) const { return data[y * stride + x]; }
};

struct StrokePoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Zhang-Suen thinning of one character's points on the mask (1 skeleton, 0
// background), repeated until a full cycle deletes nothing. Only points with
// 1 <= x <= width - 2 and 1 <= y <= height - 2 are deleted. `live` is
// scratch; afterwards it holds the mask offsets of the points that remain and
// may still be deleted, in the order of `points`.
void ThinStrokePoints(const StrokeMask& mask, std::span<const ComponentPointB> points,
                      std::vector<int64_t>& live);

// Marks the junctions among the offsets left by ThinStrokePoints, in their
// order: a pixel with more than two of its four neighbours at 1 becomes 3.
// Returns the number marked, stopping at `limit` + 1.
int MarkStrokeJunctions(const StrokeMask& mask, std::span<const int64_t> live, int limit);

// A stroke start: value 1 and exactly one of the four neighbours at 1 or 2.
bool IsStrokeStart(const StrokeMask& mask, int x, int y);

// Traces a stroke from (x, y): nothing (an empty trace) unless (x, y) is a
// stroke start; otherwise every pixel of value 1 reached breadth first by the
// steps down, left and down-left (in this order) is marked 2 and appended to
// `trace`, the start first. True when the stroke is accepted: more than
// `minAppended` points besides the start, and the down and left counts (each
// with the diagonal steps) both non-zero with a ratio of 0.2 to 5. The caller
// sets the trace back to 1 when it rejects the stroke.
bool TraceStroke(const StrokeMask& mask, int x, int y, int minAppended, std::vector<StrokePoint>& trace);

// The curve test of a trace: few enough direction runs for its length, its
// last point a stroke end with a column other than the start's, and more than
// five times as many inner points on or below the chord as above it.
bool IsCurvedStroke(const StrokeMask& mask, std::span<const StrokePoint> trace);

class CTextDirectionAnalyzer {
 public:
  CTextDirectionAnalyzer() = default;
  CTextDirectionAnalyzer(const CTextDirectionAnalyzer&) = delete;
  CTextDirectionAnalyzer& operator=(const CTextDirectionAnalyzer&) = delete;

  // Scores the request's page. Returns at once, keeping the last score, when
  // the grey plane is null or a side is below 1 or above 32767.
  void Analyze(const TextDirectionAnalyzerRequest& request);

  // The number of strokes found by the last call.
  int32_t Score() const { return m_nScore; }

  const ComponentList<ComponentRecordB>& Components() const { return m_analysis.components; }
  float DominantTypeSize() const { return m_analysis.dominantSizeMm; }
  bool LinesHorizontal() const { return m_analysis.linesHorizontal; }
  const TypeSizeHistogram& TypeSizes() const { return m_analysis.histogram; }
  // The stroke mask of the last call (grey row stride).
  StrokeMask Mask() { return {m_strokeMask.data(), GrayRowStride(m_nWidth), m_nWidth, m_nHeight}; }

  // One thickening pass over an 8-bit plane in place: every pixel becomes the
  // minimum of itself and its eight neighbours inside the page.
  static void ThickenStrokes(uint8_t* plane, int width, int height);

 private:
  void Run(const uint8_t* labelPlane);
  void ClassifyCharacters();
  void CheckCharacterShapes();
  void ThinCharacters();
  void CountFallingStrokes();

  ComponentAnalysis<ComponentRecordB> m_analysis;  // histogram, window, type size, list, line flag
  const uint8_t* m_pGray = nullptr;                // borrowed
  std::vector<uint8_t> m_strokeMask;
  ImageBuffer m_thickened;  // kept between calls
  int32_t m_nThreshold = 200;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
  bool m_bSensitive = false;
  int32_t m_nDpi = kDefaultDpi;
  std::string m_strName;
  int32_t m_nScore = 0;
  std::vector<int64_t> m_live;  // scratch of the thinning
  std::vector<StrokePoint> m_trace;
};

// The quarter turns of the upright rotation, by whole pixels: every pixel
// lands exactly once and nothing is filled. `angle` is -90, -180 or -270
// degrees (counter-clockwise as displayed); a quarter turn swaps width and
// height. RotateQuarterTurnsGray turns a buffer (8 or 24 bits, rows as the
// planes have them) into a copy for the analysis; RotatePageQuarterTurn turns
// the page itself, keeping its depth and resolution, for the step to make it
// the result. An empty buffer for a page or an angle they cannot turn.
ImageBuffer RotateQuarterTurnsGray(int32_t angle, const uint8_t* src, int32_t width, int32_t height,
                                   int32_t bitDepth);
ImageBuffer RotatePageQuarterTurn(int32_t angle, const ImageBuffer& page);

// The four orientations in the order they are scored: as the page lies and
// turned by -90, -180 and -270 degrees (negative: counter-clockwise as
// displayed).
inline constexpr std::array<int32_t, 4> kTextTurnAngles = {0, -90, -180, -270};
using TextDirectionScores = std::array<int32_t, 4>;

// Scores the request's page as it lies and turned by each quarter; the turned
// copies are exact turns of the grey page by whole pixels, each thickened
// afresh when request.sensitive is set (thickening is cheaper than turning a
// thickened copy). An unusable page gives four zeros.
TextDirectionScores ScoreQuarterTurns(CTextDirectionAnalyzer& analyzer,
                                      const TextDirectionAnalyzerRequest& request);

// The turn that brings the page upright: 0, -90, -180 or -270, the first
// orientation with the highest score (ties keep the earlier angle, so equal
// scores leave the page as it is).
int32_t TextTurnAngle(const TextDirectionScores& scores);

// The turn the upright rotation makes: TextTurnAngle's, but only when its
// orientation wins clearly, else 0 (the page is left as it lies). A page in
// another script, or with few characters, scores high now in one orientation
// and now in another, and a page turned away from upright is worse than one
// left alone. A clear win: at least kTextTurnMinScore strokes, more than
// every other orientation, and at least 3.5 times the opposite one.
inline constexpr int32_t kTextTurnMinScore = 9;
int32_t GuardedTextTurnAngle(const TextDirectionScores& scores);

// An angle of kTextTurnAngles in degrees clockwise as displayed: -90 is 270,
// -270 is 90.
int32_t ClockwiseDegrees(int32_t angle);

// The upright turn of one page with the settings of its group
// (rotatetextdirect.threholdtype, .threhold, .senseimprove): the dark
// threshold (the fixed one, or with type 0 the page's Otsu threshold: of the
// colour plane when the page is worked on in colour, else of the grey plane),
// the four scores and the turn they choose, guarded.
struct TextDirectionDecision {
  int32_t threshold = 0;
  TextDirectionScores scores{};
  int32_t angle = 0;  // one of kTextTurnAngles: GuardedTextTurnAngle(scores)
};

// `page` gives the grey plane that is scored (for a colour page its grey
// copy), the colour plane of a page worked on in colour (or null), the size,
// DPI and image name. An unusable page is not turned. `seen` is shown the
// request of the page as it lies.
TextDirectionDecision DecideTextDirection(const PageView& page,
                                          const ProcessSettings::Rotatetextdirect& settings,
                                          const RequestSeen<TextDirectionAnalyzerRequest>& seen = {});

}  // namespace velodoc
