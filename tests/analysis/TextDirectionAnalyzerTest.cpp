// The text direction score: stroke tracing and the curve test on small
// hand-drawn skeletons, thinning and junctions, the analyser's own rules, and
// the choice among the four quarter turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "analysis/TextDirectionAnalyzer.h"
#include "imaging/Rotation.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::CharacterPage;
using test::FillRect;
using test::WhitePage;

// A small stroke mask of its own.
struct Skeleton {
  std::vector<uint8_t> bytes;
  StrokeMask mask;

  Skeleton(int width, int height) : bytes(static_cast<size_t>(width) * height, 0) {
    mask = StrokeMask{bytes.data(), width, width, height};
  }

  // A one-pixel path from (x, y): D a step down (y - 1), L left (x - 1), G
  // down-left, as the displayed page has them.
  void Path(int x, int y, const std::string& steps) {
    mask.At(x, y) = kStrokeSkeleton;
    for (char c : steps) {
      if (c != 'L') --y;
      if (c != 'D') --x;
      mask.At(x, y) = kStrokeSkeleton;
    }
  }
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---------------------------------------------------------------------------
// Tracing

TEST(TextDirectionStrokes, TraceAcceptsFallingStrokesOnly) {
  struct Case {
    const char* what;
    std::string steps;
    int minAppended;
    bool accepted;
  };
  const Case cases[] = {
      {"horizontal: no down step", Repeat("L", 30), 5, false},
      {"vertical: no left step", Repeat("D", 30), 5, false},
      {"down five times left", Repeat("DDDDG", 4), 5, true},
      {"down six times left", Repeat("DDDDDG", 4), 5, false},
      {"down a fifth of left", Repeat("LLLLG", 4), 5, true},
      {"down a sixth of left", Repeat("LLLLLG", 4), 5, false},
      {"23 appended points at 300 DPI", Repeat("DG", 11) + "D", 23, false},
      {"24 appended points at 300 DPI", Repeat("DG", 12), 23, true},
  };
  for (const Case& c : cases) {
    Skeleton s(80, 80);
    s.Path(60, 70, c.steps);
    std::vector<StrokePoint> trace;
    EXPECT_EQ(TraceStroke(s.mask, 60, 70, c.minAppended, trace), c.accepted) << c.what;
    // The whole path is taken, the start first.
    ASSERT_EQ(trace.size(), c.steps.size() + 1) << c.what;
    EXPECT_EQ(trace.front().x, 60);
    EXPECT_EQ(trace.front().y, 70);
    for (const StrokePoint& p : trace) EXPECT_EQ(s.mask.At(p.x, p.y), kStrokeTaken) << c.what;
  }
}

TEST(TextDirectionStrokes, NoTraceStartsOnA45DegreeLineOrAtAJunction) {
  Skeleton s(40, 40);
  s.Path(30, 30, Repeat("G", 20));
  std::vector<StrokePoint> trace;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      EXPECT_FALSE(TraceStroke(s.mask, x, y, 0, trace));
      EXPECT_TRUE(trace.empty());
    }
  }
  // A stroke start needs exactly one four-neighbour at 1 or 2: a middle point
  // of a vertical line has two, a point next to a taken one counts it.
  Skeleton v(10, 10);
  v.Path(5, 8, "DDDD");
  EXPECT_FALSE(IsStrokeStart(v.mask, 5, 6));
  EXPECT_TRUE(IsStrokeStart(v.mask, 5, 8));
  v.mask.At(5, 7) = kStrokeTaken;
  EXPECT_FALSE(IsStrokeStart(v.mask, 5, 6));
  v.mask.At(5, 5) = kStrokeJunction;
  EXPECT_TRUE(IsStrokeStart(v.mask, 5, 6));
}

// ---------------------------------------------------------------------------
// The curve test

