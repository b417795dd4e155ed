/*
 * Builds one circle for each stem, in list order, and hands them to the base class, which holds
 * what is drawn; the colours are therefore set before the constructor calls `setStems`.
 */
#include "forestry_map/forest/stem_layer.h"

namespace forestry_map {

StemLayer::StemLayer(std::vector<LatLng> stems, const ForestryMapColors& colours, QObject* parent)
    : CircleLayer({}, parent), _colours(colours) {
  setStems(std::move(stems));
}

void StemLayer::setStems(std::vector<LatLng> stems) {
  _stems = std::move(stems);
  std::vector<CircleMarker> circles;
  circles.reserve(_stems.size());
  const QColor fill = QColor::fromRgba(_colours.stem);
  for (const LatLng& stem : _stems) {
    CircleMarker c;
    c.point = stem;
    c.radius = kRadius;
    c.fill = fill;
    circles.push_back(c);
  }
  setCircles(std::move(circles));
}

}  // namespace forestry_map
