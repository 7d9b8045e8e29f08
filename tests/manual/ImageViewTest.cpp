/*
 * Checks the arithmetic behind the picture view on plain values and byte buffers, with no widget
 * involved. Most tests start from one of two frames in a 600 x 800 view: a large page shrunk to
 * 0.2 with zero offsets, and a small picture at zoom 1 with negative offsets. The mappings share
 * one rule: view point plus offset, divided by the zoom, gives the picture pixel; pencil points
 * also have their rows flipped. Wheel notches and pencil drags keep state between calls, so their
 * cases each use a new object.
 */
#include <gtest/gtest.h>

#include <vector>

#include "manual/ImageView.h"

namespace velodoc::manual {
namespace {

// A 3000 x 4000 page fitted into a 600 x 800 view.
ViewFrame LargeFitted() {
  ViewFrame f{3000, 4000};
  // The last argument is the zoom to keep when the view has no pixels. The zoom must be set before
  // centring, since the offsets come from the scaled size.
  f.zoom = FitZoom(3000, 4000, 600, 800, 1.0f);
  CenterFrame(f, 600, 800);
  return f;
}

// A 300 x 200 picture centred in the same view: negative offsets.
ViewFrame SmallCentred() {
  ViewFrame f{300, 200};
  f.zoom = FitZoom(300, 200, 600, 800, 1.0f);
  CenterFrame(f, 600, 800);
  return f;
}

TEST(ImageViewFraming, LargePageFitsAtTheSmallestZoomAndCentred) {
  const ViewFrame f = LargeFitted();
  EXPECT_FLOAT_EQ(f.zoom, 0.2f);
  EXPECT_EQ(f.ScaledWidth(), 600);
  EXPECT_EQ(f.ScaledHeight(), 800);
  EXPECT_EQ(f.offsetX, 0);
  EXPECT_EQ(f.offsetY, 0);
}

TEST(ImageViewFraming, SmallPictureIsNotEnlargedAndCentredWithNegativeOffsets) {
  const ViewFrame f = SmallCentred();
  EXPECT_EQ(f.zoom, 1.0f);
  // An offset is half the scaled size less half the view size, so a picture smaller than the view
  // gets a negative one.
  EXPECT_EQ(f.offsetX, 150 - 300);
  EXPECT_EQ(f.offsetY, 100 - 400);
}

TEST(ImageViewFraming, FitTakesTheTighterSideAndAViewWithoutPixelsKeepsTheZoom) {
  // The width asks for 600 / 1200 = 0.5 and the height for 800 / 800 = 1; the smaller value wins,
  // so the whole picture is visible.
  EXPECT_FLOAT_EQ(FitZoom(1200, 800, 600, 800, 1.0f), 0.5f);  // only the width is too large
  EXPECT_FLOAT_EQ(FitZoom(600, 1600, 600, 800, 1.0f), 0.5f);  // only the height
  EXPECT_FLOAT_EQ(FitZoom(3000, 4000, 0, 800, 0.7f), 0.7f);
  EXPECT_FLOAT_EQ(FitZoom(3000, 4000, 600, 0, 0.7f), 0.7f);
}

TEST(ImageViewWheel, ZoomStaysWithinItsBounds) {
  ViewFrame f = LargeFitted();
  // A notch against the bound still returns true; false is the answer when there is no picture to
  // zoom.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WheelZoom(f, {300, 400}, false));
  EXPECT_FLOAT_EQ(f.zoom, 0.2f);
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(WheelZoom(f, {300, 400}, true));
  EXPECT_FLOAT_EQ(f.zoom, 1.0f);
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(WheelZoom(f, {300, 400}, false));
  EXPECT_FLOAT_EQ(f.zoom, 0.2f);
}

TEST(ImageViewWheel, ThePicturePointUnderThePointerStaysUnderIt) {
  const ViewPoint pointers[] = {{0, 0}, {300, 400}, {599, 799}, {123, 654}};
  for (const ViewPoint p : pointers) {
    ViewFrame f = LargeFitted();
    // The changes of direction matter: both zooming in and zooming out have to hold the point. The
    // position is taken again before each notch, so rounding is judged per step and does not pile
    // up.
    for (const bool forward : {true, true, true, false, true, false, false}) {
      const float beforeX = static_cast<float>(f.offsetX + p.x) / f.zoom;
      const float beforeY = static_cast<float>(f.offsetY + p.y) / f.zoom;
      ASSERT_TRUE(WheelZoom(f, p, forward));
      // To truncation: at most a scaled pixel or two, in picture pixels.
      const float slack = 2.0f / f.zoom + 1.0f;
      // The slack depends on the zoom after the notch: at 0.3 it is 2 / 0.3 + 1, about 7.7 picture
      // pixels.
      EXPECT_NEAR(static_cast<float>(f.offsetX + p.x) / f.zoom, beforeX, slack) << p.x << "," << p.y;
      EXPECT_NEAR(static_cast<float>(f.offsetY + p.y) / f.zoom, beforeY, slack) << p.x << "," << p.y;
    }
  }
}

TEST(ImageViewWheel, AnEmptyViewIgnoresTheWheel) {
  ViewFrame f;  // no picture: the anchor would divide by zero
  // A value other than the default shows that a refused call leaves the offsets alone.
  f.offsetX = 7;
  EXPECT_FALSE(AnchorAt(f, {10, 10}));
  EXPECT_FALSE(WheelZoom(f, {10, 10}, true));
  EXPECT_EQ(f.zoom, 1.0f);
  EXPECT_EQ(f.offsetX, 7);
}

TEST(ImageViewWheel, NotchesAddUpFromSmallDeltas) {
  struct Case {
    const char* what;
    std::vector<int> deltas;
    std::vector<int> notches;
  };
  const Case cases[] = {
      {"one notch forward", {120}, {1}},
      {"one notch backward", {-120}, {-1}},
      {"two notches at once", {240}, {2}},
      {"halves add up", {60, 60}, {0, 1}},
      {"thirds add up", {40, 40, 40}, {0, 0, 1}},
      {"the rest waits", {180, 60}, {1, 1}},
      {"a horizontal wheel has no vertical delta", {0, 0}, {0, 0}},
      {"back and forth cancel", {60, -60, -120}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    // The counter carries its remainder from call to call: 180 gives one notch and leaves 60, and
    // the next 60 completes the second. A new one per case keeps remainders apart.
    CWheelNotches n;
    std::vector<int> got;
    for (const int d : c.deltas) got.push_back(n.Add(d));
    EXPECT_EQ(got, c.notches) << c.what;
  }
}

TEST(ImageViewBoxes, BoxesAreSortedClippedAndScaled) {
  struct Case {
    const char* what;
    ViewFrame frame;
    ViewRect box;
    ViewRect picture;
  };
  // For the first box 10 / 0.2 = 50 and 110 / 0.2 = 550 across, 20 / 0.2 = 100 and 220 / 0.2 =
  // 1100 down. The other drag directions name the same corners and must give the same result.
  const Case cases[] = {
      {"dragged down-right", LargeFitted(), {10, 20, 110, 220}, {50, 100, 550, 1100}},
      {"dragged up-left", LargeFitted(), {110, 220, 10, 20}, {50, 100, 550, 1100}},
      {"dragged up-right", LargeFitted(), {10, 220, 110, 20}, {50, 100, 550, 1100}},
      {"beyond every edge", LargeFitted(), {-50, -60, 700, 900}, {0, 0, 3000, 4000}},
      {"beyond the right and bottom only", LargeFitted(), {500, 700, 650, 850}, {2500, 3500, 3000, 4000}},
      {"small picture: clipped to where it lies", SmallCentred(), {100, 250, 500, 600}, {0, 0, 300, 200}},
      {"small picture: inside", SmallCentred(), {160, 310, 170, 330}, {10, 10, 20, 30}},
  };
  for (const Case& c : cases) {
    const std::optional<ViewRect> got = BoxToPicture(c.frame, c.box);
    // The assertion has to stop the test here, because the next line dereferences the result.
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(*got, c.picture) << c.what;
  }
}

TEST(ImageViewBoxes, ABoxWithoutAreaMakesNoBox) {
  struct Case {
    const char* what;
    ViewFrame frame;
    ViewRect box;
  };
  // The small picture covers columns 150 to 449 and rows 300 to 499. A box ending at 150 or
  // starting at row 500 therefore has nothing left after clipping, though it had an area of its
  // own.
  const Case cases[] = {
      {"zero width", LargeFitted(), {10, 20, 10, 220}},
      {"zero height", LargeFitted(), {10, 20, 110, 20}},
      {"a click", LargeFitted(), {10, 20, 10, 20}},
      {"left of a small picture", SmallCentred(), {10, 310, 140, 330}},
      {"below a small picture", SmallCentred(), {160, 500, 170, 700}},
      {"only touching its edge", SmallCentred(), {100, 310, 150, 330}},
      {"no picture", ViewFrame{}, {0, 0, 10, 10}},
  };
  for (const Case& c : cases) EXPECT_FALSE(BoxToPicture(c.frame, c.box)) << c.what;
}

TEST(ImageViewPoints, PencilPointsCountRowsFromTheBottom) {
  const ViewFrame large = LargeFitted();
  // The row is flipped in scaled pixels and divided afterwards: 799 - 0 = 799, and 799 / 0.2 =
  // 3995. Flipping after the division would give 3999.
  EXPECT_EQ(PencilPointToPicture(large, {0, 0}), (ViewPoint{0, 3995}));
  EXPECT_EQ(PencilPointToPicture(large, {599, 799}), (ViewPoint{2995, 0}));
  const ViewFrame small = SmallCentred();
  EXPECT_EQ(PencilPointToPicture(small, {150, 300}), (ViewPoint{0, 199}));
  EXPECT_EQ(PencilPointToPicture(small, {449, 499}), (ViewPoint{299, 0}));
}

TEST(ImageViewPoints, PickingFindsThePixelOnlyInsideThePicture) {
  const ViewFrame small = SmallCentred();
  // Picked pixels count rows from the top, unlike pencil points: the same corner is row 0 here and
  // row 199 there.
  EXPECT_EQ(PickedPixel(small, {150, 300}), (ViewPoint{0, 0}));
  EXPECT_EQ(PickedPixel(small, {449, 499}), (ViewPoint{299, 199}));
  EXPECT_FALSE(PickedPixel(small, {149, 300}));
  EXPECT_FALSE(PickedPixel(small, {150, 299}));
  EXPECT_FALSE(PickedPixel(small, {450, 300}));
  EXPECT_FALSE(PickedPixel(small, {150, 500}));
  EXPECT_EQ(PickedPixel(LargeFitted(), {599, 799}), (ViewPoint{2995, 3995}));
}

TEST(ImageViewPencil, CtrlKeepsTheStrokeOnTheAxisItFirstMovesAlong) {
  struct Case {
    const char* what;
    std::vector<ViewPoint> moves;
    std::vector<ViewPoint> points;
    CPencilDrag::Axis axis;
  };
  const Case cases[] = {
      {"8 right and 3 down at once", {{108, 103}}, {{100, 100}, {108, 100}}, CPencilDrag::kHorizontal},
      {"8 right and 3 down in steps",
       {{102, 101}, {105, 102}, {108, 103}},
       {{100, 100}, {100, 100}, {100, 100}, {108, 100}},
       CPencilDrag::kHorizontal},
      {"3 right and 8 down", {{103, 108}}, {{100, 100}, {100, 108}}, CPencilDrag::kVertical},
      {"equal distances go horizontal", {{106, 106}}, {{100, 100}, {106, 100}}, CPencilDrag::kHorizontal},
      {"within 5 pixels stays undecided", {{105, 95}}, {{100, 100}, {100, 95}}, CPencilDrag::kUndecided},
  };
  for (const Case& c : cases) {
    CPencilDrag drag;
    drag.Start({100, 100});
    // Each move appends a point even while the axis is undecided, so three moves after the start
    // make four points. The second argument says whether Ctrl is held.
    for (const ViewPoint p : c.moves) drag.Move(p, true);
    EXPECT_EQ(drag.Points(), c.points) << c.what;
    EXPECT_EQ(drag.CurrentAxis(), c.axis) << c.what;
  }
}

TEST(ImageViewPencil, ReleasingCtrlDrawsFreelyAndPressingItAgainKeepsTheAxis) {
  CPencilDrag drag;
  drag.Start({100, 100});
  drag.Move({120, 102}, true);
  drag.Move({130, 140}, false);
  drag.Move({150, 160}, true);
  // The axis chosen by the first move survives the free one, but the held row is that of the last
  // point: (150, 160) becomes (150, 140), not (150, 100).
  const std::vector<ViewPoint> expected = {{100, 100}, {120, 100}, {130, 140}, {150, 140}};
  EXPECT_EQ(drag.Points(), expected);
}

TEST(ImageViewPencil, ThinningKeepsTheEndsAndPointsMoreThan15Away) {
  struct Case {
    const char* what;
    std::vector<ViewPoint> points;
    std::vector<ViewPoint> kept;
  };
  // The distance is truncated before it is compared with 15: 11 and 11 give 15.56, which counts as
  // 15. The final point stays however close it is, as (20, 0) does only 4 after (16, 0).
  const Case cases[] = {
      {"two close points", {{0, 0}, {3, 4}}, {{0, 0}, {3, 4}}},
      {"one point", {{5, 5}}, {{5, 5}}},
      {"exactly 15 away goes", {{0, 0}, {15, 0}, {20, 0}}, {{0, 0}, {20, 0}}},
      {"16 away stays", {{0, 0}, {16, 0}, {20, 0}}, {{0, 0}, {16, 0}, {20, 0}}},
      {"15.56 truncates to 15 and goes", {{0, 0}, {11, 11}, {40, 40}}, {{0, 0}, {40, 40}}},
      {"measured from the last kept point",
       {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}},
       {{0, 0}, {20, 0}, {40, 0}}},
      {"no points", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ThinStroke(c.points), c.kept) << c.what;
}

TEST(ImageViewBackground, PatternsAndPlainColours) {
  constexpr int w = 40, h = 40;
  constexpr size_t stride = w * 3;
  std::vector<uint8_t> buf(stride * h);
  // Reads the blue byte alone, which is enough to tell the grey of 200 from the white of 255.
  auto at = [&](int x, int y) { return buf[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3]; };
  FillBackground(buf.data(), w, h, stride, 0, 0);
  EXPECT_EQ(at(0, 0), 200);
  EXPECT_EQ(at(14, 0), 200);
  EXPECT_EQ(at(15, 0), 255);
  EXPECT_EQ(at(0, 15), 255);
  EXPECT_EQ(at(15, 15), 200);
  FillBackground(buf.data(), w, h, stride, 1, 0);
  EXPECT_EQ(at(9, 9), 200);
  EXPECT_EQ(at(10, 9), 255);
  EXPECT_EQ(at(10, 10), 200);
  FillBackground(buf.data(), w, h, stride, 2, 0);  // 护眼绿色: 199, 237, 204
  // The colour is named red, green, blue but stored blue first, so 204 is in byte 0 and 199 in
  // byte 2.
  EXPECT_EQ(buf[0], 204);
  EXPECT_EQ(buf[1], 237);
  EXPECT_EQ(buf[2], 199);
  FillBackground(buf.data(), w, h, stride, 3, 7);  // index modulo 4: black
  // The last pixel is checked to show that the fill reaches the end of the buffer.
  EXPECT_EQ(at(w - 1, h - 1), 0);
  EXPECT_EQ(BackgroundColour(5), 0xFFFFFFu);
}

TEST(ImageViewScaling, TheViewsCopyIsTopDownPickedByTopDownRowsAndAreaAveraged) {
  // 4 x 4 bottom-up: the bottom two rows 0, the top two rows 200 in the left
  // half and 100 in the right.
  constexpr int w = 4, h = 4;
  constexpr size_t stride = 12;
  std::vector<uint8_t> src(stride * h, 0);
  // Stored rows 2 and 3 are the picture's top rows because the source is bottom-up; CopyTopDown
  // must move them to rows 0 and 1.
  for (int y = 2; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) std::fill_n(src.begin() + y * stride + x * 3, 3, x < 2 ? 200 : 100);
  }
  src[0] = 40;  // the bottom-left pixel's blue: a quarter of it shows in the average
  // The filler 77 appears in none of the expected results, so a byte left unwritten would show.
  std::vector<uint8_t> copy(stride * h, 77);
  CopyTopDown(src.data(), w, h, stride, copy.data(), stride);
  EXPECT_EQ(PixelColour(copy.data(), stride, {0, 0}), MakeColorRef(200, 200, 200));
  EXPECT_EQ(PixelColour(copy.data(), stride, {3, 1}), MakeColorRef(100, 100, 100));
  EXPECT_EQ(PixelColour(copy.data(), stride, {0, 3}), MakeColorRef(0, 0, 40));

  std::vector<uint8_t> half(2 * 2 * 3, 77);
  // Each target pixel averages a 2 x 2 block; the bottom-left one gets blue (40 + 0 + 0 + 0) / 4 =
  // 10. The target stride of 6 has no padding.
  ScaleIntoBuffer(copy.data(), w, h, stride, half.data(), 2, 2, 6);
  const std::vector<uint8_t> expectedHalf = {200, 200, 200, 100, 100, 100, 10, 0, 0, 0, 0, 0};
  EXPECT_EQ(half, expectedHalf);

  std::vector<uint8_t> same(stride * h, 77);
  ScaleIntoBuffer(copy.data(), w, h, stride, same.data(), w, h, stride);
  EXPECT_EQ(same, copy);
}

}  // namespace
}  // namespace velodoc::manual
