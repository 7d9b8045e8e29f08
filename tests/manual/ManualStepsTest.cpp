// The engine's manual steps on small planes: the crop rules, the erase
// boxes, the grey round trip, the colour-only steps and the pencil.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Notice.h"
#include "engine/ImageProcessor.h"
#include "engine/ManualSteps.h"
#include "imaging/PencilStrokes.h"
#include "manual/ManualPageSettings.h"
#include "tests/analysis/SkewFixtures.h"

namespace velodoc::testing {
namespace {

TEST(ManualCropTest, TheBoxMovesIntoThePage) {
  // An 8-bit page 1000 wide whose every column holds its number / 4.
  ImageBuffer plane(1000, 400, 8);
  for (int y = 0; y < plane.height; ++y)
    for (int x = 0; x < plane.width; ++x) plane.Row(y)[x] = static_cast<uint8_t>(x / 4);
  struct Case {
    Box box;
    int width, firstColumn;
  };
  const Case cases[] = {
      {{800, 10, 1100, 210}, 300, 0},   // reaches outside: moved to the left edge
      {{600, 10, 900, 210}, 300, 600},  // inside
      {{300, 10, 300, 210}, 1000, 0},   // right = left: the whole page
      {{-50, 0, 250, 100}, 300, 0},     // left below 0
      {{0, 0, 1500, 100}, 1000, 0},     // wider than the page
  };
  for (const Case& c : cases) {
    const ImageBuffer crop = CropPlane(plane, c.box);
    EXPECT_EQ(crop.width, c.width) << c.box.left;
    EXPECT_EQ(crop.Row(0)[0], c.firstColumn / 4) << c.box.left;
  }
}

struct EngineWithPage {
  explicit EngineWithPage(int bits, int width = 40, int height = 30) {
    e.Planes().srcBitCount = bits;
    ImageBuffer snapshot(width, height, 24, 200);
    snapshot.Row(height - 1)[0] = snapshot.Row(height - 1)[1] = snapshot.Row(height - 1)[2] = 1;
    EXPECT_TRUE(ReloadFromSnapshot(e, snapshot.Data(), width, height));
  }
  ImageBuffer Run(ManualOperation& op) {
    RunManualStep(e, op, ManualPen{});
    return GetDisplayImage(e);
  }
  CImageProcessor e;
};

TEST(ManualReloadTest, GreyLevelsComeBackAsTheyWereColourByTheGreyRule) {
  EngineWithPage grey(8);
  EXPECT_EQ(grey.e.Planes().gray.Row(grey.e.Planes().height - 1)[0], 1);
  EXPECT_EQ(grey.e.OutputBits(), 8);
  EngineWithPage colour(24);
  EXPECT_EQ(colour.e.Planes().gray.Row(colour.e.Planes().height - 1)[0], 0);  // (int)(0.999...) of level 1
  EXPECT_EQ(colour.e.OutputBits(), 24);
  EngineWithPage bilevel(1);
  EXPECT_EQ(bilevel.e.OutputBits(), 1);
  EXPECT_FALSE(ReloadFromSnapshot(grey.e, nullptr, 4, 4));
  EXPECT_EQ(grey.e.Planes().width, 40);
}

TEST(ManualEraseTest, Boxes) {
  ManualPageSettings s;
  s.erase.fillcolor = MakeColorRef(255, 0, 0);
  {
    // Outside a box over the whole page: nothing changes.
    EngineWithPage p(24);
    const ImageBuffer before = GetDisplayImage(p.e);
    auto op = BuildBoxOperation(kManualEraseOutside, 0, 0, 40, 30, s);
    EXPECT_EQ(p.Run(*op).pixels, before.pixels);
  }
  {
    // On an 8-bit page the box takes the colour's grey.
    EngineWithPage p(8);
    auto op = BuildBoxOperation(kManualEraseInside, 2, 3, 10, 8, s);
    const ImageBuffer out = p.Run(*op);
    const int r = 3;                                      // picture row
    EXPECT_EQ(out.Row(out.height - 1 - r)[3 * 2], 76);    // (int)(255 x 0.299)
    EXPECT_EQ(out.Row(out.height - 1 - r)[3 * 10], 200);  // right is exclusive
    EXPECT_EQ(out.Row(out.height - 1 - 8)[3 * 2], 200);   // bottom is exclusive
  }
  {
    // A colour page gets B, G, R of the COLORREF; a box reaching outside is clipped.
    EngineWithPage p(24);
    auto op = BuildBoxOperation(kManualEraseInside, 30, 25, 90, 90, s);
    const ImageBuffer out = p.Run(*op);
    const uint8_t* px = out.Row(0) + 3 * 39;
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
  }
}

TEST(ManualColourOnlyTest, BkColourAndPencilLeaveAGreyPageAlone) {
  ManualPageSettings s;
  for (int32_t type : {kManualBkColor, kManualPencil, kManualCutByBkColor}) {
    EngineWithPage p(8);
    const ImageBuffer before = GetDisplayImage(p.e);
    auto op = type == kManualPencil ? BuildPencil({{0, 0}, {39, 29}}) : BuildManualOperation(type, s);
    EXPECT_EQ(p.Run(*op).pixels, before.pixels) << type;
    EXPECT_EQ(p.e.OutputBits(), 8);
  }
}

TEST(PencilStrokesTest, AStraightStrokeCoversItsWidthAndNothingElse) {
  ImageBuffer page(60, 40, 24, 255);
  DrawPencilStrokes({{10, 20}, {50, 20}}, page.Data(), page.width, page.height, page.Stride(), 4,
                    MakeColorRef(0, 0, 255));
  const auto at = [&](int x, int y) { return page.Row(y) + 3 * x; };
  // Along the middle of the stroke: blue, opaque.
  for (int x = 14; x <= 46; ++x) {
    EXPECT_EQ(at(x, 20)[0], 255) << x;
    EXPECT_EQ(at(x, 20)[2], 0) << x;
  }
  // Two pixels either side of the line lie inside the 4-pixel stroke; 4 away
  // the paper is untouched, as before the start and after the end.
  EXPECT_EQ(at(30, 19)[2], 0);
  EXPECT_EQ(at(30, 25)[2], 255);
  EXPECT_EQ(at(30, 15)[2], 255);
  EXPECT_EQ(at(5, 20)[2], 255);
  EXPECT_EQ(at(55, 20)[2], 255);
  // A stroke without points or width draws nothing.
  ImageBuffer clean(10, 10, 24, 255);
  DrawPencilStrokes({}, clean.Data(), 10, 10, clean.Stride(), 3, 0);
  DrawPencilStrokes({{1, 1}, {8, 8}}, clean.Data(), 10, 10, clean.Stride(), 0, 0);
  EXPECT_EQ(clean.pixels, ImageBuffer(10, 10, 24, 255).pixels);
}

TEST(ManualMillimetreTest, TheWhiteBorderMarginsInMillimetresTakeWholePixelsPerMillimetre) {
  // 3.0 mm at 300 DPI: (int)(300 x 0.03937008) = 11 px per mm, 33 px.
  ProcessSettings::Cutwhite c;
  c.margin = 1;
  c.leftmm = c.rightmm = c.topmm = c.bottommm = 3.0f;
  EXPECT_EQ(MakeKeepMargins(c, 300).left, 33);
}

}  // namespace
}  // namespace velodoc::testing

