/*
 * Draws the workspace's icons as plain shapes on a 48 x 48 grid with y growing downwards. Each
 * function hands `drawnIcon` a lambda that captures nothing and draws with the colour passed to
 * it, so the painting does not depend on the caller's `colour` staying alive. Solid icons switch
 * the pen off and set a brush; line icons use `stroke`, whose round ends let separately drawn
 * lines meet without notches.
 */
#include "ui/workspace/workspace_icons.h"

#include <QPainter>
#include <QPainterPath>

namespace ui::workspace::icons {
namespace {

// A triangle with its tip at (`cx`, `top`) and its base `height` below. `fir(16, 6, 22, 30)` has
// its tip at (16, 6) and its base from x 5 to 27 at y 36.
QPainterPath fir(double cx, double top, double width, double height) {
  QPainterPath path;
  path.moveTo(cx, top);
  path.lineTo(cx + width / 2, top + height);
  path.lineTo(cx - width / 2, top + height);
  path.closeSubpath();
  return path;
}

}  // namespace

QIcon forest(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(fir(16, 6, 22, 30));
    p.drawPath(fir(32, 12, 20, 26));
    // Each trunk starts at its tree's base, y 36 and 38, and both end at y 44, so the trees of
    // unequal height share one ground line.
    p.drawRect(QRectF(14, 36, 4, 8));
    p.drawRect(QRectF(30, 38, 4, 6));
  });
}

QIcon forestOutline(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(fir(16, 6, 22, 30));
    p.drawPath(fir(32, 12, 20, 26));
    // Same trees and ground line as in `forest`, with each trunk a single stroke down the tree's
    // axis.
    p.drawLine(QPointF(16, 36), QPointF(16, 44));
    p.drawLine(QPointF(32, 38), QPointF(32, 44));
  });
}

QIcon tree(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(8, 4, 32, 30));
    // The trunk starts at y 30, inside the crown that ends at y 34, so no gap shows at the crown's
    // curved edge.
    p.drawRect(QRectF(21, 30, 6, 14));
  });
}

QIcon print(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(14, 6, 20, 10));
    p.drawRoundedRect(QRectF(6, 16, 36, 18), 3, 3);
    // The lower sheet begins inside the body, which ends at y 34, and hangs out to y 42; with no
    // brush, both outlines stay visible.
    p.drawRect(QRectF(14, 28, 20, 14));
  });
}

QIcon hand(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c, 3.5));
    p.setBrush(Qt::NoBrush);
    // The outer fingers start at y 14 and the two inner ones at y 8; all end at y 26, where the
    // palm begins. Comparing doubles exactly works because `x` takes the very literals listed.
    for (double x : {14.0, 21.0, 28.0, 35.0}) p.drawLine(QPointF(x, x == 14.0 || x == 35.0 ? 14 : 8), QPointF(x, 26));
    QPainterPath palm;
    // The palm is left open at the top and starts and ends at the feet of the outer fingers, x 14
    // and 35; move them together.
    palm.moveTo(14, 26);
    palm.lineTo(14, 34);
    palm.quadTo(16, 44, 26, 44);
    palm.quadTo(35, 44, 35, 34);
    palm.lineTo(35, 26);
    p.drawPath(palm);
  });
}

QIcon close(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c));
    p.drawLine(QPointF(12, 12), QPointF(36, 36));
    p.drawLine(QPointF(36, 12), QPointF(12, 36));
  });
}

QIcon back(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c));
    p.drawLine(QPointF(10, 24), QPointF(38, 24));
    p.drawLine(QPointF(10, 24), QPointF(22, 12));
    p.drawLine(QPointF(10, 24), QPointF(22, 36));
  });
}

QIcon search(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c));
    p.drawEllipse(QRectF(8, 8, 22, 22));
    // The handle starts at the lens's rim: centre 19 plus 11 times cos 45° is about 26.8 on both
    // axes.
    p.drawLine(QPointF(27, 27), QPointF(40, 40));
  });
}

QIcon check(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c, 5));
    p.drawLine(QPointF(8, 25), QPointF(19, 36));
    p.drawLine(QPointF(19, 36), QPointF(40, 13));
  });
}

QIcon checkCircle(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(4, 4, 40, 40));
    // The tick must follow the disc, or the disc would cover it. Its translucent black is fixed,
    // whatever the icon's colour.
    p.setPen(stroke(QColor(0, 0, 0, 200), 4.5));
    p.drawLine(QPointF(14, 24), QPointF(21, 31));
    p.drawLine(QPointF(21, 31), QPointF(34, 17));
  });
}

QIcon chevron(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c));
    p.drawLine(QPointF(18, 12), QPointF(30, 24));
    p.drawLine(QPointF(30, 24), QPointF(18, 36));
  });
}

QIcon folder(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath path;
    path.moveTo(4, 10);
    path.lineTo(18, 10);
    // The slope from (18, 10) to (22, 15) forms the tab's right edge and leads into the lower top
    // edge of the folder.
    path.lineTo(22, 15);
    path.lineTo(44, 15);
    path.lineTo(44, 40);
    path.lineTo(4, 40);
    path.closeSubpath();
    p.drawPath(path);
  });
}

QIcon refresh(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // runs from 60° through 300° to 360°, leaving the gap at the upper right.
    p.drawArc(QRectF(9, 9, 30, 30), 60 * 16, 300 * 16);
    // The arrowhead's two strokes meet at (33, 14), close to the arc's start near (31.5, 11); a
    // change to the start angle has to move them too.
    p.drawLine(QPointF(32, 6), QPointF(33, 14));
    p.drawLine(QPointF(33, 14), QPointF(25, 15));
  });
}

QIcon error(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c));
    p.drawEllipse(QRectF(6, 6, 36, 36));
    p.drawLine(QPointF(24, 14), QPointF(24, 27));
    // With the round cap a single point comes out as a dot as wide as the pen, 4 units.
    p.drawPoint(QPointF(24, 34));
  });
}

QIcon bin(const QColor& colour) {
  return drawnIcon(colour, [](QPainter& p, const QColor& c) {
    p.setPen(stroke(c, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 12), QPointF(40, 12));
    // The handle's open outline starts and ends on the lid line at y 12, as does the body below,
    // which narrows from 24 wide at the lid to 18 at the bottom.
    p.drawPolyline(QPolygonF({QPointF(19, 12), QPointF(19, 6), QPointF(29, 6), QPointF(29, 12)}));
    p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(15, 42), QPointF(33, 42), QPointF(36, 12)}));
    p.drawLine(QPointF(21, 20), QPointF(21, 34));
    p.drawLine(QPointF(27, 20), QPointF(27, 34));
  });
}

}  // namespace ui::workspace::icons
