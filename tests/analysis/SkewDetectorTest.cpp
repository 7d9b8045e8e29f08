// Skew detection on generated pages: the four methods through the driver, the
// inspection variant, the paper-area rule and the cut back to the page size.
#include <gtest/gtest.h>

#include <sstream>

#include "analysis/SkewDetector.h"
#include "core/Logger.h"
#include "imaging/PixelOps.h"
#include "imaging/Rotation.h"
#include "tests/analysis/SkewFixtures.h"

namespace velodoc {
namespace {

// Size of the full pages the detector tests use. The mask tests that pass kW and kH directly
// depend on their page having been drawn at this size.
constexpr int kW = 1000, kH = 1300;

// A grey page: text lines (and optionally rules) turned by `turn` degrees
// counter-clockwise on screen, so that its skew is -turn.
struct Page {
  // Needed on colour pages too, because RequestFor takes the width and height from this plane.
  ImageBuffer grey;
  ImageBuffer colour;  // empty for grey pages
  // Stays empty unless a test supplies the engine's copy; RequestFor then passes null and method 2
  // has to make its own.
  ImageBuffer levelled;
};

// Draws the text upright, turns it, and converts the result to the row order of ImageBuffer last.
// On a colour page the grey plane is derived again from the colour one, so that both planes show
// the same page.
Page TextPageTurned(double turn, int columns = 1, int offset = 0, bool colour = false) {
  test::TextLayout l;
  l.width = kW;
  l.height = kH;
  l.columns = columns;
  l.columnOffset = offset;
  cv::Mat top = test::TextPage(l);
  cv::Mat turned = test::Turned(top, turn);
  Page p;
  p.grey = test::FromTopDown(turned);
  if (colour) {
    cv::Mat bgr;
    cv::cvtColor(turned, bgr, cv::COLOR_GRAY2BGR);
    bgr.setTo(cv::Scalar(200, 230, 240), turned > 200);  // cream paper
    p.colour = test::FromTopDown(bgr);
    // Overwrites the grey plane stored above, which was made before the paper was painted cream.
    // That plane must already have its size here, since only its data pointer is passed.
    GreyPlaneFromBgr(p.colour.Data(), p.grey.Data(), kW, kH);
  }
  return p;
}

// The plane pointers aim into `p`, so the page must outlive the request and keep its buffers. The
// correction settings start from the defaults, and each test changes just the fields it is about.
SkewRequest RequestFor(const Page& p) {
  SkewRequest r;
  r.page.gray = const_cast<uint8_t*>(p.grey.Data());
  r.page.color = p.colour.Empty() ? nullptr : const_cast<uint8_t*>(p.colour.Data());
  r.levelledPlane = p.levelled.Empty() ? nullptr : p.levelled.Data();
  r.page.width = p.grey.width;
  r.page.height = p.grey.height;
  r.page.bitDepth = p.colour.Empty() ? 8 : 24;
  r.page.dpi = 300;
  r.page.imageName = "p.png";
  r.correct = DefaultProcessSettings().correct;
  return r;
}

class SkewDetectorTest : public ::testing::Test {
 protected:
  // Debug level is needed because the message that BlankPageFallsBackToZero looks for is a debug
  // line.
  void SetUp() override {
    CLogger::Instance().SetConsole(&log);
    CLogger::Instance().SetThreshold(kLogDebug);
  }
  // The logger is shared and outlives the test, while `log` dies with the fixture, so the stream
  // must be detached here.
  void TearDown() override {
    CLogger::Instance().SetThreshold(kLogInfo);
    CLogger::Instance().SetConsole(nullptr);
  }
  std::ostringstream log;
};

TEST_F(SkewDetectorTest, TurnedTextPagesByEachProjectionMethod) {
  struct Case {
    double turn;
    int method;
    int columns;
    bool colour;
  };
  // Covers both directions, an upright page, a colour page for method 2 and two columns set off
  // against each other by 30.
  const Case cases[] = {{0.0, 0, 1, false}, {2.0, 0, 1, false}, {-3.1, 1, 1, false},
                        {1.4, 2, 1, false}, {-0.7, 2, 1, true}, {1.8, 0, 2, false}};
  for (const Case& c : cases) {
    Page p = TextPageTurned(c.turn, c.columns, c.columns == 2 ? 30 : 0, c.colour);
    SkewRequest r = RequestFor(p);
    r.correct.method = c.method;
    r.correct.twocolumn = c.columns == 2;
    // A new detector for each case, so that no result can come from the page before.
    CSkewDetector d;
    const SkewResult s = d.DetectSkewAngle(r, r.correct.angle, r.correct.method);
    EXPECT_TRUE(s.accepted) << c.turn << " method " << c.method;
    // The configured method must succeed by itself; a switch to another one would show up here.
    EXPECT_EQ(s.method, c.method) << c.turn;
    // Half-width bands see a text line over half the length: a coarser peak.
    EXPECT_NEAR(s.angle, -c.turn, c.columns == 2 ? 0.11 : 0.051) << c.turn << " method " << c.method;
    EXPECT_GE(s.score, 0.15f);
    // Method 2 reads a levelled plane. The request holds none, so the detector makes a copy for
    // that method and for no other.
    EXPECT_EQ(s.levelledCopyMade, c.method == 2) << "no levelled copy given";
    if (c.turn == 0.0) {
      // An upright page must give exactly 0, not just an angle within the tolerance, so that it is
      // not turned at all.
      EXPECT_EQ(s.angle, 0.0f);
    }
  }
}

// The page has a skew of 7, outside the configured maximum of 5. The same request runs first
// without switching and then with it, which lets the search go beyond the maximum.
TEST_F(SkewDetectorTest, SevenDegreesWithAMaximumOfFive) {
  Page p = TextPageTurned(-7.0);
  SkewRequest r = RequestFor(p);
  CSkewDetector d;
  r.correct.autotryother = 0;
  const SkewResult stay = d.DetectSkewAngle(r, 5, 0);
  // The count still rises at 5.45: no peak, and the best angle within the
  // maximum stays.
  EXPECT_FALSE(stay.accepted);
  // The refused result still carries an angle: one near the limit, held within the maximum apart
  // from a small float tolerance.
  EXPECT_LE(stay.angle, 5.0005f);
  EXPECT_GE(stay.angle, 4.5f);
  r.correct.autotryother = 1;
  const SkewResult wide = CSkewDetector().DetectSkewAngle(r, 5, 0);
  EXPECT_TRUE(wide.accepted);
  EXPECT_NEAR(wide.angle, 7.0, 0.051);
}

// With switching on, a page without print ends in the fallback: not accepted, angle 0, and -1 for
// the method because none was chosen.
TEST_F(SkewDetectorTest, BlankPageFallsBackToZero) {
  Page p;
  p.grey = ImageBuffer(kW, kH, 8, 255);
  SkewRequest r = RequestFor(p);
  CSkewDetector d;
  const SkewResult s = d.DetectSkewAngle(r, 5, 0);
  EXPECT_FALSE(s.accepted);
  EXPECT_EQ(s.angle, 0.0f);
  EXPECT_EQ(s.method, -1);
  // The name in the message is the one RequestFor sets, so this also checks that the image name
  // reaches the log.
  EXPECT_NE(log.str().find("DEBUG - p.png 没有最佳方法.改正为0..."), std::string::npos) << log.str();

  // Without switching the method's best angle within the maximum stays: on
  // this page the vertical search scores higher (every column blank), and its
  // best is the centre of its whole row within 5 degrees, -5 .. 4.96.
  log.str("");
  r.correct.autotryother = 0;
  const SkewResult stay = CSkewDetector().DetectSkewAngle(r, 5, 0);
  EXPECT_FALSE(stay.accepted);
  EXPECT_EQ(stay.method, 0);
  // The middle of that row is (-5 + 4.96) / 2 = -0.02, which is why an unswitched search on a
  // blank page does not end at exactly 0.
  EXPECT_NEAR(stay.angle, -0.02f, 1e-4);
  EXPECT_TRUE(log.str().empty());
}

TEST_F(SkewDetectorTest, LinesMethodAndPaperArea) {
  cv::Mat ruled(kH, kW, CV_8UC1, cv::Scalar(255));
  // Ten rules, from y = 200 to y = 1010, each 760 pixels long on a page 1000 wide.
  for (int y = 200; y < kH - 200; y += 90) cv::line(ruled, {120, y}, {kW - 120, y}, cv::Scalar(0), 3);
  Page p;
  p.grey = test::FromTopDown(test::Turned(ruled, 1.7));
  SkewRequest r = RequestFor(p);
  const SkewResult lines = CSkewDetector().DetectSkewAngle(r, 5, 3);
  EXPECT_TRUE(lines.accepted);
  EXPECT_EQ(lines.method, 3);
  EXPECT_NEAR(lines.angle, -1.7, 0.03);

  // The paper-area correction measures lines whatever the method.
  r.paperArea = true;
  // Method 1 is asked for, yet the result must name method 3 and repeat the angle of the direct
  // lines search above.
  const SkewResult paper = CSkewDetector().DetectSkewAngle(r, 5, 1);
  EXPECT_TRUE(paper.accepted);
  EXPECT_EQ(paper.method, 3);
  EXPECT_FLOAT_EQ(paper.angle, lines.angle);

  // A page of text has no long lines: with the paper-area rule nothing is
  // found and the angle falls back to 0.
  Page text = TextPageTurned(2.0);
  SkewRequest t = RequestFor(text);
  t.paperArea = true;
  const SkewResult none = CSkewDetector().DetectSkewAngle(t, 5, 0);
  EXPECT_FALSE(none.accepted);
  EXPECT_EQ(none.angle, 0.0f);
}

// The inspection compares the angles of several methods instead of accepting the first good one,
// so the test leaves open which projection method wins.
TEST_F(SkewDetectorTest, InspectionTakesTheSmallestPlausibleAngle) {
  Page p = TextPageTurned(-1.25);
  CSkewDetector d;
  const SkewResult s = d.DetectSkewAngleForCheck(RequestFor(p));
  EXPECT_TRUE(s.accepted);
  EXPECT_NEAR(s.angle, 1.25, 0.051);
  // The request has no levelled plane, so a copy shows that method 2 took part.
  EXPECT_TRUE(s.levelledCopyMade);
  EXPECT_NE(s.method, 3);  // no lines on this page

  Page blank;
  blank.grey = ImageBuffer(kW, kH, 8, 255);
  // The same detector is used again on purpose: the 1.25 of the page before must not remain in the
  // result for the blank one.
  const SkewResult none = d.DetectSkewAngleForCheck(RequestFor(blank));
  EXPECT_FALSE(none.accepted);
  EXPECT_EQ(none.angle, 0.0f);
}

// Two incomplete requests, first a size without a plane and then a plane with width 0. Both must
// be refused before anything is written.
TEST_F(SkewDetectorTest, MissingPlaneOrSizeChangesNothing) {
  CSkewDetector d;
  SkewRequest r;
  r.page.width = 100;
  r.page.height = 100;
  EXPECT_FALSE(d.DetectSkewAngle(r, 5, 0).accepted);
  ImageBuffer g(100, 100, 8, 255);
  r.page.gray = g.Data();
  r.page.width = 0;
  EXPECT_FALSE(d.DetectSkewAngle(r, 5, 0).accepted);
  // Both outputs start at 9, a value that would be lost if the refused call wrote to them.
  float a = 9, s = 9;
  EXPECT_FALSE(d.RunSkewMethod(r, 5, 0, false, a, s));
  EXPECT_EQ(a, 9.0f);
  EXPECT_EQ(d.SkewAngle(), 0.0f);
}

// The detector can count from the grey plane directly instead of painting a mask first. Both
// routes must give equal counts, or the shortcut would change the angles found.
TEST(SkewMasks, TheOtsuProjectionEqualsTheOtsuMask) {
  struct Case {
    ImageBuffer page;
    const char* what;
  };
  std::vector<Case> cases;
  cases.push_back({TextPageTurned(1.0).grey, "text"});
  // An uneven width and height, so that rows do not end on a round number of pixels. The values
  // come from the index alone and are the same on every run.
  ImageBuffer noise(301, 203, 8, 0);
  for (size_t i = 0; i < noise.pixels.size(); ++i)
    noise.pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  cases.push_back({noise, "noise"});
  ImageBuffer twoLevel(300, 200, 8, 255);
  for (int y = 0; y < 200; y += 7) std::fill_n(twoLevel.Row(y), 300, uint8_t{0});
  cases.push_back({twoLevel, "only 0 and 255"});
  // With a single grey level no threshold can split the page into two classes; both routes must
  // still agree.
  cases.push_back({ImageBuffer(300, 200, 8, 100), "uniform"});
  for (Case& c : cases) {
    ImageBuffer mask;
    MakeOtsuMask(c.page.Data(), c.page.width, c.page.height, mask);
    CSkewProjection fromMask, fromPlane;
    fromMask.SetMask(mask.Data(), c.page.width, c.page.height);
    SetOtsuMaskProjection(fromPlane, c.page.Data(), c.page.width, c.page.height);
    for (double deg : {0.0, 0.7, -2.3, 9.0}) {
      const double t = std::tan(deg * kSkewSearchPi / 180.0);
      // Columns are followed along the direction 90 degrees further on. At 0 degrees the tangent
      // is huge but finite, because pi is rounded.
      const double tv = std::tan((90.0 + deg) * kSkewSearchPi / 180.0);
      EXPECT_EQ(fromPlane.CountBlankRows(t, 0, 1), fromMask.CountBlankRows(t, 0, 1)) << c.what << " " << deg;
      EXPECT_EQ(fromPlane.CountBlankColumns(tv, 0, 2), fromMask.CountBlankColumns(tv, 0, 2)) << c.what;
    }
  }
}

TEST(SkewMasks, TheTextMaskProjectionEqualsThePaintedMask) {
  const Page p = TextPageTurned(1.2);
  CTextMaskBuilder builder;
  TextMaskBuilderRequest t;
  t.page = ReaderViewOf(p.grey, nullptr, "p.png");
  t.threshold = 160;
  // Build must come first: painting the mask and listing the text pixels both read what it leaves
  // in the builder.
  builder.Build(t);
  // Starts all light, as SetLight does for the other projection, so that the two differ only in
  // how the dark pixels arrive.
  ImageBuffer mask(kW, kH, 8, 255);
  builder.PaintTextMask(mask.Data(), kW, kH);
  CSkewProjection fromMask, fromPoints;
  fromMask.SetMask(mask.Data(), kW, kH);
  fromPoints.SetLight(kW, kH);
  builder.ForEachTextPixel(kW, kH, [&](int x, int y) { fromPoints.MarkDark(x, y); });
  for (double deg : {0.0, 1.2, -0.6}) {
    const double t = std::tan(deg * kSkewSearchPi / 180.0);
    const double tv = std::tan((90.0 + deg) * kSkewSearchPi / 180.0);
    EXPECT_EQ(fromPoints.CountBlankRows(t, 1, 1), fromMask.CountBlankRows(t, 1, 1)) << deg;
    EXPECT_EQ(fromPoints.CountBlankColumns(tv, 1, 1), fromMask.CountBlankColumns(tv, 1, 1)) << deg;
  }
}

// One route levels a copy of the page and makes a mask from it; the other applies the levels table
// while reading the untouched page. The counts must be equal even where levelling has an extreme
// effect.
TEST(SkewMasks, TheLevelledProjectionEqualsTheMaskOfTheLevelledCopy) {
  struct Case {
    ImageBuffer page;
    const char* what;
  };
  std::vector<Case> cases;
  ImageBuffer faint = TextPageTurned(-1.5).grey;  // print and paper squeezed into 90 .. 180
  // For example 0 becomes 90, 128 becomes 135 and 255 becomes 180.
  for (uint8_t& v : faint.pixels) v = static_cast<uint8_t>(90 + v * 90 / 255);
  cases.push_back({faint, "faint text"});
  ImageBuffer twoLevel(300, 200, 8, 255);
  for (int y = 0; y < 200; y += 7) std::fill_n(twoLevel.Row(y), 300, uint8_t{0});
  cases.push_back({twoLevel, "only 0 and 255"});
  ImageBuffer sparse(300, 200, 8, 255);  // less dark than the clipping: the copy is all dark
  // 100 dark pixels out of 60000.
  std::fill_n(sparse.Row(100), 100, uint8_t{0});
  cases.push_back({sparse, "few dark pixels"});
  cases.push_back({ImageBuffer(300, 200, 8, 255), "white"});
  for (Case& c : cases) {
    const int w = c.page.width, h = c.page.height;
    // AutoLevels works in place, so it gets a copy; the second route needs the page as it was.
    ImageBuffer levelled = c.page, mask;
    AutoLevels(levelled.Data(), w, h, 1.0f, 1.0f);
    MakeBinaryMask(levelled.Data(), w, h, 8, mask);
    CSkewProjection fromMask, fromPlane;
    fromMask.SetMask(mask.Data(), w, h);
    SetLevelledMaskProjection(fromPlane, c.page.Data(), w, h,
                              LevelsTable(ClipLevels(GrayHistogram(c.page.Data(), w, h), 1.0f, 1.0f)));
    for (double deg : {0.0, 1.5, -0.4}) {
      const double t = std::tan(deg * kSkewSearchPi / 180.0);
      const double tv = std::tan((90.0 + deg) * kSkewSearchPi / 180.0);
      EXPECT_EQ(fromPlane.CountBlankRows(t, 0, 2), fromMask.CountBlankRows(t, 0, 2)) << c.what << " " << deg;
      EXPECT_EQ(fromPlane.CountBlankColumns(tv, 0, 2), fromMask.CountBlankColumns(tv, 0, 2)) << c.what;
    }
  }
}

TEST(SkewMasks, TheLevelledMethodReadsTheEnginesCopyAsItsOwn) {
  // The engine's copy (its threshold mask) and the detector's own (from the
  // table alone) give the same search, on grey and on colour pages.
  for (const bool colour : {false, true}) {
    Page p = TextPageTurned(2.0, 2, 0, colour);
    CSkewDetector detector;
    float ownAngle = 0, ownScore = 0, engineAngle = 0, engineScore = 0;
    // No levelled plane is set yet, so this run uses the detector's own copy. It has to come
    // before the plane is filled below.
    const bool own = detector.RunSkewMethod(RequestFor(p), 5, 2, true, ownAngle, ownScore);
    p.levelled = colour ? p.colour : p.grey;
    if (colour) {
      AutoLevelsPerChannel(p.levelled.Data(), kW, kH, 24, 1.0f, 1.0f);
    } else {
      AutoLevels(p.levelled.Data(), kW, kH, 1.0f, 1.0f);
    }
    // Exact equality, including the success flag: the source of the copy must not influence the
    // search.
    EXPECT_EQ(detector.RunSkewMethod(RequestFor(p), 5, 2, true, engineAngle, engineScore), own) << colour;
    EXPECT_EQ(engineAngle, ownAngle) << colour;
    EXPECT_EQ(engineScore, ownScore) << colour;
    EXPECT_NEAR(ownAngle, -2.0, 0.2) << colour;
  }
}

TEST(KeepOriginalSize, TheTurnedPageIsCutBackToItsSize) {
  // A page with a dark centre mark and a gradient, turned by 3 degrees.
  ImageBuffer grey(400, 300, 8, 255);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) grey.Row(y)[x] = static_cast<uint8_t>((x + y) % 200);
  ImageBuffer colour(400, 300, 24, 0);
  // Only the middle channel is filled, so a copy that mixes up the channels would show in the
  // samples below.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) colour.Row(y)[3 * x + 1] = static_cast<uint8_t>((x + 2 * y) % 250);
  RotationPage page{grey.Data(), colour.Data(), 400, 300, 8, 24};

