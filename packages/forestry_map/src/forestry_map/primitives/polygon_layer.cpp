/*
 * Projects each polygon's rings once to world pixels at zoom 0, then maps them to the screen for
 * every paint or hit test. The prepared rings run parallel to the polygon list and are rebuilt
 * with it, so one index serves both. Painting and hit testing take their outline from the same
 * screen path, which is missing for areas that are out of view or have too few points.
 */
#include "forestry_map/primitives/polygon_layer.h"

#include <cmath>

#include <QPen>
#include <QPolygonF>

namespace forestry_map {

namespace {

std::vector<QPointF> toWorld(const std::vector<LatLng>& points) {
  std::vector<QPointF> out;
  out.reserve(points.size());
  for (const LatLng& p : points) {
    // A NaN or infinite coordinate would spoil the bounds and the path, so the ring closes up over
    // the missing point.
    if (std::isfinite(p.latitude) && std::isfinite(p.longitude)) out.push_back(latLngToWorld(p, 0));
  }
  return out;
}

}  // namespace

PolygonLayer::PolygonLayer(std::vector<Polygon> polygons, QObject* parent) : ItemLayer(parent) {
  setPolygons(std::move(polygons));
}

void PolygonLayer::setPolygons(std::vector<Polygon> polygons) {
  _polygons = std::move(polygons);
  _prepared.clear();
  for (const Polygon& polygon : _polygons) {
    Prepared p;
    // The outer ring is pushed even when empty, so rings.front() always exists and is never a
    // hole.
    p.rings.push_back(toWorld(polygon.points));
    for (const auto& hole : polygon.holes) p.rings.push_back(toWorld(hole));
    const auto& outer = p.rings.front();
    if (!outer.empty()) p.bounds = QPolygonF(QList<QPointF>(outer.begin(), outer.end())).boundingRect();
    _prepared.push_back(std::move(p));
  }
  requestRepaint();
}

std::optional<QPainterPath> PolygonLayer::screenPath(std::size_t index, const Camera& camera) const {
  const Prepared& p = _prepared[index];
  if (p.rings.front().size() < 3) return std::nullopt;
  const double scale = worldSize(camera.zoom()) / kTileSize;
  // A border reaches half its width beyond the outline, so an area just outside the view can still
  // show its edge.
  const double margin = _polygons[index].borderWidth + 1;
  const QRectF view = camera.visibleWorldRect().adjusted(-margin, -margin, margin, margin);
  // The bounds are in zoom 0 pixels and are scaled up to the camera's zoom to compare with the
  // view.
  const QRectF box(p.bounds.topLeft() * scale, p.bounds.bottomRight() * scale);
  // Compared edge by edge because QRectF::intersects is false for a box without width or height.
  if (box.left() > view.right() || box.right() < view.left() || box.top() > view.bottom() ||
      box.bottom() < view.top()) {
    return std::nullopt;
  }
  const QTransform transform = camera.worldToScreenTransform(0);
  QPainterPath path;
  // A point in a hole is enclosed by two rings, an even number, so it is neither filled nor hit,
  // whichever way the rings wind.
  path.setFillRule(Qt::OddEvenFill);
  for (const auto& ring : p.rings) {
    if (ring.size() < 3) continue;
    QPolygonF screen;
    screen.reserve(static_cast<qsizetype>(ring.size()));
    for (const QPointF& w : ring) screen << transform.map(w);
    path.addPolygon(screen);
    path.closeSubpath();
  }
  return path;
}

void PolygonLayer::paint(QPainter& painter, const Camera& camera) {
  for (std::size_t i = 0; i < _polygons.size(); ++i) {
    const auto path = screenPath(i, camera);
    if (!path) continue;
    const Polygon& polygon = _polygons[i];
    const bool bordered = polygon.borderWidth > 0 && polygon.border.alpha() > 0;
    // Under an opaque border the fill's edge is hidden: fill without
    // anti-aliasing (the costly part on the raster engine), stroke with it.
    const bool edgeHidden = bordered && polygon.border.alpha() == 255 && polygon.borderWidth >= 1;
    // Set anew for each area, since the border of the one before may have changed the hint.
    painter.setRenderHint(QPainter::Antialiasing, antialiased() && !edgeHidden);
    painter.setPen(Qt::NoPen);
    painter.setBrush(polygon.fill);
    painter.drawPath(*path);
    if (bordered) {
      painter.setRenderHint(QPainter::Antialiasing, antialiased());
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(polygon.border, polygon.borderWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPath(*path);
    }
  }
}

std::optional<std::size_t> PolygonLayer::itemAt(const QPointF& position, const Camera& camera) const {
  for (std::size_t i = _polygons.size(); i-- > 0;) {
    const auto path = screenPath(i, camera);
    if (path && path->contains(position)) return i;
  }
  return std::nullopt;
}

}  // namespace forestry_map
