/*
 * Draws a filled rounded rectangle either straight onto the painter or as a stamp from Qt's
 * process-wide pixmap cache. The box is split into a whole-pixel origin and a remainder, and only
 * the remainder enters the cache key, so equal shapes at different places share one picture. Both
 * routes rasterise through the same helper, so they agree in look.
 */
#include "forestry_map/primitives/rounded_rect_picture.h"

#include <cmath>

#include <QPaintDevice>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <QTransform>

namespace forestry_map {

namespace {

void drawDirectly(QPainter& painter, const QRectF& box, double radius, const QColor& colour) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRoundedRect(box, radius, radius);
  painter.restore();
}

bool wholePixels(double v) { return v == std::floor(v); }

}  // namespace

void fillRoundedRect(QPainter& painter, const QRectF& box, double radius, const QColor& colour) {
  const QTransform& transform = painter.worldTransform();
  const QPaintDevice* device = painter.device();
  // Other composition modes could let the picture's transparent corners alter what lies beneath,
  // so they take the direct route.
  if (box.isEmpty() || !device || transform.type() > QTransform::TxTranslate || !wholePixels(transform.dx()) ||
      !wholePixels(transform.dy()) || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
      painter.opacity() != 1.0) {
    drawDirectly(painter, box, radius, colour);
    return;
  }
  // The picture covers the whole pixels the box touches; the box keeps its
  // place within its first pixel.
  const QPointF origin(std::floor(box.left()), std::floor(box.top()));
  const QRectF inside = box.translated(-origin);
  // A 20 x 10 box at (10.25, 4.5) has origin (10, 4) and ends at (20.25, 10.5) inside, giving 21 x
  // 11; at ratio 1.5 the pixmap is 32 x 17 device pixels.
  const QSize size(static_cast<int>(std::ceil(inside.right())), static_cast<int>(std::ceil(inside.bottom())));
  const double ratio = device->devicePixelRatioF();
  const QString key = QStringLiteral("forestry_map:rounded:%1:%2:%3:%4:%5:%6:%7")
                          .arg(inside.left())
                          .arg(inside.top())
                          .arg(inside.width())
                          .arg(inside.height())
                          .arg(radius)
                          .arg(colour.rgba(), 0, 16)
                          .arg(ratio);
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture = QPixmap(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                            static_cast<int>(std::ceil(size.height() * ratio))));
    picture.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so it is cleared before the corners are blended.
    picture.fill(Qt::transparent);
    QPainter draw(&picture);
    drawDirectly(draw, inside, radius, colour);
    draw.end();
    QPixmapCache::insert(key, picture);
  }
  painter.drawPixmap(origin, picture);
}

}  // namespace forestry_map
