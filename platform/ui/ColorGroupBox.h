#pragma once
// A group frame with its caption in colours of its own: a one-pixel frame in
// the frame colour from 7 pixels below the top to the bottom, and the caption
// at (10, 0) in the caption colour on the parent's background, covering the
// frame's top line. Children are laid out inside the frame.
#include <QColor>
#include <QWidget>

#include "core/ProcessSettings.h"  // ColorRef, MakeColorRef

namespace velodoc {

QColor ToQColor(ColorRef colour);

class CColorGroupBox : public QWidget {
  Q_OBJECT
 public:
  explicit CColorGroupBox(const QString& text = {}, QWidget* parent = nullptr);

  QString Text() const { return m_text; }
  void SetText(const QString& text);

  // Written by the owner, which then repaints the box (update()).
  ColorRef m_crFrame = MakeColorRef(0, 180, 0);
  ColorRef m_crText = MakeColorRef(0, 0, 0);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
};

}  // namespace velodoc
