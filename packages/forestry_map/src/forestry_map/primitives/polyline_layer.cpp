#include "forestry_map/primitives/polyline_layer.h"

#include <cmath>

#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include "forestry_map/primitives/path_simplify.h"

namespace forestry_map {

namespace {

double reach(const Polyline& line) { return line.width / 2 + line.borderWidth; }

QRectF segmentBox(const QPointF& a, const QPointF& b) {
  return QRectF(a, b).normalized();
}

bool boxesMeet(const QRectF& a, const QRectF& b) {
  return a.left() <= b.right() && a.right() >= b.left() && a.top() <= b.bottom() && a.bottom() >= b.top();
}

void drawRun(QPainter& painter, const std::vector<QPointF>& run, const QColor& colour, double width,
             bool antialiased) {
  QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Anti-aliased wide joined paths are the raster engine's slowest case;
  // opaque ones are drawn as round-capped segments instead (they look the
  // same). Without anti-aliasing the joined path is the cheaper one.
  if (antialiased && colour.alpha() == 255) {
    QList<QLineF> segments;
    segments.reserve(static_cast<qsizetype>(run.size()));
    for (std::size_t i = 1; i < run.size(); ++i) segments.append(QLineF(run[i - 1], run[i]));
    painter.drawLines(segments);
  } else {
    painter.drawPolyline(run.data(), static_cast<int>(run.size()));
  }
}

}  // namespace

PolylineLayer::PolylineLayer(std::vector<Polyline> lines, QObject* parent) : ItemLayer(parent) {
  setPolylines(std::move(lines));
}

void PolylineLayer::setPolylines(std::vector<Polyline> lines) {
  _lines = std::move(lines);
  _prepared.clear();
  _prepared.reserve(_lines.size());
  for (const Polyline& line : _lines) {
    Prepared p;
    p.world.reserve(line.points.size());
    for (const LatLng& point : line.points) {
      if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) continue;
      p.world.push_back(latLngToWorld(point, 0));
    }
    if (!p.world.empty()) p.bounds = QPolygonF(QList<QPointF>(p.world.begin(), p.world.end())).boundingRect();
    _prepared.push_back(std::move(p));
  }
  requestRepaint();
}

void PolylineLayer::setSimplifyTolerance(double pixels) {
  _tolerance = pixels;
  requestRepaint();
}

std::vector<std::vector<QPointF>> PolylineLayer::screenRuns(std::size_t index, const Camera& camera) const {
  std::vector<std::vector<QPointF>> runs;
  if (index >= _prepared.size()) return runs;
  const Prepared& p = _prepared[index];
  if (p.world.size() < 2) return runs;
  const double scale = worldSize(camera.zoom()) / kTileSize;
  const double margin = (reach(_lines[index]) + 1) / scale;
  const QRectF view = camera.visibleWorldRect();
  const QRectF visible(view.left() / scale - margin, view.top() / scale - margin,
                       view.width() / scale + 2 * margin, view.height() / scale + 2 * margin);
  if (!boxesMeet(p.bounds, visible)) return runs;

  std::vector<QPointF> run;
  const QTransform transform = camera.worldToScreenTransform(0);
  auto toScreen = [&](const QPointF& w) { return transform.map(w); };
  auto flush = [&] {
    if (run.size() >= 2) runs.push_back(simplifyPath(run, _tolerance));
    run.clear();
  };
  for (std::size_t i = 1; i < p.world.size(); ++i) {
    if (boxesMeet(segmentBox(p.world[i - 1], p.world[i]), visible)) {
      if (run.empty()) run.push_back(toScreen(p.world[i - 1]));
      run.push_back(toScreen(p.world[i]));
    } else {
      flush();
    }
  }
  flush();
  return runs;
}

void PolylineLayer::paint(QPainter& painter, const Camera& camera) {
  painter.setRenderHint(QPainter::Antialiasing, antialiased());
  for (std::size_t i = 0; i < _lines.size(); ++i) {
    const Polyline& line = _lines[i];
    const auto runs = screenRuns(i, camera);
    if (line.borderWidth > 0 && line.borderColour.alpha() > 0) {
      for (const auto& run : runs) {
        drawRun(painter, run, line.borderColour, line.width + 2 * line.borderWidth, antialiased());
      }
    }
    for (const auto& run : runs) drawRun(painter, run, line.colour, line.width, antialiased());
  }
}

std::optional<std::size_t> PolylineLayer::itemAt(const QPointF& position, const Camera& camera) const {
  for (std::size_t i = _lines.size(); i-- > 0;) {
    const double within = reach(_lines[i]) + kHitSlop;
    for (const auto& run : screenRuns(i, camera)) {
      for (std::size_t k = 1; k < run.size(); ++k) {
        if (distanceToSegment(position, run[k - 1], run[k]) <= within) return i;
      }
    }
  }
  return std::nullopt;
}

}  // namespace forestry_map
