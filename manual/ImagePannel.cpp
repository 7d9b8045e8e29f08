/*
 * Shows a picture in a widget and turns mouse drags into pans, boxes, strokes or colour picks.
 * Changes to picture, zoom or offset only alter the frame and mark the scaled copy dirty where
 * needed; the next paint runs Compose, which rescales if dirty and layers background, picture and
 * live drag into the back buffer. A press fixes the tool for the whole drag, moves update it, and
 * FinishDrag converts the result to picture pixels for the owner.
 */
#include "manual/ImagePannel.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Messages.h"
#include "platform/ui/UiServices.h"

namespace velodoc::manual {

namespace {

ViewPoint ToViewPoint(const QPointF& p) {
  const QPoint q = p.toPoint();
  return {q.x(), q.y()};
}

// Copies `from` into `to` with its top-left corner at (x, y), clipped.
void Blit(const QImage& from, QImage& to, int x, int y) {
  // Only the overlap is copied. With x = -30, a 200 wide source and a 100 wide target, left is 0
  // and right is min(100, 170) = 100, and each row is read from source column 30 on.
  const int left = std::max(0, x);
  const int right = std::min(to.width(), x + from.width());
  const int top = std::max(0, y);
  const int bottom = std::min(to.height(), y + from.height());
  if (right <= left || bottom <= top) return;
  const size_t bytes = static_cast<size_t>(right - left) * 3;
  for (int row = top; row < bottom; ++row) {
    std::memcpy(to.scanLine(row) + static_cast<size_t>(left) * 3,
                from.constScanLine(row - y) + static_cast<size_t>(left - x) * 3, bytes);
  }
}

}  // namespace

CImagePannel::CImagePannel(QWidget* parent, CImagePannelOwner* owner) : QWidget(parent), m_owner(owner) {
  // Qt then does not clear the widget before a paint, which works because the back buffer covers
  // all of it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Moves must arrive without a button held too, so that the owner can set its tool cursor.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

void CImagePannel::SetImage(const uint8_t* pixels, int width, int height) {
  FreeImage();
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The source
  // must have the same padding, as the stride serves both sides of the copy.
  m_stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  m_pixels.resize(m_stride * static_cast<size_t>(height));
  CopyTopDown(pixels, width, height, m_stride, m_pixels.data(), m_stride);
  m_frame.imageWidth = width;
  m_frame.imageHeight = height;
  m_dirty = true;
  update();
}

void CImagePannel::FreeImage() {
  if (!HasImage()) return;
  m_pixels = {};
  m_stride = 0;
  m_scaled = QImage();
  m_frame.imageWidth = 0;
  m_frame.imageHeight = 0;
  m_drag = Drag::kNone;
  m_stroke.Clear();
}

void CImagePannel::FitToWindow() {
  m_frame.zoom = FitZoom(m_frame.imageWidth, m_frame.imageHeight, width(), height(), m_frame.zoom);
  m_dirty = true;
  CenterImage();
  NotifyZoom();
}

void CImagePannel::CenterImage() {
  CenterFrame(m_frame, width(), height());
  update();
}

void CImagePannel::SetZoom(float zoom) {
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(zoom > 0.0f)) return;
  m_frame.zoom = std::min(zoom, kMaxViewZoom);
  m_dirty = true;
  update();
}

void CImagePannel::SetOffset(int x, int y) {
  m_frame.offsetX = x;
  m_frame.offsetY = y;
  update();
}

void CImagePannel::SetBackground(int style, int colourIndex) {
  m_backgroundStyle = style;
  m_backgroundColour = colourIndex;
  update();
}

void CImagePannel::RenderScaledImage(bool force) {
  if (!HasImage() || (!m_dirty && !force)) return;
  // Cleared before the size check, so a picture that scales to nothing is not tried again at each
  // paint.
  m_dirty = false;
  const int w = m_frame.ScaledWidth();
  const int h = m_frame.ScaledHeight();
  if (w <= 0 || h <= 0) {
    m_scaled = QImage();
    return;
  }
  if (m_scaled.width() != w || m_scaled.height() != h) m_scaled = QImage(w, h, QImage::Format_BGR888);
  ScaleIntoBuffer(m_pixels.data(), m_frame.imageWidth, m_frame.imageHeight, m_stride, m_scaled.bits(), w, h,
                  static_cast<size_t>(m_scaled.bytesPerLine()));
}

void CImagePannel::Compose() {
  RenderScaledImage(false);
  if (m_backBuffer.size() != size()) m_backBuffer = QImage(size(), QImage::Format_BGR888);
  if (m_backBuffer.isNull()) return;
  FillBackground(m_backBuffer.bits(), m_backBuffer.width(), m_backBuffer.height(),
                 static_cast<size_t>(m_backBuffer.bytesPerLine()), m_backgroundStyle, m_backgroundColour);
  if (m_backgroundStyle >= 2) m_backgroundColour = ((m_backgroundColour % 4) + 4) % 4;
  // The offset is the scaled picture's point at the view's top-left corner, hence the minus sign:
  // offset -40 draws the picture 40 pixels inside the view.
  if (HasImage() && !m_scaled.isNull()) Blit(m_scaled, m_backBuffer, -m_frame.offsetX, -m_frame.offsetY);
  if (m_drag == Drag::kPencil && m_owner != nullptr && !m_stroke.Points().empty()) {
    m_owner->DrawLiveStroke(m_stroke.Points(), m_backBuffer.bits(), m_backBuffer.width(),
                            m_backBuffer.height(), static_cast<int>(m_backBuffer.bytesPerLine()));
  }
  if (m_drag == Drag::kBox) {
    QPainter painter(&m_backBuffer);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(m_press.x, m_press.y), QPoint(m_boxEnd.x, m_boxEnd.y)).normalized());
  }
}

