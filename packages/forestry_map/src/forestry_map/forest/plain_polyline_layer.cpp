#include "forestry_map/forest/plain_polyline_layer.h"

#include <cmath>

#include <QPainter>
#include <QPen>

namespace forestry_map {

namespace {

bool finitePoint(const LatLng& p) { return std::isfinite(p.latitude) && std::isfinite(p.longitude); }

QRgb opaque(QRgb colour) { return colour | 0xFF000000u; }

// The batch of (colour, width) in `batches`, added at the end when new.
PlainPolylineLayer::Batch& batchOf(std::vector<PlainPolylineLayer::Batch>& batches, QRgb colour, double width) {
  for (auto& batch : batches) {
    if (batch.colour == colour && batch.width == width) return batch;
  }
  batches.push_back({colour, width, {}});
  return batches.back();
}

}  // namespace

PlainPolylineLayer::PlainPolylineLayer(std::vector<PlainPolyline> lines, QObject* parent) : Layer(parent) {
  setPolylines(std::move(lines));
}

void PlainPolylineLayer::setPolylines(std::vector<PlainPolyline> lines) {
  _lines = std::move(lines);
  _world.clear();
  _world.reserve(_lines.size());
  for (const PlainPolyline& line : _lines) {
    std::vector<QPointF> world;
    world.reserve(line.points.size());
    for (const LatLng& p : line.points) {
      if (finitePoint(p)) world.push_back(latLngToWorld(p, 0));
    }
    _world.push_back(std::move(world));
  }
  _preparedFor.reset();
  _prepared.clear();
  requestRepaint();
}

std::vector<PlainPolylineLayer::Batch> PlainPolylineLayer::batches(const Camera& camera) const {
  std::vector<Batch> borders;
  std::vector<Batch> fills;
  const QTransform toScreen = camera.worldToScreenTransform(0);
  const QRectF view(QPointF(0, 0), camera.viewSize());
  std::vector<QPointF> screen;
  for (std::size_t i = 0; i < _lines.size(); ++i) {
    const PlainPolyline& line = _lines[i];
    const auto& world = _world[i];
    if (world.size() < 2 || !(line.width > 0) || !std::isfinite(line.width)) continue;
    const bool bordered = line.borderWidth > 0 && std::isfinite(line.borderWidth);
    const double outer = line.width + (bordered ? 2 * line.borderWidth : 0);
    // Segments wholly outside the view (with the stroke's reach) are left
    // out: nothing of them shows, and far-off coordinates cost the stroker.
    const QRectF reach = view.adjusted(-outer, -outer, outer, outer);
    screen.clear();
    screen.reserve(world.size());
    for (const QPointF& w : world) screen.push_back(toScreen.map(w));
    std::vector<QLineF> segments;
    segments.reserve(screen.size() - 1);
    for (std::size_t k = 1; k < screen.size(); ++k) {
      const QRectF box = QRectF(screen[k - 1], screen[k]).normalized();
      if (box.right() < reach.left() || box.left() > reach.right() || box.bottom() < reach.top() ||
          box.top() > reach.bottom()) {
        continue;
      }
      segments.emplace_back(screen[k - 1], screen[k]);
    }
    if (segments.empty()) continue;
    if (bordered) {
      auto& batch = batchOf(borders, opaque(line.borderColour), outer);
      batch.segments.insert(batch.segments.end(), segments.begin(), segments.end());
    }
    auto& batch = batchOf(fills, opaque(line.colour), line.width);
    batch.segments.insert(batch.segments.end(), segments.begin(), segments.end());
  }
  borders.insert(borders.end(), std::make_move_iterator(fills.begin()), std::make_move_iterator(fills.end()));
  return borders;
}

void PlainPolylineLayer::strokeBatches(QPainter& painter, const std::vector<Batch>& batches) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  for (const Batch& batch : batches) {
    if (batch.segments.empty()) continue;
    painter.setPen(QPen(QColor::fromRgba(batch.colour), batch.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLines(batch.segments.data(), static_cast<int>(batch.segments.size()));
  }
}

void PlainPolylineLayer::paint(QPainter& painter, const Camera& camera) {
  if (_lines.empty()) return;
  if (!_preparedFor || !(*_preparedFor == camera)) {
    _prepared = batches(camera);
    _preparedFor = camera;
  }
  strokeBatches(painter, _prepared);
}

}  // namespace forestry_map
