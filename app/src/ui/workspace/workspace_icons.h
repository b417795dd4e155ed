#pragma once

#include <QColor>
#include <QIcon>
#include <QPen>

#include "ui/common/drawn_icon.h"

namespace ui::workspace::icons {

// The icons' line: round caps and joins.
inline QPen stroke(const QColor& colour, double width = 4) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Drawn icons of the workspace in one colour (ui::drawnIcon, 48 x 48).
QIcon forest(const QColor& colour);
QIcon forestOutline(const QColor& colour);
QIcon tree(const QColor& colour);
QIcon print(const QColor& colour);
QIcon hand(const QColor& colour);
QIcon close(const QColor& colour);
QIcon back(const QColor& colour);
QIcon search(const QColor& colour);
QIcon check(const QColor& colour);
QIcon checkCircle(const QColor& colour);
QIcon chevron(const QColor& colour);
QIcon folder(const QColor& colour);
QIcon refresh(const QColor& colour);
QIcon error(const QColor& colour);
QIcon bin(const QColor& colour);

}  // namespace ui::workspace::icons
