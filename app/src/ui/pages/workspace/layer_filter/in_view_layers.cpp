/*
 * Draws stem dots and machine-to-stem lines, limited to what lies in or near the camera's view.
 * Each paint filters the full list with the in-view test, then hands the survivors to an inner
 * circle or polyline layer that does the drawing. The inner layer is filled again only when the
 * filtered set differs from the remembered one, so panning within the same set costs no rebuild.
 * The remembered set and the inner layer's content must therefore change together.
 */
#include "ui/pages/workspace/layer_filter/in_view_layers.h"

#include <cmath>

#include <QPainterPath>

#include "services/lightweight_mode.h"

namespace ui::workspace {

InViewTest::InViewTest(const Camera& camera) {
  const auto bounds = camera.visibleBounds();
  const double height = bounds.north - bounds.south;
  const double width = bounds.east - bounds.west;
  // Bounds from 60 to 61 degrees north become 59.9 to 61.1, so symbols just past the edge are
  // still drawn.
  _south = bounds.south - height * 0.1;
  _north = bounds.north + height * 0.1;
  _west = bounds.west - width * 0.1;
  _east = bounds.east + width * 0.1;
}

bool InViewTest::operator()(double latitude, double longitude) const {
  // NaN fails every comparison.
  return latitude >= _south && latitude <= _north && longitude >= _west && longitude <= _east;
}

StemsInViewLayer::StemsInViewLayer(std::vector<StemPoint> stems, QObject* parent)
    : Layer(parent), _stems(std::move(stems)) {}

void StemsInViewLayer::setStems(std::vector<StemPoint> stems) {
  if (stems == _stems) return;
  _stems = std::move(stems);
  // The remembered entries are indexes into the old list. Left in place, equal indexes into the
  // new list would look unchanged and the new stems would not be prepared.
  _lastKept.clear();
  _circles.setCircles({});
  requestRepaint();
}

std::vector<StemPoint> StemsInViewLayer::inView(const Camera& camera) const {
  const auto test = inViewOf(camera);
  std::vector<StemPoint> kept;
  for (const auto& stem : _stems) {
    if (test(stem.point)) kept.push_back(stem);
  }
  return kept;
}

void StemsInViewLayer::paint(QPainter& painter, const Camera& camera) {
  const auto test = inViewOf(camera);
  // Indexes are enough to detect a change, because setStems() forgets them whenever the list
  // itself changes.
  std::vector<std::size_t> kept;
  kept.reserve(_lastKept.size());
  for (std::size_t i = 0; i < _stems.size(); ++i) {
    if (test(_stems[i].point)) kept.push_back(i);
  }
  // The dots are prepared again only when another set of stems is in view.
  if (kept != _lastKept || (kept.empty() && !_circles.circles().empty())) {
    std::vector<forestry_map::CircleMarker> circles;
    circles.reserve(kept.size());
    for (std::size_t i : kept) {
      forestry_map::CircleMarker circle;
      circle.point = _stems[i].point;
      circle.radius = kRadius;
      circle.fill = _stems[i].colour;
      circles.push_back(std::move(circle));
    }
    _circles.setCircles(std::move(circles));
    _lastKept = std::move(kept);
  }
  _circles.paint(painter, camera);
}

MachineToStemInViewLayer::MachineToStemInViewLayer(std::vector<MachineToStem> pairs, QObject* parent)
    : Layer(parent), _pairs(std::move(pairs)) {}

void MachineToStemInViewLayer::setPairs(std::vector<MachineToStem> pairs) {
  if (pairs == _pairs) return;
  _pairs = std::move(pairs);
  // Cleared together with the prepared lines: if the same pairs were still remembered, paint()
  // would skip the rebuild and draw an empty layer.
  _lastKept.clear();
  _lines.setPolylines({});
  requestRepaint();
}

std::vector<MachineToStem> MachineToStemInViewLayer::inView(const Camera& camera) const {
  if (camera.zoom() < kMinimumZoom) return {};
  const auto test = inViewOf(camera);
  std::vector<MachineToStem> kept;
  for (const auto& pair : _pairs) {
    // One end is enough. A line whose two ends both fail the test is dropped, even where its
    // middle crosses the view.
    if (test(pair.machine) || test(pair.stem)) kept.push_back(pair);
  }
  return kept;
}

void MachineToStemInViewLayer::paint(QPainter& painter, const Camera& camera) {
  auto kept = inView(camera);
  // Returns without touching the remembered pairs, so lines already prepared can be used again
  // when the same pairs come back into view.
  if (kept.empty()) return;
  const QColor colour = QColor::fromRgba(kTrackLineColour);
  if (services::LightweightMode::on()) {
    // Plain: one opaque stroke of all lines, without anti-aliasing.
    QPainterPath path;
    for (const auto& pair : kept) {
      path.moveTo(camera.project(pair.machine));
      path.lineTo(camera.project(pair.stem));
    }
    // The painter belongs to the caller, so its hints are put back after the plain stroke.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QColor opaque = colour;
    opaque.setAlpha(255);
    painter.strokePath(path, QPen(opaque, kWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
    return;
  }
  // Pairs are compared by value here. The lightweight branch above leaves both the remembered
  // pairs and the prepared lines alone, so they still match when that mode is switched off.
  if (kept != _lastKept) {
    std::vector<forestry_map::Polyline> lines;
    lines.reserve(kept.size());
    for (const auto& pair : kept) {
      forestry_map::Polyline line;
      line.points = {pair.machine, pair.stem};
      line.colour = colour;
      line.width = kWidth;
      lines.push_back(std::move(line));
    }
    _lines.setPolylines(std::move(lines));
    _lastKept = std::move(kept);
  }
  _lines.paint(painter, camera);
}

}  // namespace ui::workspace
