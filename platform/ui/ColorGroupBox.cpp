/*
 * Draws a titled frame in two passes, the outline first and the caption over it, so that the
 * caption's background interrupts the top line.
 */
#include "platform/ui/ColorGroupBox.h"

#include <QFontMetrics>
#include <QPainter>

namespace velodoc {

QColor ToQColor(ColorRef c) {
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

CColorGroupBox::CColorGroupBox(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
  QFont f = font();
  f.setFamilies({"微软雅黑", "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  f.setPointSize(10);
  setFont(f);
  const int captionHeight = QFontMetrics(f).height();
  // The top margin follows the font's height, keeping a layout's children below the caption.
  setContentsMargins(8, captionHeight + 2, 8, 6);
}

void CColorGroupBox::SetText(const QString& text) {
  m_text = text;
  update();
}

void CColorGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(QPen(ToQColor(m_crFrame), 1));
  p.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past its rectangle: at height 100 it covers rows 7 to
  // 99.
  p.drawRect(QRect(0, 7, width() - 1, height() - 8));
  if (m_text.isEmpty()) return;
  p.setFont(font());
  const QFontMetrics fm(font());
  const QRect caption(10, 0, fm.horizontalAdvance(m_text), fm.height());
  const QWidget* owner = parentWidget();
  p.fillRect(caption,
             owner ? owner->palette().color(owner->backgroundRole()) : palette().color(QPalette::Window));
  p.setPen(ToQColor(m_crText));
  p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

}  // namespace velodoc
