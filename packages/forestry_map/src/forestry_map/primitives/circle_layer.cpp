#include "forestry_map/primitives/circle_layer.h"

#include <cmath>

#include <QPen>

namespace forestry_map {

CircleLayer::CircleLayer(std::vector<CircleMarker> circles, QObject* parent)
    : ItemLayer(parent), _circles(std::move(circles)) {}

void CircleLayer::setCircles(std::vector<CircleMarker> circles) {
  _circles = std::move(circles);
  requestRepaint();
}

double CircleLayer::screenRadius(const CircleMarker& c, const Camera& camera) {
  if (!c.radiusInMetres) return c.radius;
  return c.radius / metresPerPixel(c.point.latitude, camera.zoom());
}

void CircleLayer::paint(QPainter& painter, const Camera& camera) {
  const QRectF view(QPointF(0, 0), camera.viewSize());
  painter.setRenderHint(QPainter::Antialiasing, antialiased());
  for (const CircleMarker& c : _circles) {
    const double r = screenRadius(c, camera);
    if (!(r > 0) || !std::isfinite(r)) continue;
    const QPointF centre = camera.project(c.point);
    const double outer = r + c.borderWidth;
    if (!QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer).intersects(view)) continue;
    if (c.borderWidth > 0 && c.border.alpha() > 0) {
      // The border lies outside the radius: a pen centred half its width out.
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(c.border, c.borderWidth));
      const double rb = r + c.borderWidth / 2;
      painter.drawEllipse(centre, rb, rb);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.fill);
    painter.drawEllipse(centre, r, r);
  }
}

std::optional<std::size_t> CircleLayer::itemAt(const QPointF& position, const Camera& camera) const {
  for (std::size_t i = _circles.size(); i-- > 0;) {
    const CircleMarker& c = _circles[i];
    const QPointF d = position - camera.project(c.point);
    if (std::hypot(d.x(), d.y()) <= screenRadius(c, camera) + c.borderWidth) return i;
  }
  return std::nullopt;
}

}  // namespace forestry_map
