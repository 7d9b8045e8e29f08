/*
 * Paints a badge in layers on a transparent pixmap: the coloured rounded square, then at most one
 * white sign, then the optional glyph over both, with sign and glyph scaled from the size.
 */
#include "app/MainWindowArt.h"

#include <QPainter>
#include <QPainterPath>

namespace velodoc {

QPixmap MakeBadge(const QColor& colour, int size, BadgeSign sign, const QString& glyph) {
  QPixmap pm(size, size);
  // A new pixmap's content is undefined, so it is cleared first; the corners outside the rounding
  // stay transparent.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  const qreal r = size / 5.0;
  // The half-pixel inset keeps the antialiased edge inside the pixmap; size 32 gives a 31 by 31
  // square with corner radius 6.4.
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), r, r);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  const qreal s = size;
  switch (sign) {
    case BadgeSign::kPlay: {
      QPainterPath path;
      path.moveTo(s * 0.36, s * 0.25);
      path.lineTo(s * 0.76, s * 0.5);
      path.lineTo(s * 0.36, s * 0.75);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case BadgeSign::kStop: p.drawRect(QRectF(s * 0.3, s * 0.3, s * 0.4, s * 0.4)); break;
    case BadgeSign::kDot: p.drawEllipse(QPointF(s / 2, s / 2), s * 0.18, s * 0.18); break;
    case BadgeSign::kArrow: {
      QPainterPath path;
      path.moveTo(s * 0.25, s * 0.42);
      path.lineTo(s * 0.55, s * 0.42);
      path.lineTo(s * 0.55, s * 0.28);
      path.lineTo(s * 0.8, s * 0.5);
      path.lineTo(s * 0.55, s * 0.72);
      path.lineTo(s * 0.55, s * 0.58);
      path.lineTo(s * 0.25, s * 0.58);
      path.closeSubpath();
      p.drawPath(path);
      break;
    }
    case BadgeSign::kNone: break;
  }
  if (!glyph.isEmpty()) {
    QFont f;
    f.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC"});
    f.setPixelSize(static_cast<int>(size * 0.62));
    f.setBold(true);
    p.setFont(f);
    // Text is drawn with the pen, which is still off from the shapes; without this the glyph would
    // not show.
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, glyph);
  }
  return pm;
}

}  // namespace velodoc