namespace velodoc::testing {
namespace {

TEST(ManualPageSettingsTest, DefaultsDifferFromStartValuesWhereThePagesSaySo) {
  ManualPageSettings s;
  EXPECT_EQ(s.rmbkcolor.radiation, 0.5f);
  EXPECT_EQ(s.bindhole.areamin, 1.0f);
  s.rmbkcolor.rmcolortype = 3;
  s.cutbybkcolor.detectwidth = 7;
  s.erase.fillcolor = 0x123456;
  s.center.type = 3;
  const ManualPageSettings d = ManualPageDefaults(s);
  EXPECT_EQ(d.rmbkcolor.radiation, 3.0f);
  EXPECT_EQ(d.bindhole.areamin, 4.0f);
  EXPECT_EQ(d.pencil.color, 0x123456u);
  EXPECT_EQ(d.rmbkcolor.rmcolortype, 3);  // not reset
  EXPECT_EQ(d.cutbybkcolor.detectwidth, 7);
  EXPECT_EQ(d.center.type, 1);
}

TEST(ManualPageSettingsTest, TheBuildersSetTheConstantsAndTheTypedMargins) {
  ManualPageSettings s;
  EXPECT_EQ(BuildManualOperation(kManualRemoveBkColor, s)->rmBkColor.textmask, 1);
  const auto holes = BuildManualOperation(kManualBindHoles, s);
  EXPECT_EQ(holes->bindHole.enable, 1);
  EXPECT_EQ(holes->bindHole.extraflag, 0);
  EXPECT_EQ(holes->bindHole.areamin, 1.0f);
  s.cutwhite.marginunit = 1;
  s.cutwhite.leftmm = 2.5f;
  EXPECT_EQ(BuildManualOperation(kManualCutWhite, s)->cutWhite.left, 2.5f);
  s.cutwhite.marginunit = 0;
  EXPECT_EQ(BuildManualOperation(kManualCutWhite, s)->cutWhite.left, 25.0f);
  EXPECT_EQ(BuildManualOperation(kManualCrop, s), nullptr);
  const auto turn = BuildTurn(-0.1f, s);
  EXPECT_EQ(turn->name, "逆时针微调");
  EXPECT_EQ(turn->turn.fillcolor, 1);
  // A record's other parameters stay zero.
  EXPECT_EQ(turn->deskew.angle, 0);
}

TEST(ManualPageSettingsTest, FieldsByName) {
  ManualPageSettings s;
  struct Case {
    const char* name;
    const char* value;
    bool accepted;
  };
  const Case cases[] = {{"pencil.size", "7", true},           {"pencil.color", "0xFF", true},
                        {"rmbkcolor.radiation", "1.5", true}, {"center.allobj", "300", false},
                        {"pencil.size", "x", false},          {"nosuch.field", "1", false}};
  for (const Case& c : cases) EXPECT_EQ(SetManualPageField(s, c.name, c.value), c.accepted) << c.name;
  EXPECT_EQ(s.pencil.size, 7);
  EXPECT_EQ(s.pencil.color, 0xFFu);
  EXPECT_EQ(s.rmbkcolor.radiation, 1.5f);
  EXPECT_EQ(s.center.allobj, 1);
}

}  // namespace
}  // namespace velodoc::testing

