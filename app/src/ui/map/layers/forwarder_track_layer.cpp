/*
 * Draws stored tracks and one growing live track, by one of two routes picked at each paint: the
 * plain layer in lightweight mode, otherwise _standard for the stored tracks and _live on top. New
 * points go into _live first, and the caches _lines and _plain are marked stale and made again
 * when next asked for. Keeping the live line last in both caches is what lets setLive() append to
 * the plain layer instead of rebuilding it.
 */
#include "ui/map/layers/forwarder_track_layer.h"

#include "services/preferences/lightweight_mode.h"

namespace ui {

namespace {

// line() takes its widths from this style too, so stored and live tracks look alike on both
// routes.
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
  connect(&_live, &forestry_map::Layer::repaintRequested, this, [this] { forwardRepaint(_live); });
  setTracks(std::move(tracks));
  // paint() picks its route from the mode, so a switch needs a new frame but no change to the
  // lines.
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

// Leaves the stale flags to its callers, which must set both since _lines and _plain hold copies
// of these lines.
void ForwarderTrackLayer::rebuildStored() {
  std::vector<forestry_map::Polyline> lines;
  for (const auto& track : _stored) {
    if (track.size() >= 2) lines.push_back(line(track, _zoomStep));
  }
  _standard.setPolylines(std::move(lines));
}

void ForwarderTrackLayer::setTracks(std::vector<Track> tracks) {
  // An empty live view, so this also drops any live track shown before.
  setTracks(std::move(tracks), services::TrackPoints());
}

void ForwarderTrackLayer::setTracks(std::vector<Track> stored, const services::TrackPoints& live) {
  // The stored tracks change seldom; the live one grows at every fix.
  const bool storedChanged = stored != _stored;
  // The flags must be set before setLive(): a stale plain layer stops it from appending to a
  // picture that still holds the old stored lines.
  if (storedChanged) {
    _stored = std::move(stored);
    rebuildStored();
    _linesStale = true;
    _plainStale = true;
  }
  // A live track that changed asks for its frame itself (only where it grew
  // when it can).
  setLive(live);
  // Asked for here as well, because setLive() returns without a request when the live track has no
  // new points.
  if (storedChanged) requestRepaint();
}

// Takes one of three ways: under two points clears the line, a view that extends the last one
// appends the difference, and anything else replaces all points. Going from 100 to 103 points
// appends three. Going from one to two replaces, since _live held nothing yet and would miss the
// first point.
void ForwarderTrackLayer::setLive(const services::TrackPoints& live) {
  const std::size_t had = _live.points().size();
  if (live.size() < 2) {
    if (had > 0) _live.setPoints({});
  } else if (had > 0 && live.extends(_liveView)) {
    if (live.size() == _liveView.size()) return;
    const auto added = live.from(_liveView.size());
    _live.appendPoints(added);
    // The plain line of the live track (the last) takes the new points.
    if (!_plainStale && _plainHasLive) {
      _plain.appendPoints(_plain.polylines().size() - 1, added);
      _liveView = live;
      _linesStale = true;
      requestRepaint();
      return;
    }
    if (!paintsPlainly()) {  // the live track asked for its frame
      _liveView = live;
      _linesStale = true;
      _plainStale = true;
      return;
    }
  } else {
    _live.setPoints(live.toVector());
  }
  // Reached after a clear or a replacement, and after an append in lightweight mode with a stale
  // plain layer. _liveView has to follow _live, as the next append is measured from its size.
  _liveView = live;
  _linesStale = true;
  _plainStale = true;
  requestRepaint();
}

bool ForwarderTrackLayer::hasLines() const { return !_standard.polylines().empty() || _live.points().size() >= 2; }

const std::vector<forestry_map::Polyline>& ForwarderTrackLayer::lines() const {
  if (_linesStale) {
    _lines = _standard.polylines();
    if (_live.points().size() >= 2) _lines.push_back(line(_live.points(), _zoomStep));
    _linesStale = false;
  }
  return _lines;
}

const forestry_map::PlainPolylineLayer& ForwarderTrackLayer::plainLayer() const {
  if (_plainStale) {
    std::vector<forestry_map::PlainPolyline> plain;
    for (const auto& l : lines()) {
      plain.push_back(forestry_map::PlainPolyline{l.points, l.width, kColour, l.borderWidth, kBorderColour});
    }
    _plain.setPolylines(std::move(plain));
    _plainStale = false;
    // Noted at the time of building, so that setLive() knows whether the last plain line may take
    // new points or is a stored track.
    _plainHasLive = _live.points().size() >= 2;
  }
  return _plain;
}

bool ForwarderTrackLayer::paintsPlainly() const { return services::LightweightMode::on(); }

void ForwarderTrackLayer::paint(QPainter& painter, const forestry_map::Camera& camera) {
  if (!hasLines()) return;
  // A new zoom step draws the lines anew at its widths (not every frame).
  if (const double step = forestry_map::zoomStep(camera.zoom()); step != _zoomStep) {
    // A line without points is enough to compare widths. When both steps give the same width, the
    // lines are kept and just the step is remembered.
    const double was = line({}, _zoomStep).width;
    _zoomStep = step;
    if (line({}, step).width != was) {
      rebuildStored();
      _linesStale = true;
      _plainStale = true;
    }
  }
  if (paintsPlainly()) {
    // Called for its effect of bringing _plain up to date; the returned reference is not needed.
    plainLayer();
    _plain.paint(painter, camera);
  } else {
    _standard.paint(painter, camera);
    _live.paint(painter, camera);
  }
}

void ForwarderTrackLayer::cameraChanged(const forestry_map::Camera& camera) {
  Layer::cameraChanged(camera);
  // _live is painted from within this layer, so its camera changes are passed on here too.
  _live.cameraChanged(camera);
}

}  // namespace ui