  struct Case {
    bool colourPath;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    ImageBuffer turned;
    // The turned page must be larger both ways, about 415 by 320, or the samples below would read
    // outside it.
    ASSERT_TRUE(RotateByAngle(page, -3.0, 1, 0, 1, c.colourPath, turned));
    ASSERT_GT(turned.width, 400);
    ASSERT_GT(turned.height, 300);
    ImageBuffer plane;  // released by the turn: allocated here
    int ox = -1, oy = -1;
    const bool done = c.colourPath ? KeepOriginalSizeRgb(true, turned, 400, 300, plane, ox, oy)
                                   : KeepOriginalSizeGray(true, turned, 400, 300, plane, ox, oy);
    ASSERT_TRUE(done);
    EXPECT_EQ(plane.width, 400);
    EXPECT_EQ(plane.height, 300);
    EXPECT_EQ(plane.bitCount, c.colourPath ? 24 : 8);
    // The cut is centred; a turned width of 415, for example, gives an offset of 15 / 2 = 7.
    EXPECT_EQ(ox, (turned.width - 400) / 2);
    EXPECT_EQ(oy, (turned.height - 300) / 2);
    const int bpp = c.colourPath ? 3 : 1;
    for (int y : {0, 150, 299})
      for (int x : {0, 200, 399})
        for (int k = 0; k < bpp; ++k)
          EXPECT_EQ(plane.Row(y)[bpp * x + k], turned.Row(y + oy)[bpp * (x + ox) + k]) << x << "," << y;
  }

