/*
 * Draws markers as boxes of screen size and finds the one under a point. Painting and hit testing
 * share the same box and placement, so a marker is hit where it is drawn, turned or not. Painting
 * runs forward through the list and hit testing backward, so the later marker wins where two
 * overlap.
 */
#include "forestry_map/primitives/marker_layer.h"

#include <cmath>

#include <QTransform>

namespace forestry_map {

namespace {

// The box in the marker's own frame: the map point at (0, 0).
QRectF localBox(const Marker& m) {
  // A 24 by 24 box with anchor (0.5, 1) starts at (-12, -24), which puts its bottom centre on the
  // origin.
  return {-m.anchor.x() * m.size.width(), -m.anchor.y() * m.size.height(), m.size.width(), m.size.height()};
}

QTransform placement(const Marker& m, const QPointF& screen, const Camera& camera) {
  QTransform t;
  // Translate comes before rotate because QTransform applies the later call to a point first: the
  // box turns about its anchor, then moves into place.
  t.translate(screen.x(), screen.y());
  if (m.turnsWithMap) t.rotate(camera.rotation());
  return t;
}

}  // namespace

MarkerLayer::MarkerLayer(std::vector<Marker> markers, QObject* parent)
    : ItemLayer(parent), _markers(std::move(markers)) {}

void MarkerLayer::setMarkers(std::vector<Marker> markers) {
  _markers = std::move(markers);
  requestRepaint();
}

void MarkerLayer::paint(QPainter& painter, const Camera& camera) { paintMarkers(painter, camera, 0, _markers.size()); }

void MarkerLayer::paintMarkers(QPainter& painter, const Camera& camera, std::size_t first, std::size_t last) {
  const QRectF view(QPointF(0, 0), camera.viewSize());
  painter.setRenderHint(QPainter::Antialiasing, antialiased());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, antialiased());
  for (std::size_t i = first; i < last && i < _markers.size(); ++i) {
    const Marker& m = _markers[i];
    const QPointF screen = camera.project(m.point);
    const QTransform t = placement(m, screen, camera);
    const QRectF box = localBox(m);
    if (!t.mapRect(box).intersects(view)) continue;
    painter.setTransform(t);
    if (!m.pixmap.isNull()) {
      painter.drawPixmap(box, m.pixmap, QRectF(m.pixmap.rect()));
    } else if (m.draw) {
      // Keeps pen, brush or transform changes made by the callback from reaching the next marker.
      painter.save();
      m.draw(painter, box);
      painter.restore();
    }
  }
  painter.resetTransform();
}

std::optional<std::size_t> MarkerLayer::itemAt(const QPointF& position, const Camera& camera) const {
  for (std::size_t i = _markers.size(); i-- > 0;) {
    const Marker& m = _markers[i];
    const QTransform t = placement(m, camera.project(m.point), camera);
    // Takes the point back into the marker's own frame, where the box is upright even if the
    // marker is turned.
    if (localBox(m).contains(t.inverted().map(position))) return i;
  }
  return std::nullopt;
}

}  // namespace forestry_map
