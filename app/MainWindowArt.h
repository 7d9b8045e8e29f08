#pragma once
// The main window's small pictures, drawn in code: a rounded badge in one
// colour with a glyph or a sign.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace velodoc {

enum class BadgeSign { kNone, kPlay, kStop, kDot, kArrow };

QPixmap MakeBadge(const QColor& colour, int size, BadgeSign sign, const QString& glyph = {});

// The colours of the two tabs and of idle pictures.
inline const QColor kProcessBlue(25, 149, 221);
inline const QColor kCheckRed(201, 27, 96);
inline const QColor kBusyOrange(200, 127, 0);
inline const QColor kIdleGrey(160, 160, 160);

}  // namespace velodoc