TEST(TextDirectionStrokes, CurveTest) {
  struct Case {
    const char* what;
    std::string steps;
    bool curved;
  };
  const Case cases[] = {
      {"two rows a column, nothing above the chord", Repeat("DG", 12), true},
      {"one inner point above, six on or below", "DGGGGLDG", true},
      {"one inner point above, five on or below", "DGGGLDG", false},
      {"down then left, 12 points", "DDDDDDLLLLL", true},
      {"down then left, 13 points: too few runs", "DDDDDDLLLLLL", false},
      {"two points: no inner point", "D", false},
  };
  for (const Case& c : cases) {
    Skeleton s(40, 40);
    s.Path(30, 30, c.steps);
    std::vector<StrokePoint> trace;
    TraceStroke(s.mask, 30, 30, 0, trace);
    ASSERT_EQ(trace.size(), c.steps.size() + 1) << c.what;
    EXPECT_EQ(IsCurvedStroke(s.mask, trace), c.curved) << c.what;
  }
  // The last point must end the stroke: a second neighbour of any value
  // (here a junction above-left of it) fails the test.
  Skeleton s(40, 40);
  s.Path(30, 30, Repeat("DG", 12));
  s.mask.At(30 - 12 - 1, 30 - 24 + 1) = kStrokeJunction;
  std::vector<StrokePoint> trace;
  TraceStroke(s.mask, 30, 30, 0, trace);
  EXPECT_FALSE(IsCurvedStroke(s.mask, trace));
}

// ---------------------------------------------------------------------------
// Thinning and junctions

TEST(TextDirectionStrokes, ThinningLeavesOnePixelLinesAndJunctionsCutThem) {
  // A plus of 5-pixel-wide bars thins to a one-pixel cross.
  const int n = 41;
  Skeleton s(n, n);
  std::vector<ComponentPointB> points;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const bool bar = (y >= 18 && y <= 22 && x >= 4 && x <= 36) || (x >= 18 && x <= 22 && y >= 4 && y <= 36);
      if (!bar) continue;
      s.mask.At(x, y) = kStrokeSkeleton;
      points.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
    }
  }
  std::vector<int64_t> live;
  ThinStrokePoints(s.mask, points, live);
  // Every remaining pixel has at most two four-neighbours, except at the
  // crossing, and each arm is one pixel wide.
  int left = 0, crossings = 0;
  for (int y = 1; y < n - 1; ++y) {
    for (int x = 1; x < n - 1; ++x) {
      if (s.mask.At(x, y) != kStrokeSkeleton) continue;
      ++left;
      const int four = s.mask.At(x - 1, y) + s.mask.At(x + 1, y) + s.mask.At(x, y - 1) + s.mask.At(x, y + 1);
      crossings += four > 2;
    }
  }
  for (int x = 8; x <= 14; ++x) {
    int column = 0;
    for (int y = 0; y < n; ++y) column += s.mask.At(x, y);
    EXPECT_EQ(column, 1) << x;
  }
  EXPECT_EQ(crossings, 1);
  EXPECT_EQ(live.size(), static_cast<size_t>(left));
  EXPECT_EQ(MarkStrokeJunctions(s.mask, live, 30), 1);
  EXPECT_EQ(s.mask.At(20, 20), kStrokeJunction);

  // A T, a corner and the limit.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> pixels;
    int junctions;
  };
  const Case cases[] = {
      {"T", {{4, 5}, {5, 5}, {6, 5}, {5, 4}}, 1},
      {"corner", {{4, 5}, {5, 5}, {5, 4}}, 0},
  };
  for (const Case& c : cases) {
    Skeleton t(10, 10);
    std::vector<int64_t> offsets;
    for (auto [x, y] : c.pixels) {
      t.mask.At(x, y) = kStrokeSkeleton;
      offsets.push_back(static_cast<int64_t>(y) * 10 + x);
    }
    EXPECT_EQ(MarkStrokeJunctions(t.mask, offsets, 30), c.junctions) << c.what;
  }
}

