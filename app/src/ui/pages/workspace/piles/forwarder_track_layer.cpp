#include "ui/pages/workspace/piles/forwarder_track_layer.h"

#include <QPainterPath>

#include "services/lightweight_mode.h"

namespace ui::workspace {

ForwarderTrackLayer::ForwarderTrackLayer(std::vector<Track> tracks, QObject* parent) : Layer(parent) {
  setTracks(std::move(tracks));
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool) { requestRepaint(); });
}

forestry_map::Polyline ForwarderTrackLayer::line(const Track& points) {
  forestry_map::Polyline polyline;
  polyline.points = points;
  polyline.colour = QColor::fromRgba(kColour);
  polyline.width = kWidth;
  polyline.borderColour = QColor::fromRgba(kBorderColour);
  polyline.borderWidth = kBorderWidth;
  return polyline;
}

void ForwarderTrackLayer::setTracks(std::vector<Track> tracks) {
  _tracks = std::move(tracks);
  std::vector<forestry_map::Polyline> lines;
  for (const auto& track : _tracks) {
    if (track.size() > 1) lines.push_back(line(track));
  }
  _standard.setPolylines(std::move(lines));
  requestRepaint();
}

bool ForwarderTrackLayer::paintsPlainly() const { return services::LightweightMode::on(); }

void ForwarderTrackLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  if (lines().empty()) return;
  if (paintsPlainly()) {
    paintPlainly(painter, camera);
  } else {
    _standard.paint(painter, camera);
  }
}

void ForwarderTrackLayer::paintPlainly(QPainter& painter, const forestry_map::Camera& camera) const {
  // All lines share one colour and width: one path, stroked twice.
  QPainterPath path;
  for (const auto& polyline : lines()) {
    path.moveTo(camera.project(polyline.points.front()));
    for (std::size_t i = 1; i < polyline.points.size(); ++i) path.lineTo(camera.project(polyline.points[i]));
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QColor border = QColor::fromRgba(kBorderColour);
  border.setAlpha(255);
  QColor fill = QColor::fromRgba(kColour);
  painter.strokePath(path, QPen(border, kWidth + 2 * kBorderWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.strokePath(path, QPen(fill, kWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.restore();
}

}  // namespace ui::workspace