  // The turned page holds 7 and the target 1, so a copy made in spite of a refusal would be
  // visible.
  ImageBuffer turned(420, 320, 8, 7), plane(400, 300, 8, 1);
  int ox = -1, oy = -1;
  EXPECT_FALSE(KeepOriginalSizeGray(false, turned, 400, 300, plane, ox, oy));
  EXPECT_EQ(plane.Row(0)[0], 1);
  EXPECT_FALSE(KeepOriginalSizeGray(true, ImageBuffer(), 400, 300, plane, ox, oy));
  EXPECT_FALSE(KeepOriginalSizeRgb(true, turned, 400, 300, plane, ox, oy));  // not a colour result
  // None of the three refused calls may touch the offsets.
  EXPECT_EQ(ox, -1);

  // A turned page narrower than the page (a long strip at a large angle):
  // only the part on the turned page is copied.
  ImageBuffer narrow(380, 320, 8, 9);
  ImageBuffer out;
  ASSERT_TRUE(KeepOriginalSizeGray(true, narrow, 400, 300, out, ox, oy));
  // (380 - 400) / 2 = -10: column 10 of the result is column 0 of the turned page and column 389
  // its last, 379. The ten columns on either side stay 0.
  EXPECT_EQ(ox, -10);
  EXPECT_EQ(out.Row(5)[0], 0);
  EXPECT_EQ(out.Row(5)[10], 9);
  EXPECT_EQ(out.Row(5)[389], 9);
  EXPECT_EQ(out.Row(5)[390], 0);
}

}  // namespace
}  // namespace velodoc