// A lattice of one-pixel lines, `lines` each way, 10 pixels apart: its
// crossings and the T-joints of its frame are junctions (lines^2 - 4).
ImageBuffer LatticePage(int lines) {
  ImageBuffer page = WhitePage(120, 120);
  const int side = 10 * (lines - 1) + 1;
  for (int i = 0; i < lines; ++i) {
    FillRect(page, 20, 20 + 10 * i, side, 1, 0);
    FillRect(page, 20 + 10 * i, 20, 1, side, 0);
  }
  return page;
}

TEST(TextDirectionAnalyzer, CharacterWithMoreThan30JunctionsIsDropped) {
  for (const auto& [lines, kind] : {std::pair{5, kTextDirCharacter}, std::pair{6, kTextDirTangled}}) {
    ImageBuffer page = LatticePage(lines);
    CTextDirectionAnalyzer analyzer;
    TextDirectionAnalyzerRequest r;
    r.page = PageView{page.Data(), nullptr, page.width, page.height, 8, 300, "lattice"};
    analyzer.Analyze(r);
    ASSERT_EQ(analyzer.Components().size(), 1u);
    EXPECT_EQ(analyzer.Components()[0].kind, kind) << lines;
    // A dropped character leaves nothing in the stroke mask.
    const StrokeMask mask = analyzer.Mask();
    const auto left =
        std::count_if(mask.data, mask.data + mask.stride * mask.height, [](uint8_t v) { return v != 0; });
    EXPECT_EQ(left == 0, kind == kTextDirTangled) << lines;
  }
}

// A ladder of one-pixel lines: two rails `width` apart and `height` long with
// a rung every 10 pixels, alone on a page, standing or lying.
ImageBuffer LadderPage(int width, int height, bool lying) {
  ImageBuffer page = WhitePage(200, 200);
  const int w = lying ? height : width, h = lying ? width : height;
  FillRect(page, 20, 20, 1, h, 0);
  FillRect(page, 20 + w - 1, 20, 1, h, 0);
  FillRect(page, 20, 20, w, 1, 0);
  FillRect(page, 20, 20 + h - 1, w, 1, 0);
  for (int i = 10; i < (lying ? w : h) - 1; i += 10) {
    if (lying)
      FillRect(page, 20 + i, 20, 1, h, 0);
    else
      FillRect(page, 20, 20 + i, w, 1, 0);
  }
  return page;
}

// A character may be four times as high as wide, or as wide as high, and no
// more.
TEST(TextDirectionAnalyzer, ACharacterUpToFourTimesAsHighAsWide) {
  for (bool lying : {false, true}) {
    for (const auto& [height, character] : {std::pair{100, true}, std::pair{101, false}}) {
      ImageBuffer page = LadderPage(25, height, lying);
      CTextDirectionAnalyzer analyzer;
      TextDirectionAnalyzerRequest r;
      r.page = PageView{page.Data(), nullptr, page.width, page.height, 8, 300, "ladder"};
      analyzer.Analyze(r);
      ASSERT_EQ(analyzer.Components().size(), 1u);
      EXPECT_EQ(analyzer.Components()[0].kind == kTextDirCharacter, character)
          << height << (lying ? " lying" : " standing") << " kind " << int{analyzer.Components()[0].kind};
    }
  }
}

// ---------------------------------------------------------------------------
// Whole pages

TextDirectionAnalyzerRequest RequestFor(ImageBuffer& page, bool sensitive) {
  TextDirectionAnalyzerRequest r;
  r.page = PageView{page.Data(), nullptr, page.width, page.height, 8, 300, "page"};
  r.threshold = 200;
  r.sensitive = sensitive;
  return r;
}

