/*
 * Helpers for sharp pictures at any device pixel ratio: one renders an SVG in a single colour, the
 * others align a painter to device pixels or copy an image in strips. Sizes and positions are in
 * logical units and are multiplied by the ratio to reach device pixels.
 */
#include "forestry_map/forest/svg_icon.h"

#include <algorithm>
#include <cmath>

#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

namespace forestry_map {

QImage tintedSvg(const QString& path, const QSizeF& logicalSize, const QColor& colour, qreal devicePixelRatio) {
  QSvgRenderer renderer(path);
  // A file that cannot be loaded gives a null image.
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

void snapToPixels(QPainter& painter) {
  const QTransform t = painter.transform();
  // Under scaling or rotation, moving the origin would not align the content, so the painter is
  // left alone.
  if (t.type() > QTransform::TxTranslate) return;
  const qreal ratio = paintRatio(painter);
  // An offset of 10.3 at ratio 2 becomes round(20.6) / 2 = 10.5.
  painter.setTransform(QTransform::fromTranslate(std::round(t.dx() * ratio) / ratio, std::round(t.dy() * ratio) / ratio));
}

qreal paintRatio(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  return device ? device->devicePixelRatioF() : 1.0;
}

void copyInBands(QPainter& painter, const QRect& area, const QImage& image) {
  // The raster engine keeps a copy of fewer than 96 lines on the calling
  // thread.
  constexpr int kBandLines = 64;
  const qreal ratio = image.devicePixelRatio();
  // Bands are counted in logical lines: 32 at ratio 2, which are 64 lines of the image.
  const int band = std::max(1, static_cast<int>(kBandLines / ratio));
  for (int top = area.top(); top <= area.bottom(); top += band) {
    // QRect::bottom() is the last row inside, hence the + 1; 100 rows at ratio 1 are copied as 64
    // and 36.
    const QRect part(area.left(), top, area.width(), std::min(band, area.bottom() - top + 1));
    painter.drawImage(QRectF(part), image,
                      QRectF(part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio));
  }
}

}  // namespace forestry_map
