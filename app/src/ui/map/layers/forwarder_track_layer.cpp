#include "ui/map/layers/forwarder_track_layer.h"

#include "services/preferences/lightweight_mode.h"

namespace ui::workspace {

namespace {

forestry_map::MachineTrackStyle liveStyle() {
  forestry_map::MachineTrackStyle style;
  style.colours = forestry_map::ForestryMapColors::withTrackLine(ForwarderTrackLayer::kColour);
  style.strokeWidth = ForwarderTrackLayer::kWidth;
  style.borderWidth = ForwarderTrackLayer::kBorderWidth;
  style.borderColour = ForwarderTrackLayer::kBorderColour;
  style.followsZoom = true;
  return style;
}

}  // namespace

ForwarderTrackLayer::ForwarderTrackLayer(std::vector<Track> tracks, QObject* parent)
    : Layer(parent), _live({}, liveStyle()) {
  // A picture of the live track that lands asks for a frame.
  connect(&_live, &forestry_map::Layer::repaintRequested, this, [this] { requestRepaint(); });
  setTracks(std::move(tracks));
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool) { requestRepaint(); });
}

forestry_map::Polyline ForwarderTrackLayer::line(const Track& points, double zoom) {
  const auto drawn = liveStyle().atZoom(zoom);
  forestry_map::Polyline polyline;
  polyline.points = points;
  polyline.colour = QColor::fromRgba(kColour);
  polyline.width = drawn.strokeWidth;
  polyline.borderColour = QColor::fromRgba(kBorderColour);
  polyline.borderWidth = drawn.borderWidth;
  return polyline;
}

void ForwarderTrackLayer::rebuildStored() {
  std::vector<forestry_map::Polyline> lines;
  for (const auto& track : _stored) {
    if (track.size() >= 2) lines.push_back(line(track, _zoomStep));
  }
  _standard.setPolylines(std::move(lines));
}

void ForwarderTrackLayer::setTracks(std::vector<Track> tracks) { setTracks(std::move(tracks), Track()); }

void ForwarderTrackLayer::setTracks(std::vector<Track> stored, Track live) {
  // The stored tracks change seldom; the live one grows at every fix.
  if (stored != _stored) {
    _stored = std::move(stored);
    rebuildStored();
  }
  _lines = _standard.polylines();
  if (live.size() >= 2) _lines.push_back(line(live, _zoomStep));
  _plainStale = true;
  _live.setPoints(live.size() >= 2 ? std::move(live) : Track());
  requestRepaint();
}

const forestry_map::PlainPolylineLayer& ForwarderTrackLayer::plainLayer() const {
  if (_plainStale) {
    std::vector<forestry_map::PlainPolyline> plain;
    for (const auto& l : _lines) {
      plain.push_back(forestry_map::PlainPolyline{l.points, l.width, kColour, l.borderWidth, kBorderColour});
    }
    _plain.setPolylines(std::move(plain));
    _plainStale = false;
  }
  return _plain;
}

bool ForwarderTrackLayer::paintsPlainly() const { return services::LightweightMode::on(); }

void ForwarderTrackLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  if (lines().empty()) return;
  // A new zoom step draws the lines anew at its widths (not every frame).
  if (const double step = forestry_map::zoomStep(camera.zoom()); step != _zoomStep) {
    const double was = line({}, _zoomStep).width;
    _zoomStep = step;
    if (line({}, step).width != was) {
      const forestry_map::Polyline live = _lines.size() > _standard.polylines().size() ? _lines.back() : forestry_map::Polyline();
      rebuildStored();
      _lines = _standard.polylines();
      if (live.points.size() >= 2) _lines.push_back(line(live.points, step));
      _plainStale = true;
    }
  }
  if (paintsPlainly()) {
    plainLayer();
    _plain.paint(painter, camera);
  } else {
    _standard.paint(painter, camera);
    _live.paint(painter, camera);
  }
}

void ForwarderTrackLayer::cameraChanged(const forestry_map::Camera& camera) {
  Layer::cameraChanged(camera);
  _live.cameraChanged(camera);
}

}  // namespace ui::workspace