TEST(TextDirectionAnalyzer, UprightPageScoresHighestAndTurnedPagesComeBack) {
  ImageBuffer upright = CharacterPage();
  for (bool sensitive : {false, true}) {
    CTextDirectionAnalyzer analyzer;
    const TextDirectionScores s = ScoreQuarterTurns(analyzer, RequestFor(upright, sensitive));
    EXPECT_GE(s[0], 20) << sensitive;
    for (int i = 1; i < 4; ++i) EXPECT_LT(s[i], s[0] / 4) << sensitive << " " << i;
    EXPECT_EQ(TextTurnAngle(s), 0);

    // A page lying turned is scored on the same four copies, so the turn that
    // brings it back is the opposite one.
    for (int lying : {-90, -180, -270}) {
      ImageBuffer page;
      ASSERT_TRUE(TurnQuarter(upright.Data(), upright.width, upright.height, 8, lying, page));
      const TextDirectionScores t = ScoreQuarterTurns(analyzer, RequestFor(page, sensitive));
      EXPECT_EQ(ClockwiseDegrees(TextTurnAngle(t)), ClockwiseDegrees(-lying)) << lying;
    }
  }
}

// CharacterPage with the falling stroke moved `gap` pixels away from its box,
// down and to the left.
ImageBuffer DetachedStrokePage(int gap) {
  ImageBuffer page = WhitePage(900, 700);
  cv::Mat m(page.height, page.width, CV_8UC1, page.Data(), static_cast<size_t>(page.Stride()));
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 8; ++col) {
      const int x = 40 + 100 * col, y = 40 + 120 * row;
      cv::rectangle(m, cv::Rect(x + 30, y + 40, 40, 40), cv::Scalar(0), 4);
      std::vector<cv::Point> arc;
      for (int i = 0; i <= 45; ++i) {
        const double phi = -i * 3.14159265358979 / 180.0;
        arc.emplace_back(static_cast<int>(std::lround(x - 18 - gap + 50.0 * std::cos(phi))),
                         static_cast<int>(std::lround(y + 40 - gap + 50.0 * std::sin(phi))));
      }
      cv::polylines(m, arc, false, cv::Scalar(0), 3);
    }
  }
  return page;
}

// The scores themselves, pinned on pages whose falling strokes stand apart
// from their boxes: the sensitive mode thickens the strokes twice before it
// labels, which joins parts six pixels apart; the plain mode does not.
TEST(TextDirectionAnalyzer, ScoresOfBothModesOnDetachedStrokes) {
  struct Case {
    int gap;
    bool sensitive;
    TextDirectionScores scores;
  };
  const Case cases[] = {
      {2, false, {40, 0, 0, 0}}, {2, true, {40, 0, 0, 0}},
      {5, false, {40, 0, 0, 0}}, {5, true, {40, 0, 0, 0}},
      {6, false, {40, 0, 0, 0}}, {6, true, {0, 0, 0, 0}},  // joined to its box, the stroke no longer falls
  };
  for (const Case& c : cases) {
    ImageBuffer page = DetachedStrokePage(c.gap);
    CTextDirectionAnalyzer analyzer;
    const TextDirectionScores s = ScoreQuarterTurns(analyzer, RequestFor(page, c.sensitive));
    EXPECT_EQ(s, c.scores) << "gap " << c.gap << (c.sensitive ? " sensitive" : " plain") << ": " << s[0]
                           << " " << s[1] << " " << s[2] << " " << s[3];
  }
}

TEST(TextDirectionAnalyzer, UnusableRequestsKeepTheLastScore) {
  ImageBuffer page = CharacterPage();
  CTextDirectionAnalyzer analyzer;
  analyzer.Analyze(RequestFor(page, false));
  const int32_t score = analyzer.Score();
  ASSERT_GT(score, 0);
  for (auto [w, h] : {std::pair{32768, 1}, std::pair{1, 32768}, std::pair{0, 5}}) {
    TextDirectionAnalyzerRequest r = RequestFor(page, false);
    r.page.width = w;
    r.page.height = h;
    analyzer.Analyze(r);
    EXPECT_EQ(analyzer.Score(), score) << w << "x" << h;
  }
  TextDirectionAnalyzerRequest none = RequestFor(page, false);
  none.page.gray = nullptr;
  analyzer.Analyze(none);
  EXPECT_EQ(analyzer.Score(), score);
  // A white page has no characters.
  ImageBuffer white = WhitePage(300, 200);
  analyzer.Analyze(RequestFor(white, true));
  EXPECT_EQ(analyzer.Score(), 0);
}

