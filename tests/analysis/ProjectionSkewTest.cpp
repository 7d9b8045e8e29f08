// The projection search: the packed counts against the sample-by-sample rule,
// the pass logic on given count curves, and whole searches on generated masks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "analysis/ProjectionSkew.h"
#include "core/Kernels.h"
#include "tests/analysis/AnalysisFixtures.h"
#include "tests/analysis/SkewFixtures.h"

namespace velodoc {
namespace {

double TanDeg(double deg) {
  return std::tan(deg * kSkewSearchPi / 180.0);
}

// A mask of dark (0) and light (255) pixels, a share of them dark.
ImageBuffer RandomMask(int w, int h, double darkShare, unsigned seed) {
  ImageBuffer m(w, h, 8, 255);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (u(rng) < darkShare) m.Row(y)[x] = static_cast<uint8_t>(rng() % 255);  // anything but 255 is dark
  return m;
}

// Large dark and light areas, as a photograph's mask has them: a line may
// cross a long light stretch before it meets the dark.
ImageBuffer AreaMask(int w, int h, int cells, unsigned seed) {
  std::mt19937 rng(seed);
  cv::Mat coarse(cells, cells, CV_8UC1);
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) coarse.at<uint8_t>(y, x) = static_cast<uint8_t>(rng() % 256);
  cv::Mat smooth;
  cv::resize(coarse, smooth, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
  cv::threshold(smooth, smooth, 100, 255, cv::THRESH_BINARY);
  return test::FromTopDown(smooth);
}

// Lines of text, tilted; the page itself is the mask (0 and 255).
ImageBuffer TextMask(int w, int h, double turn, int columns = 1, int offset = 0) {
  test::TextLayout l;
  l.width = w;
  l.height = h;
  l.columns = columns;
  l.columnOffset = offset;
  cv::Mat page = test::Turned(test::TextPage(l), turn);
  cv::threshold(page, page, 160, 255, cv::THRESH_BINARY);
  return test::FromTopDown(page);
}

TEST(ProjectionSkew, GeometryOfTheBandsAndColumns) {
  const BlankRowGeometry one = BlankRowGeometryFor(2480, 3508, 0, 1);
  EXPECT_EQ(one.marginX, 124);
  EXPECT_EQ(one.marginY, 175);
  EXPECT_EQ(one.FirstColumn(0), 140);
  EXPECT_EQ(one.LastColumn(0), 2355);
  EXPECT_EQ(one.Pivot(0), 1248.0);
  EXPECT_EQ(one.allowance, 24);
  const BlankRowGeometry two = BlankRowGeometryFor(2480, 3508, 1, 2);
  EXPECT_EQ(two.FirstColumn(0), 132);
  EXPECT_EQ(two.LastColumn(0), 1239);
  EXPECT_EQ(two.Pivot(0), 686.0);
  EXPECT_EQ(two.FirstColumn(1), 1248);
  EXPECT_EQ(two.LastColumn(1), 2355);
  EXPECT_EQ(two.Pivot(1), 1802.0);
  EXPECT_EQ(two.allowance, 10);
  EXPECT_EQ(BlankRowGeometryFor(1000, 500, 0, 1).allowance, 20);
  EXPECT_EQ(BlankRowGeometryFor(1001, 500, 0, 1).Pivot(0), 500.5);  // an exact half

  const BlankColumnGeometry cols = BlankColumnGeometryFor(2480, 3508, 0, 1);
  EXPECT_EQ(cols.inset, 16);
  EXPECT_EQ(cols.firstRow, 175);
  EXPECT_EQ(cols.lastRow, 3332);
  EXPECT_EQ(cols.allowance, 35);
  EXPECT_EQ(BlankColumnGeometryFor(2480, 3508, 2, 2).inset, 8);
}

TEST(ProjectionSkew, PackedCountsEqualTheDirectRule) {
  struct Mask {
    ImageBuffer m;
    const char* what;
  };
  std::vector<Mask> masks;
  masks.push_back({RandomMask(333, 517, 0.003, 1), "sparse"});
  masks.push_back({RandomMask(517, 333, 0.02, 2), "speckled"});
  masks.push_back({RandomMask(130, 190, 0.4, 3), "dense"});
  masks.push_back({RandomMask(64, 64, 0.01, 4), "64"});
  masks.push_back({RandomMask(19, 25, 0.2, 5), "tiny"});
  masks.push_back({RandomMask(7, 30, 0.3, 6), "narrow"});
  masks.push_back({TextMask(700, 900, 1.3), "text"});
  masks.push_back({TextMask(900, 700, -4.0, 2, 30), "two columns"});
  masks.push_back({RandomMask(1000, 60, 0.01, 7), "columns from 0"});  // inset 0: lane 0 counts
  masks.push_back({RandomMask(120, 19, 0.05, 8), "rows from 0"});      // margin 0
  // Dense enough that a line's samples in lane 0 (a value in (-1, 0) before
  // the truncation) decide whether it is blank.
  masks.push_back({RandomMask(120, 19, 0.55, 9), "dense rows from 0"});
  masks.push_back({RandomMask(1000, 60, 0.4, 10), "dense columns from 0"});
  masks.push_back({AreaMask(1000, 800, 5, 11), "areas"});
  // Tall enough that the columns' allowance needs 6 and 9 bits.
  masks.push_back({RandomMask(40, 3300, 0.01, 12), "tall"});
  masks.push_back({RandomMask(16, 26000, 0.01, 13), "very tall"});
  // More than 512 lines both ways (the vector form takes 512 at a time), with
  // counts near the allowance.
  masks.push_back({RandomMask(700, 1100, 0.02, 14), "wide and tall"});
  masks.push_back({ImageBuffer(300, 200, 8, 255), "white"});
  masks.push_back({ImageBuffer(300, 200, 8, 0), "black"});

  // Exact binary fractions put many samples on a whole number before the
  // truncation (ties); 1 is the steepest slope of the fast path.
  std::vector<double> rows = {0.0, -0.0, 0.5, -0.5, 0.25, -0.25, 0.125, -0.125, 1.0, -1.0, 1.5, -3.0};
  for (double deg : {0.05, 0.1, 0.35, 1.0, 2.95, 5.45, 15.0, 30.45, 60.0}) {
    rows.push_back(TanDeg(deg));
    rows.push_back(-TanDeg(deg));
  }
  std::vector<double> columns = {1.0, -1.0, 2.0, -2.0, 4.0, -8.0, 0.5, -0.75};
  for (double deg : {0.0, 0.01, 0.06, 0.5, 3.0, 5.46, 30.0, 70.0}) {
    columns.push_back(TanDeg(static_cast<float>(deg + 90.0f)));
    columns.push_back(TanDeg(static_cast<float>(90.0f - deg)));
  }
  // The vector form (where the processor has it) and the scalar one.
  for (Mask& mk : masks) {
    CSkewProjection vector, scalar;
    vector.SetMask(mk.m.Data(), mk.m.width, mk.m.height);
    {
      ScopedScalarKernels forced;  // packed by the scalar form too
      scalar.SetMask(mk.m.Data(), mk.m.width, mk.m.height);
    }
    const auto both = [&](auto count) {
      const int v = count(vector);
      ScopedScalarKernels forced;
      return std::pair{v, count(scalar)};
    };
    for (int method : {0, 1}) {
      for (int c : {1, 2}) {
        for (double t : rows) {
          const int direct = CountBlankRowsDirect(mk.m.Data(), mk.m.width, mk.m.height, t, method, c);
          const auto [v, s] = both([&](CSkewProjection& p) { return p.CountBlankRows(t, method, c); });
          ASSERT_EQ(v, direct) << mk.what << " rows t=" << t << " method " << method << " columns " << c;
          ASSERT_EQ(s, direct) << mk.what << " rows t=" << t << " method " << method << " columns " << c
                               << " scalar";
        }
        for (double t : columns) {
          const int direct = CountBlankColumnsDirect(mk.m.Data(), mk.m.width, mk.m.height, t, method, c);
          const auto [v, s] = both([&](CSkewProjection& p) { return p.CountBlankColumns(t, method, c); });
          ASSERT_EQ(v, direct) << mk.what << " columns t=" << t << " method " << method << " columns " << c;
          ASSERT_EQ(s, direct) << mk.what << " columns t=" << t << " method " << method << " columns " << c
                               << " scalar";
        }
      }
    }
  }
  CSkewProjection empty;
  empty.SetMask(nullptr, 10, 10);
  EXPECT_EQ(empty.CountBlankRows(0.0, 0, 1), 0);
}

// A count curve over the angles of a pass, by angle index (theta / 0.05).
struct Curve {
  std::vector<int> positive, negative;
  int Count(double t) const {
    const double deg = std::atan(std::fabs(t)) * 180.0 / kSkewSearchPi;
    const size_t i = static_cast<size_t>(std::lround(deg / kSkewAngleStep));
    const std::vector<int>& c = (t < 0.0 || std::signbit(t)) ? negative : positive;
    return i < c.size() ? c[i] : c.back();
  }
};

std::vector<int> Peak(int at, int decreases, int length, int base = 100) {
  std::vector<int> c(static_cast<size_t>(length), base);
  for (int i = 0; i <= at; ++i) c[i] = base + i;
  for (int i = 1; i <= decreases && at + i < length; ++i) c[at + i] = base + at - i;
  for (int i = at + decreases + 1; i < length; ++i) c[i] = base + at - decreases;
  return c;
}

TEST(ProjectionSkew, APassNeedsMoreThanTenDecreases) {
  struct Case {
    std::vector<int> positive, negative;
    bool success;
    float angle;
    int evaluated;
    const char* what;
  };
  const std::vector<int> flat(120, 50);
  const Case cases[] = {
      {Peak(20, 11, 120), flat, true, 1.0f, 32 + 110, "peak at 1 degree, eleven decreases"},
      {Peak(20, 10, 120), flat, false, 1.0f, 220, "ten decreases are not enough"},
      {flat, Peak(6, 11, 120), true, -0.3f, 110 + 18, "the negative pass returns at once"},
      {Peak(0, 11, 120), Peak(0, 11, 120), true, 0.0f, 24, "upright: both passes stop after 12 angles"},
      {flat, flat, false, 0.0f, 220, "no peak: both passes to the limit, angle 0"},
  };
  for (const Case& c : cases) {
    const Curve curve{c.positive, c.negative};
    const SkewSearchResult r = SearchHorizontalSkewWith([&](double t) { return curve.Count(t); }, 5, 1000);
    EXPECT_EQ(r.success, c.success) << c.what;
    EXPECT_NEAR(r.angle, c.angle, 1e-5) << c.what;
    EXPECT_EQ(r.evaluated, c.evaluated) << c.what;
    EXPECT_FLOAT_EQ(r.score, static_cast<float>(r.bestCount) / 1000.0f) << c.what;
  }
}

TEST(ProjectionSkew, EqualCountsGiveTheCentreOfTheirRunAndLeaveTheCounter) {
  // 100, 105 (peak), then down by one with an equal step in between:
  // 104 104 103 103 ... the equal steps neither count nor reset.
  std::vector<int> c = {100, 105};
  for (int v = 104; v > 90; --v) {
    c.push_back(v);
    c.push_back(v);
  }
  c.resize(120, 80);
  struct Case {
    std::vector<int> positive, negative;
    float angle;
    int bestCount;
    const char* what;
  };
  std::vector<int> two(120, 40), four(120, 40), first(120, 40);
  two[3] = two[4] = 200;                                    // -0.15 and -0.2
  for (int i = 5; i <= 8; ++i) four[i] = 200;               // -0.25 .. -0.4
  std::vector<int> acrossNegative = Peak(0, 20, 120, 153);  // 153 at 0 on both sides
  std::vector<int> acrossPositive = Peak(0, 20, 120, 153);
  for (int i = 1; i <= 3; ++i) acrossPositive[i] = 153;  // 0 .. 0.15
  acrossNegative[1] = 153;                               // -0.05
  first[2] = 200;                                        // -0.1, and again at -0.5
  first[10] = 200;
  const Case cases[] = {
      {c, two, -0.175f, 200, "two equal counts"},
      {c, four, -0.325f, 200, "four equal counts"},
      {acrossPositive, acrossNegative, 0.05f, 153, "a run across 0: -0.05 .. 0.15"},
      {c, first, -0.1f, 200, "two runs: the one evaluated first"},
  };
  for (const Case& k : cases) {
    const Curve curve{k.positive, k.negative};
    const SkewSearchResult r = SearchHorizontalSkewWith([&](double t) { return curve.Count(t); }, 5, 1000);
    EXPECT_TRUE(r.success) << k.what;
    EXPECT_NEAR(r.angle, k.angle, 1e-5) << k.what;
    EXPECT_EQ(r.bestCount, k.bestCount) << k.what;
  }
  // 2 + 2 x 10 + 1 angles: the eleventh decrease comes at index 22.
  const Curve curve{c, two};
  EXPECT_EQ(SearchHorizontalSkewWith([&](double t) { return curve.Count(t); }, 5, 1000).evaluated, 23 + 110);
}

TEST(ProjectionSkew, ACountStillRisingOrFlatAtTheLimitIsNoPeak) {
  std::vector<int> rising(700), flatTop(700, 300);
  for (size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<int>(i);
  for (size_t i = 0; i < 90; ++i) flatTop[i] = static_cast<int>(200 + i);  // flat from 4.5 on
  std::vector<int> fallingAtTheLimit(700, 0);
  for (size_t i = 0; i <= 104; ++i) fallingAtTheLimit[i] = static_cast<int>(100 + i);  // peak at 5.2
  for (size_t i = 105; i < 700; ++i) fallingAtTheLimit[i] = static_cast<int>(204 - (i - 104));
  struct Case {
    std::vector<int> positive;
    bool success;
    float angle, withinAngle;
    const char* what;
  };
  const Case cases[] = {
      {rising, false, 5.45f, 5.0f, "rising to the limit"},
      {flatTop, false, 5.45f, 4.75f, "flat up to the limit"},
      {fallingAtTheLimit, true, 5.2f, 5.0f, "a peak beyond the maximum, falling at the limit"},
  };
  for (const Case& c : cases) {
    const Curve curve{c.positive, Peak(0, 11, 700)};
    const SkewSearchResult r = SearchHorizontalSkewWith([&](double t) { return curve.Count(t); }, 5, 1000);
    EXPECT_EQ(r.success, c.success) << c.what;  // the negative pass ends on its decreases
    EXPECT_NEAR(r.angle, c.angle, 1e-4) << c.what;
    EXPECT_NEAR(r.withinAngle, c.withinAngle, 1e-4) << c.what;
    EXPECT_EQ(r.evaluated, 110 + 12) << c.what;
  }
  // The same page through the vertical search: its positive pass starts at
  // 0.01 and its limit is 5.46.
  // tan(90 + theta) < 0 in the positive pass, tan(90 - theta) > 0 in the
  // negative one.
  const std::vector<int> falling = Peak(0, 11, 700, 50);
  const SkewSearchResult v = SearchVerticalSkewWith(
      [&](double t) {
        const double theta = 90.0 - std::atan(std::fabs(t)) * 180.0 / kSkewSearchPi;
        return t < 0 ? rising[std::lround((theta - 0.01) / kSkewAngleStep)]
                     : falling[std::lround(theta / kSkewAngleStep)];
      },
      5, 1000);
  EXPECT_FALSE(v.success);
  EXPECT_NEAR(v.angle, 5.46f, 1e-4);
  EXPECT_NEAR(v.withinAngle, 4.96f, 1e-4);
}

TEST(ProjectionSkew, TheLimitIsTheMaximumPlusHalfADegree) {
  std::vector<int> rising(700);
  for (size_t i = 0; i < rising.size(); ++i) rising[i] = static_cast<int>(i);
  const Curve curve{rising, Peak(0, 11, 700)};
  const SkewSearchResult five = SearchHorizontalSkewWith([&](double t) { return curve.Count(t); }, 5, 1000);
  EXPECT_EQ(five.evaluated, 110 + 12);
  EXPECT_NEAR(five.angle, 5.45f, 1e-5);
  const SkewSearchResult thirty =
      SearchHorizontalSkewWith([&](double t) { return curve.Count(t); }, 30, 1000);
  EXPECT_EQ(thirty.evaluated, 611 + 12);
  EXPECT_GT(thirty.angle, 30.45f);

  // The vertical positive pass starts at 0.01; a flat search has its whole
  // row as one run, from -5.45 to 5.46.
  const SkewSearchResult v = SearchVerticalSkewWith([](double) { return 7; }, 5, 1000);
  EXPECT_FALSE(v.success);
  EXPECT_EQ(v.evaluated, 220);
  EXPECT_NEAR(v.angle, 0.005f, 1e-4);
}

TEST(ProjectionSkew, UprightAndTurnedTextPages) {
  struct Case {
    double turn;  // counter-clockwise on screen: lines rise to the right
    int columns;
    int offset;
  };
  for (const Case c : {Case{0.0, 1, 0}, Case{2.0, 1, 0}, Case{-3.3, 1, 0}, Case{1.5, 2, 30}}) {
    ImageBuffer m = TextMask(1000, 1300, c.turn, c.columns, c.offset);
    CSkewProjection p;
    p.SetMask(m.Data(), m.width, m.height);
    const ProjectionSkewResult r = ProjectionSkewSearch(p, 5, 0, c.columns == 2, true);
    EXPECT_TRUE(r.success) << c.turn;
    EXPECT_TRUE(r.horizontalRan);
    EXPECT_FALSE(r.verticalRan);
    EXPECT_NEAR(r.angle, -c.turn, 0.051) << c.turn;
    EXPECT_FLOAT_EQ(r.score,
                    static_cast<float>(r.horizontal.bestCount) / static_cast<float>(c.columns * 1300));
    if (c.turn == 0.0) {
      EXPECT_EQ(r.angle, 0.0f);
    }
  }
}

TEST(ProjectionSkew, VerticalTextIsFoundByTheVerticalSearch) {
  // Columns of text: the page of lines turned by a quarter, then tilted.
  for (const double turn : {0.0, 2.0, -1.2}) {
    test::TextLayout l;
    l.width = 1300;
    l.height = 1000;
    cv::Mat page = test::TextPage(l);
    cv::rotate(page, page, cv::ROTATE_90_CLOCKWISE);
    page = test::Turned(page, turn);
    cv::threshold(page, page, 160, 255, cv::THRESH_BINARY);
    ImageBuffer m = test::FromTopDown(page);
    CSkewProjection p;
    p.SetMask(m.Data(), m.width, m.height);
    const ProjectionSkewResult r = ProjectionSkewSearch(p, 5, 0, false, false);
    EXPECT_TRUE(r.success) << turn;
    EXPECT_FALSE(r.horizontalRan);
    EXPECT_NEAR(r.angle, -turn, 0.1) << turn;  // the same sign sense as rows
    EXPECT_FLOAT_EQ(r.score, static_cast<float>(r.vertical.bestCount) / static_cast<float>(m.width));
  }
}

TEST(ProjectionSkew, AWhiteMaskFails) {
  struct Case {
    int w, h;
    float angle, score;
    const char* what;
  };
  const Case cases[] = {
      // Every line is blank: 540 of 600 rows against 340 of 400 columns; the
      // horizontal search has the higher score and its angle is 0.
      {400, 600, 0.0f, 540.0f / 600.0f, "tall"},
      // 360 of 400 rows against all 1000 columns: the vertical search wins
      // and its best angle is the centre of its whole row, -5.45 .. 5.46.
      {1000, 400, 0.005f, 1.0f, "wide"},
  };
  for (const Case& c : cases) {
    ImageBuffer white(c.w, c.h, 8, 255);
    CSkewProjection p;
    p.SetMask(white.Data(), c.w, c.h);
    const ProjectionSkewResult r = ProjectionSkewSearch(p, 5, 1, false, true);
    EXPECT_FALSE(r.success) << c.what;
    EXPECT_TRUE(r.horizontalRan && r.verticalRan) << c.what;
    EXPECT_EQ(r.horizontal.evaluated, 220) << c.what;
    EXPECT_EQ(r.vertical.evaluated, 220) << c.what;
    EXPECT_NEAR(r.angle, c.angle, 1e-4) << c.what;
    EXPECT_FLOAT_EQ(r.score, c.score) << c.what;
  }
}

}  // namespace
}  // namespace velodoc
