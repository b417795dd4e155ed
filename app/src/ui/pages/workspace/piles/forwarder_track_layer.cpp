/*
 * Draws forwarder tracks as bordered lines. setTracks() prepares each line twice, once for the
 * standard painter and once for the plain one, and paint() picks between them by the lightweight
 * mode of the moment. A switch of the mode therefore needs only a repaint, with nothing rebuilt.
 */
#include "ui/pages/workspace/piles/forwarder_track_layer.h"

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
  std::vector<forestry_map::PlainPolyline> plain;
  for (const auto& track : _tracks) {
    // A line needs two points. Tracks of 5, 1 and 2 points give two lines, while _tracks still
    // keeps all three.
    if (track.size() < 2) continue;
    lines.push_back(line(track));
    // Filled in step with the standard list, so both modes show the same tracks in the same order.
    plain.push_back(forestry_map::PlainPolyline{track, kWidth, kColour, kBorderWidth, kBorderColour});
  }
  _standard.setPolylines(std::move(lines));
  _plain.setPolylines(std::move(plain));
  requestRepaint();
}

bool ForwarderTrackLayer::paintsPlainly() const { return services::LightweightMode::on(); }

void ForwarderTrackLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  if (lines().empty()) return;
  if (paintsPlainly()) {
    _plain.paint(painter, camera);
  } else {
    _standard.paint(painter, camera);
  }
}

}  // namespace ui::workspace
