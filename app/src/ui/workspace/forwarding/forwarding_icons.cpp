/*
 * Draws the forwarder's icons as vector shapes through drawnIcon(), which takes a colour and a
 * lambda that paints with it. The lambdas capture nothing, so a shape depends on the painter and
 * colour passed in. The shapes share one grid, with y growing downwards and their points lying
 * between 0 and 48, so a new icon has to keep to that range to match the others in size.
 */
#include "ui/workspace/forwarding/forwarding_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/workspace/workspace_icons.h"

namespace ui::workspace::forwarding::icons {

using workspace::icons::stroke;

QIcon lorry(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRect(QRectF(4, 12, 26, 20));
    QPainterPath cab;
    cab.moveTo(32, 18);
    cab.lineTo(40, 18);
    cab.lineTo(45, 26);
    cab.lineTo(45, 32);
    cab.lineTo(32, 32);
    cab.closeSubpath();
    p.drawPath(cab);
    p.drawEllipse(QPointF(13, 36), 5, 5);
    p.drawEllipse(QPointF(37, 36), 5, 5);
  });
}

QIcon flag(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c, 4));
    p.drawLine(QPointF(12, 6), QPointF(12, 44));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath cloth;
    cloth.moveTo(14, 8);
    cloth.lineTo(40, 8);
    cloth.lineTo(34, 16);
    cloth.lineTo(40, 24);
    cloth.lineTo(14, 24);
    cloth.closeSubpath();
    p.drawPath(cloth);
  });
}

QIcon addLocation(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    QPainterPath pin;
    pin.moveTo(24, 44);
    pin.cubicTo(14, 32, 8, 24, 8, 18);
    // Qt counts angles anticlockwise from three o'clock, so this starts at the left, at (8, 18)
    // where the curve before it ended, and the negative sweep runs clockwise over the top to (40,
    // 18).
    pin.arcTo(QRectF(8, 2, 32, 32), 180, -180);
    pin.cubicTo(40, 24, 34, 32, 24, 44);
    pin.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(pin);
    // The plus is centred on (24, 18), the middle of the pin's round head, and must follow the
    // fill or it would be covered.
    p.setPen(stroke(Qt::white, 3.5));
    p.drawLine(QPointF(24, 11), QPointF(24, 25));
    p.drawLine(QPointF(17, 18), QPointF(31, 18));
  });
}

QIcon pencil(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath body;
    body.moveTo(32, 6);
    body.lineTo(42, 16);
    body.lineTo(16, 42);
    body.lineTo(6, 42);
    body.lineTo(6, 32);
    body.closeSubpath();
    p.drawPath(body);
  });
}

QIcon undo(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c, 4));
    QPainterPath bow;
    bow.moveTo(12, 20);
    bow.lineTo(30, 20);
    bow.cubicTo(46, 20, 46, 40, 30, 40);
    bow.lineTo(18, 40);
    p.drawPath(bow);
    p.drawLine(QPointF(12, 20), QPointF(20, 12));
    p.drawLine(QPointF(12, 20), QPointF(20, 28));
  });
}

}  // namespace ui::workspace::forwarding::icons