void CImagePannel::paintEvent(QPaintEvent*) {
  Compose();
  QPainter painter(this);
  painter.drawImage(0, 0, m_backBuffer);
}

void CImagePannel::NotifyZoom() {
  ui::PostMessage(parentWidget(), WM_VIEW_ZOOMED, 0, 0);
}

void CImagePannel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !HasImage()) return;
  const ViewPoint p = ToViewPoint(event->position());
  m_stroke.Clear();
  m_press = m_boxEnd = p;
  if (!rect().contains(QPoint(p.x, p.y))) return;
  setFocus(Qt::MouseFocusReason);
  m_last = p;
  // Kept until the release, so a tool change in the middle of a drag does not alter what that drag
  // does.
  m_tool = m_owner != nullptr ? m_owner->DragTool() : ViewTool::kPan;
  switch (m_tool) {
    case ViewTool::kEraseInside:
    case ViewTool::kEraseOutside:
    case ViewTool::kCrop: m_drag = Drag::kBox; break;
    case ViewTool::kPencil:
      m_drag = Drag::kPencil;
      m_stroke.Start(p);
      break;
    // Picking a colour also runs as a pan; FinishDrag tells the two apart by m_tool.
    default: m_drag = Drag::kPan;
  }
}

void CImagePannel::mouseMoveEvent(QMouseEvent* event) {
  if (m_owner != nullptr) m_owner->PromptToolCursor();
  const ViewPoint p = ToViewPoint(event->position());
  switch (m_drag) {
    case Drag::kNone: return;
    case Drag::kBox: m_boxEnd = p; break;
    case Drag::kPencil:
      m_stroke.Move(p, (event->modifiers() & Qt::ControlModifier) != 0);
      // Paints at once, where update() could merge several moves into one later paint.
      repaint();
      return;
    case Drag::kPan:
      // The picture follows the pointer: moving from x = 100 to 110 lowers the offset by 10 and
      // shifts the picture 10 pixels right.
      m_frame.offsetX += m_last.x - p.x;
      m_frame.offsetY += m_last.y - p.y;
      m_last = p;
      break;
  }
  update();
}

void CImagePannel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_drag == Drag::kNone) return;
  FinishDrag(ToViewPoint(event->position()));
}

void CImagePannel::FinishDrag(ViewPoint release) {
  const Drag drag = m_drag;
  // Ended before the owner is called, so that a paint or a FreeImage during the call finds no drag
  // and Compose draws no box or live stroke.
  m_drag = Drag::kNone;
  if (m_owner != nullptr) {
    bool handedOver = false;
    if (drag == Drag::kBox) {
      m_boxEnd = release;
      if (const std::optional<ViewRect> box = BoxToPicture(m_frame, CurrentBox())) {
        m_owner->BoxDrawn(m_tool, *box);
        handedOver = true;
      }
    } else if (drag == Drag::kPencil) {
      // The points are converted into a separate list first, because the owner may call SetImage,
      // whose FreeImage clears m_stroke.
      std::vector<ViewPoint> points;
      points.reserve(m_stroke.Points().size());
      for (const ViewPoint& p : m_stroke.Points()) points.push_back(PencilPointToPicture(m_frame, p));
      m_stroke.Clear();
      m_owner->StrokeDrawn(ThinStroke(points));
      handedOver = true;
    } else if (m_tool == ViewTool::kPickColour) {
      if (const std::optional<ViewPoint> pixel = PickedPixel(m_frame, m_press)) {
        m_owner->ColourPicked(PixelColour(m_pixels.data(), m_stride, *pixel));
      }
    }
    // Forced, so the scaled copy is rebuilt even when nothing marked it dirty.
    if (handedOver) RenderScaledImage(true);
  }
  m_stroke.Clear();
  update();
}

void CImagePannel::wheelEvent(QWheelEvent* event) {
  if (Wheel(ToViewPoint(event->position()), event->angleDelta().y())) {
    event->accept();
  } else {
    // An ignored wheel event goes on to the parent widget.
    event->ignore();
  }
}

bool CImagePannel::Wheel(ViewPoint pointer, int angleDeltaY) {
  if (!rect().contains(QPoint(pointer.x, pointer.y))) return false;
  // Over an empty view the wheel does nothing (there is no picture to anchor).
  if (!HasImage()) return true;
  const int notches = m_notches.Add(angleDeltaY);
  // One step per notch, each with its own anchor and its own message to the parent; a turn of
  // three notches sends three.
  for (int i = 0; i < std::abs(notches); ++i) {
    WheelZoom(m_frame, pointer, notches > 0);
    m_dirty = true;
    NotifyZoom();
  }
  if (notches != 0) update();
  return true;
}

}  // namespace velodoc::manual