namespace velodoc::testing {
namespace {

// A 24-bit snapshot of a top-down grey page.
ImageBuffer SnapshotOf(const cv::Mat& top) {
  ImageBuffer page(top.cols, top.rows, 24);
  for (int r = 0; r < top.rows; ++r) {
    uint8_t* row = page.Row(top.rows - 1 - r);
    for (int x = 0; x < top.cols; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = top.at<uint8_t>(r, x);
  }
  return page;
}

CImageProcessor& Reloaded(CImageProcessor& e, int bits, const ImageBuffer& snapshot) {
  e.Planes().srcBitCount = bits;
  EXPECT_TRUE(ReloadFromSnapshot(e, snapshot.Data(), snapshot.width, snapshot.height));
  return e;
}

TEST(ManualDeskewTest, MethodZeroFindsTheSkewOnGreyAndColourPages) {
  test::TextLayout l;
  l.width = 700;
  l.height = 900;
  const ImageBuffer snapshot = SnapshotOf(test::Turned(test::TextPage(l), -2.0));
  ManualPageSettings s;
  s.correct.method = 0;
  for (int bits : {8, 24}) {
    CImageProcessor e;
    Reloaded(e, bits, snapshot);
    ManualDeskew(e, *BuildManualOperation(kManualDeskew, s));
    EXPECT_NEAR(e.SkewAngle(), 2.0f, 0.3f) << bits;
    EXPECT_GT(e.Result().width, l.width) << bits;  // the turned canvas
    EXPECT_EQ(e.Result().bitCount, bits);
    EXPECT_EQ(e.OutputBits(), bits);
    // Kept size: the page's own size again.
    s.correct.keepsize = 1;
    Reloaded(e, bits, snapshot);
    ManualDeskew(e, *BuildManualOperation(kManualDeskew, s));
    EXPECT_EQ(e.Result().width, l.width) << bits;
    s.correct.keepsize = 0;
  }
}

TEST(ManualDeskewTest, AColourPageNotKeptInColourStaysAsItWas) {
  test::TextLayout l;
  l.width = 700;
  l.height = 900;
  const ImageBuffer snapshot = SnapshotOf(test::Turned(test::TextPage(l), -2.0));
  ManualPageSettings s;
  CImageProcessor e;
  e.Settings().filesave.retaincolor = 0;
  Reloaded(e, 24, snapshot);
  std::vector<UserNotice> got;
  SetNoticeSink([&](const UserNotice& n) { got.push_back(n); });
  ManualDeskew(e, *BuildManualOperation(kManualDeskew, s));
  SetNoticeSink({});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "出错了哦(Error accour)");
  EXPECT_EQ(e.Result().pixels, snapshot.pixels);
  EXPECT_EQ(e.OutputBits(), 24);
}

TEST(ManualCenterTest, TheTextBlockOfAGreyPageMovesToTheMiddle) {
  // Text in the upper part of the page only.
  test::TextLayout l;
  l.width = 700;
  l.height = 900;
  l.marginY = 40;
  cv::Mat top = test::TextPage(l);
  top.rowRange(400, 900).setTo(255);
  const ImageBuffer snapshot = SnapshotOf(top);
  ManualPageSettings s;
  s.center.type = 2;  // vertical
  s.center.allobj = 0;
  s.center.checkscalehor = 0.1f;  // the vertical shift must not use it
  s.center.checkscalever = 2.0f;
  CImageProcessor e;
  Reloaded(e, 8, snapshot);
  ManualCenter(e, *BuildManualOperation(kManualCenter, s));
  // The first dark row from the top moves down.
  const ImageBuffer& out = e.Result();
  int first = -1;
  for (int r = 0; r < out.height && first < 0; ++r)
    for (int x = 0; x < out.width; ++x)
      if (out.Row(out.height - 1 - r)[x] < 128) {
        first = r;
        break;
      }
  EXPECT_GT(first, 150);
  EXPECT_EQ(e.OutputBits(), 8);
}

}  // namespace
}  // namespace velodoc::testing