TEST(TextDirectionDecision, ThresholdFromTheSettings) {
  // Characters drawn in grey `ink`: with the fixed threshold 200 they are dark
  // up to 200 whatever the page's contrast; the automatic threshold is Otsu's.
  struct Case {
    int type, ink;
    bool found;
  };
  for (const Case c : {Case{1, 200, true}, Case{1, 201, false}, Case{0, 230, true}}) {
    ImageBuffer page = CharacterPage();
    for (auto& v : page.pixels) v = v == 0 ? static_cast<uint8_t>(c.ink) : v;
    ProcessSettings::Rotatetextdirect settings;
    settings.threholdtype = c.type;
    const PageView view{page.Data(), nullptr, page.width, page.height, 8, 300, "page"};
    const TextDirectionDecision d = DecideTextDirection(view, settings);
    if (c.type == 1) {
      EXPECT_EQ(d.threshold, 200);
    }
    if (c.type == 0) {
      EXPECT_GE(d.threshold, c.ink);
    }
    EXPECT_EQ(d.scores[0] > 0, c.found) << c.type << " " << c.ink;
    EXPECT_EQ(d.angle, 0);
  }
}

TEST(TextDirectionDecision, FirstHighestScoreWins) {
  struct Case {
    TextDirectionScores scores;
    int32_t angle;
  };
  const Case cases[] = {
      {{5, 7, 7, 3}, -90},  // the tie at 7 keeps the earlier angle
      {{0, 0, 0, 0}, 0},    // no Chinese text: no turn
      {{4, 4, 4, 4}, 0},   {{1, 2, 3, 4}, -270}, {{3, 1, 9, 9}, -180},
  };
  for (const Case& c : cases) EXPECT_EQ(TextTurnAngle(c.scores), c.angle);
  EXPECT_EQ(ClockwiseDegrees(0), 0);
  EXPECT_EQ(ClockwiseDegrees(-90), 270);
  EXPECT_EQ(ClockwiseDegrees(-180), 180);
  EXPECT_EQ(ClockwiseDegrees(-270), 90);
}

// The upright turn takes the best orientation only when it wins clearly; the
// score rows are real pages' (as they lie, turned by -90, -180, -270).
TEST(TextDirectionDecision, TurnsOnlyOnAClearWin) {
  struct Case {
    const char* page;
    TextDirectionScores scores;
    int32_t angle;
  };
  const Case cases[] = {
      {"a Chinese book page lying turned", {2, 37, 5, 9}, -90},
      {"a half-empty Chinese leaf upside down", {2, 5, 18, 14}, -180},
      {"a Chinese page as it lies", {37, 5, 9, 2}, 0},
      {"English text: high, but the opposite side too", {7, 70, 24, 29}, 0},
      {"an English page read as lying: 3.3 times the opposite, short of 3.5", {40, 76, 3, 23}, 0},
      {"the worn-border page: best by a nose", {22, 9, 25, 16}, 0},
      {"too few strokes", {0, 1, 0, 2}, 0},
      {"exactly 3.5 times the opposite", {0, 4, 0, 14}, -270},
      {"a little less than 3.5 times the opposite", {0, 5, 0, 14}, 0},
      {"exactly the least score", {0, 0, 0, 9}, -270},
      {"one short of the least score", {0, 0, 0, 8}, 0},
      {"a tie for best", {9, 9, 0, 0}, 0},
      {"nothing counted", {0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GuardedTextTurnAngle(c.scores), c.angle) << c.page;
}

}  // namespace
}  // namespace velodoc
