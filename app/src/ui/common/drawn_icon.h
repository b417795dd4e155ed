#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace ui {

// An icon `size` logical pixels square that `draw(painter, colour)` paints
// in logical pixels, anti-aliased, on a transparent ground, with `ratio`
// pixels to a logical pixel (2: sharp on a screen of twice the density).
// The program's hand-painted icons are made so (a map button's picture,
// drawn on a 24-unit grid scaled to any pixel size, is a pixmap of its own:
// mapButtonIcon); a picture that wants hard edges turns anti-aliasing off
// itself.
template <typename Draw>
QIcon drawnIcon(const QColor& colour, Draw draw, int size = 48, double ratio = 1) {
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  if (ratio != 1) painter.scale(ratio, ratio);
  draw(painter, colour);
  painter.end();
  if (ratio != 1) pixmap.setDevicePixelRatio(ratio);
  return QIcon(pixmap);
}

}  // namespace ui
