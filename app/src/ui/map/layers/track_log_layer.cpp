#include "ui/map/layers/track_log_layer.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include "forestry_map/camera.h"

namespace ui {

TrackLogLayer::TrackLogLayer(const gps::TrackLogCubit& track, QObject* parent) : Layer(parent), _track(track) {
  connect(&track, &gps::TrackLogCubit::positionAdded, this, [this] { requestRepaint(); });
}

void TrackLogLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  const auto view = _track.view();
  for (std::size_t i = _world.size(); i < view.size(); ++i) {
    _world.push_back(forestry_map::latLngToWorld({view[i].latitude, view[i].longitude}, 0));
  }
  _drawn = view.size();
  if (view.size() < 2) return;
  // Segments rather than one wide polyline: the raster engine strokes them
  // many times faster, and the 2 px line needs no joins to look whole.
  const QTransform transform = camera.worldToScreenTransform(0);
  std::vector<QLineF> lines;
  lines.reserve(view.size() - 1);
  QPointF previous = transform.map(_world[0]);
  for (std::size_t i = 1; i < view.size(); ++i) {
    const QPointF next = transform.map(_world[i]);
    lines.emplace_back(previous, next);
    previous = next;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(QColor::fromRgba(kColour), kWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  painter.restore();
}

}  // namespace ui
