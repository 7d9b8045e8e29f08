/*
 * Drives a CImagePannel with hand-made Qt mouse and wheel events and checks three results: the
 * view's zoom and offsets, the pixels that Compose paints, and what reaches the owner and the
 * parent window. The fixture holds one 600 x 800 view; a recorder keeps the messages meant for its
 * parent, and a fake owner names the drag tool and stores each callback. A test sets a picture,
 * then the owner's tool, then sends events, and calls Compose before it reads pixels, since the
 * composed image is that call's result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <vector>

#include "core/Messages.h"
#include "manual/ImagePannel.h"
#include "platform/ui/UiRecorder.h"
#include "tests/ui/QtTestApp.h"

namespace velodoc::manual {
namespace {

// A bottom-up 24-bit picture of one colour, rows padded to 4 bytes.
std::vector<uint8_t> Plain(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  // Adding 3 and clearing the two low bits rounds a row up to a multiple of 4: a width of 3 gives
  // 9 bytes and a stride of 12, a width of 300 stays at 900.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
  std::vector<uint8_t> px(stride * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = px.data() + y * stride + x * 3;
      // Bytes lie blue, green, red, so a picture made with 10, 20, 30 is expected back as
      // QColor(30, 20, 10).
      p[0] = b, p[1] = g, p[2] = r;
    }
  }
  return px;
}

// The manual window's side, recorded.
class FakeOwner : public CImagePannelOwner {
 public:
  ViewTool tool = ViewTool::kPan;
  std::vector<std::pair<ViewTool, ViewRect>> boxes;
  std::vector<std::vector<ViewPoint>> strokes;
  std::vector<ColorRef> colours;
  int liveStrokes = 0;
  QSize liveBuffer;

  ViewTool DragTool() const override { return tool; }
  void BoxDrawn(ViewTool t, const ViewRect& box) override { boxes.emplace_back(t, box); }
  void StrokeDrawn(const std::vector<ViewPoint>& points) override { strokes.push_back(points); }
  void ColourPicked(ColorRef colour) override { colours.push_back(colour); }
  // Marks each point blue: the points are the buffer's own rows.
  void DrawLiveStroke(const std::vector<ViewPoint>& points, uint8_t* bgr, int width, int height,
                      int stride) override {
    // Calls without points are not counted, so the counter tells how many composed frames showed a
    // stroke in progress.
    if (!points.empty()) ++liveStrokes;
    liveBuffer = QSize(width, height);
    for (const ViewPoint& p : points) {
      // The row is used as it comes, with no flip, and nothing is clipped: points must lie inside
      // width x height.
      uint8_t* px = bgr + static_cast<size_t>(p.y) * stride + static_cast<size_t>(p.x) * 3;
      px[0] = 255, px[1] = 0, px[2] = 0;
    }
  }
};

class ImagePannelTest : public ::testing::Test {
 protected:
  // Members are built in declaration order and destroyed in reverse. The view comes last because
  // it holds pointers to the parent and the owner, and because a Qt parent deletes children it
  // still has, which must not happen to a member object.
  ImagePannelTest() : m_scoped(m_recorder) {
    m_recorder.deliverMessages = false;
    m_parent.resize(600, 800);
    view.resize(600, 800);
  }

  // A 300 x 200 white picture centred in the 600 x 800 view: offsets -150, -300.
  void ShowSmall() {
    const std::vector<uint8_t> px = Plain(300, 200, 255, 255, 255);
    view.SetImage(px.data(), 300, 200);
    // The fit leaves the zoom at 1 and sends one zoom message, which tests that count messages
    // must include. From here a view point plus the offset is the picture point: (160, 310) is
    // (10, 10).
    view.FitToWindow();
  }

  void Press(QPoint p) { Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier); }
  void Move(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Qt reports a move with no changed button and the held ones in the mask; a release names the
    // button that went up and has an empty mask.
    Send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
  }
  void Release(QPoint p) {
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  }
  void Drag(QPoint from, QPoint to) {
    Press(from);
    Move(to);
    Release(to);
  }
  void Wheel(QPoint p, QPoint angle, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    // The pixel delta stays null, so the movement is in the angle alone, where 120 is one notch.
    QWheelEvent e(p, view.mapToGlobal(p), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &e);
  }
  int ZoomMessages() const {
    int n = 0;
    for (const ui::RecordedMessage& m : m_recorder.Messages()) {
      if (m.msg == WM_VIEW_ZOOMED && m.target == &m_parent) ++n;
    }
    return n;
  }

  ui::CUiRecorder m_recorder;
  ui::ScopedUiServices m_scoped;
  QWidget m_parent;
  FakeOwner owner;
  CImagePannel view{&m_parent, &owner};

 private:
  void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, QPointF(p), QPointF(view.mapToGlobal(p)), button, buttons, mods);
    QApplication::sendEvent(&view, &e);
  }
};

TEST_F(ImagePannelTest, ALargePageFitsAtTheSmallestZoomCentredAndTheWheelKeepsItsBounds) {
  // Both sides ask for the same zoom, 600 / 3000 = 800 / 4000 = 0.2, so the page fills the view
  // exactly and both offsets are 0.
  const std::vector<uint8_t> px = Plain(3000, 4000, 10, 20, 30);
  view.SetImage(px.data(), 3000, 4000);
  view.FitToWindow();
  EXPECT_FLOAT_EQ(view.Zoom(), 0.2f);
  EXPECT_EQ(view.Frame().offsetX, 0);
  EXPECT_EQ(view.Frame().offsetY, 0);
  EXPECT_EQ(ZoomMessages(), 1);

  Wheel({300, 400}, {0, -120});
  EXPECT_FLOAT_EQ(view.Zoom(), 0.2f);
  // Eight steps of 0.1 lead from 0.2 to 1.0 and the last two push against the bound. Notches that
  // change nothing still count: 1 for the fit, 1 down and 10 up make 12.
  for (int i = 0; i < 10; ++i) Wheel({300, 400}, {0, 120});
  EXPECT_FLOAT_EQ(view.Zoom(), 1.0f);
  EXPECT_EQ(ZoomMessages(), 12);  // each notch tells the window
  view.Compose();
  EXPECT_EQ(view.Scaled().size(), QSize(3000, 4000));
  EXPECT_EQ(view.Composed().pixelColor(300, 400), QColor(30, 20, 10));
}

TEST_F(ImagePannelTest, ASmallPictureIsCentredWithTheBackgroundAroundIt) {
  const std::vector<uint8_t> px = Plain(300, 200, 0, 0, 255);  // red
  view.SetImage(px.data(), 300, 200);
  view.FitToWindow();
  EXPECT_EQ(view.Zoom(), 1.0f);
  EXPECT_EQ(view.Frame().offsetX, -150);
  EXPECT_EQ(view.Frame().offsetY, -300);
  view.Compose();
  const QImage& shown = view.Composed();
  EXPECT_EQ(shown.size(), QSize(600, 800));
  // The default pattern alternates grey and white in squares of 15 pixels, so x = 15 is the first
  // white column.
  EXPECT_EQ(shown.pixelColor(0, 0), QColor(200, 200, 200));
  EXPECT_EQ(shown.pixelColor(15, 0), QColor(255, 255, 255));
  EXPECT_EQ(shown.pixelColor(150, 300), QColor(255, 0, 0));
  // The picture covers columns 150 to 449 and rows 300 to 499; this is its last pixel, and the
  // next two checks step one pixel over each edge.
  EXPECT_EQ(shown.pixelColor(449, 499), QColor(255, 0, 0));
  EXPECT_NE(shown.pixelColor(450, 499), QColor(255, 0, 0));
  EXPECT_NE(shown.pixelColor(449, 500), QColor(255, 0, 0));

  view.SetBackground(2, 0);
  view.Compose();
  EXPECT_EQ(view.Composed().pixelColor(0, 0), QColor(199, 237, 204));
}

TEST_F(ImagePannelTest, BoxesReachTheOwnerSortedAndClippedAndAnEmptyBoxDoesNot) {
  ShowSmall();
  struct Case {
    const char* what;
    ViewTool tool;
    QPoint from, to;
    bool drawn;
    ViewRect picture;
  };
  // Expected boxes are in picture pixels with rows from the top and exclusive right and bottom
  // edges. The crop from (200, 550) to (590, 320) becomes columns 50 to 440 and rows 20 to 250,
  // which the 300 x 200 picture cuts to 300 and 200.
  const Case cases[] = {
      {"erase inside, down-right", ViewTool::kEraseInside, {160, 310}, {260, 410}, true, {10, 10, 110, 110}},
      {"erase inside, up-left", ViewTool::kEraseInside, {260, 410}, {160, 310}, true, {10, 10, 110, 110}},
      {"erase outside, beyond the picture",
       ViewTool::kEraseOutside,
       {100, 250},
       {500, 600},
       true,
       {0, 0, 300, 200}},
      {"crop, up-right and beyond", ViewTool::kCrop, {200, 550}, {590, 320}, true, {50, 20, 300, 200}},
      {"zero width", ViewTool::kCrop, {200, 320}, {200, 400}, false, {}},
      {"zero height", ViewTool::kEraseOutside, {200, 320}, {260, 320}, false, {}},
      {"beside the picture", ViewTool::kEraseInside, {10, 10}, {100, 100}, false, {}},
  };
  // While dragged, the box shows dashed over the picture.
  owner.tool = ViewTool::kCrop;
  Press({160, 310});
  Move({260, 410});
  view.Compose();
  int black = 0;
  // The box's top edge is 101 pixels long. A dashed line blackens some of them but not all, hence
  // the two bounds on the count.
  for (int x = 160; x <= 260; ++x) black += view.Composed().pixelColor(x, 310) == QColor(0, 0, 0);
  EXPECT_GT(black, 20);
  EXPECT_LT(black, 101);
  EXPECT_EQ(view.Composed().pixelColor(200, 350), QColor(255, 255, 255));
  Release({260, 410});
  view.Compose();
  EXPECT_EQ(view.Composed().pixelColor(160, 310), QColor(255, 255, 255));

  for (const Case& c : cases) {
    // The drag before the loop has also delivered a box, and each case expects exactly one.
    owner.boxes.clear();
    owner.tool = c.tool;
    Drag(c.from, c.to);
    if (!c.drawn) {
      EXPECT_TRUE(owner.boxes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(owner.boxes.size(), 1u) << c.what;
    EXPECT_EQ(owner.boxes[0].first, c.tool) << c.what;
    EXPECT_EQ(owner.boxes[0].second, c.picture) << c.what;
    EXPECT_EQ(view.Frame().offsetX, -150) << c.what << ": a box drag does not pan";
  }
}

TEST_F(ImagePannelTest, CtrlPencilLineFollowsThePressRowAndCloseEndsAreKept) {
  ShowSmall();
  owner.tool = ViewTool::kPencil;
  // Press at picture column 50, stored row 99; 8 right and 3 down with Ctrl.
  Press({200, 400});
  Move({208, 403}, Qt::ControlModifier);
  view.Compose();
  EXPECT_EQ(owner.liveStrokes, 1);
  EXPECT_EQ(owner.liveBuffer, QSize(600, 800));
  EXPECT_EQ(view.Composed().pixelColor(200, 400), QColor(0, 0, 255));  // drawn where the pointer was
  EXPECT_EQ(view.Composed().pixelColor(208, 400), QColor(0, 0, 255));
  // The release comes without Ctrl and three rows lower, yet the stroke still ends on the press
  // row: the release point is not added to it.
  Release({208, 403});
  ASSERT_EQ(owner.strokes.size(), 1u);
  EXPECT_EQ(owner.strokes[0], (std::vector<ViewPoint>{{50, 99}, {58, 99}}));

  // Free drawing: two points 5 pixels apart both stay.
  Press({200, 400});
  Move({203, 404});
  Release({203, 404});
  ASSERT_EQ(owner.strokes.size(), 2u);
  // Column 203 - 150 = 53; row 404 - 300 = 104 from the top is 199 - 104 = 95 from the bottom.
  EXPECT_EQ(owner.strokes[1], (std::vector<ViewPoint>{{50, 99}, {53, 95}}));
  EXPECT_EQ(view.Frame().offsetX, -150);
}

TEST_F(ImagePannelTest, PickingWhiteGivesWhiteAndOutsideGivesNothing) {
  ShowSmall();
  owner.tool = ViewTool::kPickColour;
  Drag({200, 400}, {200, 400});
  EXPECT_EQ(owner.colours, (std::vector<ColorRef>{0xFFFFFF}));
  Drag({10, 10}, {10, 10});
  EXPECT_EQ(owner.colours.size(), 1u);
  // A drag in this tool pans; the colour comes from the press point.
  Drag({200, 400}, {230, 420});
  EXPECT_EQ(owner.colours.size(), 2u);
  // The picture follows the pointer, so moving 30 right and 20 down lowers the offsets by the same
  // amounts.
  EXPECT_EQ(view.Frame().offsetX, -150 - 30);
  EXPECT_EQ(view.Frame().offsetY, -300 - 20);
  EXPECT_TRUE(owner.boxes.empty());
  EXPECT_TRUE(owner.strokes.empty());
}

TEST_F(ImagePannelTest, WithoutAnOwnerEveryDragPansAndThePanDoesNotRescale) {
  // The fixture's helpers send to the member view, so the events for this second view are built by
  // hand below.
  CImagePannel plain(&m_parent);
  plain.resize(600, 800);
  const std::vector<uint8_t> px = Plain(1200, 1600, 1, 2, 3);
  plain.SetImage(px.data(), 1200, 1600);
  plain.FitToWindow();
  plain.Compose();
  // A QImage gets a new cache key when its pixels are replaced or changed, so an equal key after
  // the drags shows that the scaled copy was kept.
  const qint64 scaled = plain.Scaled().cacheKey();
  const int x = plain.Frame().offsetX, y = plain.Frame().offsetY;
  for (const QPoint to : {QPoint(250, 380), QPoint(240, 350)}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 400), QPointF(300, 400), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&plain, &press);
    QApplication::sendEvent(&plain, &move);
    QApplication::sendEvent(&plain, &release);
  }
  // Both drags start at (300, 400) and their movements add up: 50 and 60 to the left, 20 and 50
  // upwards.
  EXPECT_EQ(plain.Frame().offsetX, x + 50 + 60);
  EXPECT_EQ(plain.Frame().offsetY, y + 20 + 50);
  plain.Compose();
  EXPECT_EQ(plain.Scaled().cacheKey(), scaled);
  plain.SetZoom(0.4f);
  plain.Compose();
  EXPECT_NE(plain.Scaled().cacheKey(), scaled);
  EXPECT_EQ(plain.Scaled().size(), QSize(480, 640));
}

TEST_F(ImagePannelTest, CtrlWheelStepsAreWholeNotches) {
  ShowSmall();
  struct Case {
    const char* what;
    std::vector<QPoint> deltas;
    float zoom;  // from 1.0
    int messages;
  };
  const Case cases[] = {
      {"one notch", {{0, -120}}, 0.9f, 1},
      {"two halves", {{0, -60}, {0, -60}}, 0.9f, 1},
      {"a half only", {{0, -60}}, 1.0f, 0},
      {"two notches at once", {{0, -240}}, 0.8f, 2},
      {"horizontal wheel", {{-120, 0}, {-240, 0}}, 1.0f, 0},
  };
  for (const Case& c : cases) {
    // Each case needs a new view, because half a notch left over from one case would count towards
    // the next.
    CImagePannel v(&m_parent, &owner);
    v.resize(600, 800);
    const std::vector<uint8_t> px = Plain(300, 200, 255, 255, 255);
    v.SetImage(px.data(), 300, 200);
    m_recorder.Clear();
    for (const QPoint d : c.deltas) {
      QWheelEvent e(QPointF(300, 400), QPointF(300, 400), QPoint(), d, Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
      QApplication::sendEvent(&v, &e);
    }
    EXPECT_FLOAT_EQ(v.Zoom(), c.zoom) << c.what;
    EXPECT_EQ(ZoomMessages(), c.messages) << c.what;
  }
}

TEST_F(ImagePannelTest, TheWindowPassesAWheelOnAtAPointWhichStaysOnThePicturePoint) {
  ShowSmall();
  // Picture column 50, row 100 under the pointer.
  EXPECT_TRUE(view.Wheel({200, 400}, -120));
  EXPECT_FLOAT_EQ(view.Zoom(), 0.9f);
  // Offset plus pointer, divided by the zoom, is the picture point under the pointer: (-150 + 200)
  // / 1 = 50 before the notch. Offsets are whole pixels, and one of them is about 1.1 picture
  // pixels at zoom 0.9, hence the tolerance.
  EXPECT_NEAR((view.Frame().offsetX + 200) / view.Zoom(), 50.0f, 1.5f);
  EXPECT_NEAR((view.Frame().offsetY + 400) / view.Zoom(), 100.0f, 1.5f);
  EXPECT_EQ(ZoomMessages(), 2);  // the fit's and the notch's
  // A point outside the view is not the view's wheel.
  EXPECT_FALSE(view.Wheel({600, 400}, -120));
  // View columns run from 0 to 599, so 600 and -1 are the nearest points outside on either side.
  EXPECT_FALSE(view.Wheel({-1, 400}, -120));
  EXPECT_FLOAT_EQ(view.Zoom(), 0.9f);
  EXPECT_EQ(ZoomMessages(), 2);
}

TEST_F(ImagePannelTest, AnEmptyViewIgnoresTheMouseAndTheWheel) {
  owner.tool = ViewTool::kCrop;
  Drag({10, 10}, {200, 200});
  Wheel({300, 400}, {0, 120});
  EXPECT_TRUE(owner.boxes.empty());
  EXPECT_EQ(view.Zoom(), 1.0f);
  EXPECT_EQ(ZoomMessages(), 0);

  // Bad pictures leave it empty; a good one replaced by a bad one empties it.
  const std::vector<uint8_t> px = Plain(4, 4, 0, 0, 0);
  view.SetImage(nullptr, 4, 4);
  EXPECT_FALSE(view.HasImage());
  view.SetImage(px.data(), 0, 4);
  EXPECT_FALSE(view.HasImage());
  view.SetImage(px.data(), 4, 4);
  EXPECT_TRUE(view.HasImage());
  view.SetImage(px.data(), 4, -1);
  EXPECT_FALSE(view.HasImage());
  // A picture too small to show at its zoom composes as the background alone.
  view.SetImage(px.data(), 4, 4);
  // 4 x 0.2 = 0.8 truncates to a width of 0, so there is no scaled image, and Compose has to cope
  // with that.
  view.SetZoom(0.2f);
  view.Compose();
  EXPECT_TRUE(view.Scaled().isNull());
  EXPECT_EQ(view.Composed().pixelColor(2, 2), QColor(200, 200, 200));
  view.FreeImage();
  view.Compose();
  EXPECT_EQ(view.Composed().pixelColor(0, 0), QColor(200, 200, 200));
}

}  // namespace
}  // namespace velodoc::manual
