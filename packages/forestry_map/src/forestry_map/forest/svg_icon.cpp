#include "forestry_map/forest/svg_icon.h"

#include <cmath>

#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

namespace forestry_map {

QImage tintedSvg(const QString& path, const QSizeF& logicalSize, const QColor& colour, qreal devicePixelRatio) {
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
  const QSize pixels(static_cast<int>(std::ceil(logicalSize.width() * ratio)),
                     static_cast<int>(std::ceil(logicalSize.height() * ratio)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
  // Keep the drawn shape's coverage, take the colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), colour);
  painter.end();
  image.setDevicePixelRatio(ratio);
  return image;
}

qreal paintRatio(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  return device ? device->devicePixelRatioF() : 1.0;
}

}  // namespace forestry_map
