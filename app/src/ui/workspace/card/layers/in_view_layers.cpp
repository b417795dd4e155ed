/*
 * Narrows map stems and machine-to-stem pairs to those near the camera's view and hands only these
 * to the forest layers that draw them. Both layers filter through InViewTest at each paint and
 * pass on a new list only when the kept set differs from the one handed over before. The setters
 * only store data and ask for a repaint; the filtering waits for paint, where the camera is known.
 */
#include "ui/workspace/card/layers/in_view_layers.h"

#include <cmath>

#include "services/preferences/lightweight_mode.h"

namespace ui::workspace {

InViewTest::InViewTest(const Camera& camera) {
  const auto bounds = camera.visibleBounds();
  const double height = bounds.north - bounds.south;
  const double width = bounds.east - bounds.west;
  // The margin is a share of the view, so it shrinks as the map zooms in: bounds of 60.0 to 60.1
  // have a height of 0.1 and accept 59.99 to 60.11.
  _south = bounds.south - height * 0.1;
  _north = bounds.north + height * 0.1;
  _west = bounds.west - width * 0.1;
  _east = bounds.east + width * 0.1;
}

bool InViewTest::operator()(double latitude, double longitude) const {
  // NaN fails every comparison.
  return latitude >= _south && latitude <= _north && longitude >= _west && longitude <= _east;
}

StemsInViewLayer::StemsInViewLayer(std::vector<LatLng> stems, const forestry_map::ForestryMapColors& colours,
                                   QObject* parent)
    : Layer(parent), _stems(std::move(stems)), _layer({}, colours) {}

void StemsInViewLayer::setStems(std::vector<LatLng> stems) {
  if (stems == _stems) return;
  _stems = std::move(stems);
  // paint compares indexes only, and a new list can give the same indexes for other points;
  // clearing the flag forces the dots to be handed over again.
  _prepared = false;
  requestRepaint();
}

std::vector<LatLng> StemsInViewLayer::inView(const Camera& camera) const {
  const auto test = inViewOf(camera);
  std::vector<LatLng> kept;
  for (const auto& stem : _stems) {
    if (test(stem)) kept.push_back(stem);
  }
  return kept;
}

void StemsInViewLayer::paint(QPainter& painter, const Camera& camera) {
  const auto test = inViewOf(camera);
  std::vector<std::size_t> kept;
  kept.reserve(_lastKept.size());
  for (std::size_t i = 0; i < _stems.size(); ++i) {
    if (test(_stems[i])) kept.push_back(i);
  }
  // The dots are prepared again only when another set of stems is in view.
  if (!_prepared || kept != _lastKept) {
    std::vector<LatLng> points;
    points.reserve(kept.size());
    for (std::size_t i : kept) points.push_back(_stems[i]);
    _layer.setStems(std::move(points));
    _lastKept = std::move(kept);
    _prepared = true;
  }
  _layer.paint(painter, camera);
}

MachineToStemInViewLayer::MachineToStemInViewLayer(std::vector<MachineStemPair> pairs, QObject* parent)
    : Layer(parent), _pairs(std::move(pairs)) {
  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool) { requestRepaint(); });
}

void MachineToStemInViewLayer::setPairs(std::vector<MachineStemPair> pairs) {
  if (pairs == _pairs) return;
  _pairs = std::move(pairs);
  requestRepaint();
}

std::vector<MachineStemPair> MachineToStemInViewLayer::inView(const Camera& camera) const {
  // A zoom that is not a number is not below 18.
  if (camera.zoom() < kMinimumZoom) return {};
  const auto test = inViewOf(camera);
  std::vector<MachineStemPair> kept;
  for (const auto& pair : _pairs) {
    if (test(pair.machine) || test(pair.stem)) kept.push_back(pair);
  }
  return kept;
}

void MachineToStemInViewLayer::paint(QPainter& painter, const Camera& camera) {
  auto kept = inView(camera);
  _layer.setPlain(services::LightweightMode::on());
  // The pairs themselves are compared, not their indexes, so setPairs needs no flag. An empty list
  // is handed over too, before the return below, so that no old lines stay in the layer.
  if (kept != _layer.pairs()) _layer.setPairs(std::move(kept));
  if (_layer.pairs().empty()) return;
  _layer.paint(painter, camera);
}

}  // namespace ui::workspace
