#pragma once
// The picture control of the manual-processing and scanning windows: shows
// one 24-bit picture at a zoom between 0.2 and 1.0 over a pattern or a plain
// colour, pans by dragging and zooms with the wheel about the pointer. With a
// manual owner a drag may instead draw a box (erase, crop), draw a pencil
// stroke or pick a colour; the view never changes the picture, it hands the
// owner what was drawn in picture pixels. Without an owner a drag only pans.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "manual/ImageView.h"

namespace velodoc::manual {

// The manual window's side of the view.
class CImagePannelOwner {
 public:
  virtual ~CImagePannelOwner() = default;
  // Asked when the left button goes down: what this drag does.
  virtual ViewTool DragTool() const = 0;
  // The pointer moves over the view: the current tool page may set its cursor.
  virtual void PromptToolCursor() {}
  // A box for erasing inside or outside or for cropping: picture pixels,
  // top-down rows, right and bottom exclusive; never empty.
  virtual void BoxDrawn(ViewTool tool, const ViewRect& box) = 0;
  // A pencil stroke: picture pixels, rows counted from the bottom, thinned.
  virtual void StrokeDrawn(const std::vector<ViewPoint>& points) = 0;
  // The colour under the press point in pick-colour mode.
  virtual void ColourPicked(ColorRef colour) = 0;
  // Draws the stroke being dragged into the view's composed picture: points in
  // view pixels, which are the buffer's own rows (top-down, 24-bit BGR).
  virtual void DrawLiveStroke(const std::vector<ViewPoint>& points, uint8_t* bgr, int width, int height,
                              int stride) {
    (void)points, (void)bgr, (void)width, (void)height, (void)stride;
  }
};

class CImagePannel : public QWidget {
 public:
  explicit CImagePannel(QWidget* parent = nullptr, CImagePannelOwner* owner = nullptr);

  void SetOwner(CImagePannelOwner* owner) { m_owner = owner; }

  // Copies a 24-bit BGR picture (rows bottom-up, padded to 4 bytes). Null
  // pixels or a size that is not positive leave the view empty. The zoom and
  // offsets stay: the owner fits or centres afterwards when it wants to.
  void SetImage(const uint8_t* pixels, int width, int height);
  void FreeImage();
  bool HasImage() const { return m_frame.HasImage(); }

  // Shows the whole picture (never enlarged), centred; tells the parent (1124).
  void FitToWindow();
  void CenterImage();
  // Rebuilds the scaled picture when the zoom or picture changed, or when forced.
  void RenderScaledImage(bool force);

  // Owners' zoom buttons and the window's lock: zoom within (0, 1].
  void SetZoom(float zoom);
  float Zoom() const { return m_frame.zoom; }
  const ViewFrame& Frame() const { return m_frame; }
  void SetOffset(int x, int y);

  // A wheel turn at a point of the view (the window passes Ctrl+wheel on with
  // it): a zoom step about the point per whole notch of `angleDeltaY`, smaller
  // deltas adding up. False when the point is outside the view.
  bool Wheel(ViewPoint pointer, int angleDeltaY);

  // 0 checkerboard of 15-pixel squares, 1 of 10-pixel squares, 2 and more a
  // plain colour (the colour index, modulo 4).
  void SetBackground(int style, int colourIndex);

  // The picture composed at the last paint (widget size) and the scaled
  // picture it was composed from.
  const QImage& Composed() const { return m_backBuffer; }
  const QImage& Scaled() const { return m_scaled; }
  // Composes the widget's picture without showing it.
  void Compose();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void NotifyZoom();
  void FinishDrag(ViewPoint release);
  ViewRect CurrentBox() const { return {m_press.x, m_press.y, m_boxEnd.x, m_boxEnd.y}; }

  CImagePannelOwner* m_owner = nullptr;
  ViewFrame m_frame;
  // The view's own copy of the picture, rows top-down as the screen shows them.
  std::vector<uint8_t> m_pixels;
  size_t m_stride = 0;
  // The scaled picture (top-down), rebuilt only when dirty.
  QImage m_scaled;
  bool m_dirty = true;
  // Each paint is composed here, widget size.
  QImage m_backBuffer;
  int m_backgroundStyle = 0;
  int m_backgroundColour = 0;

  // The drag: chosen at the press.
  enum class Drag { kNone, kPan, kBox, kPencil };
  Drag m_drag = Drag::kNone;
  ViewTool m_tool = ViewTool::kPan;
  ViewPoint m_press;
  ViewPoint m_last;
  ViewPoint m_boxEnd;
  CPencilDrag m_stroke;
  CWheelNotches m_notches;
};

}  // namespace velodoc::manual
