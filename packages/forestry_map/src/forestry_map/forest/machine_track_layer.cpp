#include "forestry_map/forest/machine_track_layer.h"

#include "forestry_map/forest/plain_polyline_layer.h"
#include "forestry_map/primitives/polyline_layer.h"

namespace forestry_map {

MachineTrackLayer::MachineTrackLayer(std::vector<LatLng> points, const MachineTrackStyle& style, QObject* parent)
    : LayerGroup(parent), _points(std::move(points)), _style(style) {
  rebuild();
}

void MachineTrackLayer::setPoints(std::vector<LatLng> points) {
  _points = std::move(points);
  rebuild();
}

void MachineTrackLayer::setStyle(const MachineTrackStyle& style) {
  if (style == _style) return;
  _style = style;
  rebuild();
}

void MachineTrackLayer::rebuild() {
  clearParts();
  if (_points.empty()) return;
  if (_style.plain) {
    PlainPolyline line;
    line.points = _points;
    line.width = _style.strokeWidth;
    line.colour = _style.colours.trackLine;
    line.borderWidth = _style.borderWidth;
    line.borderColour = forest_palette::kTrackBorder;
    addPart(std::make_unique<PlainPolylineLayer>(std::vector<PlainPolyline>{std::move(line)}));
  } else {
    Polyline line;
    line.points = _points;
    line.colour = QColor::fromRgba(_style.colours.trackLine);
    line.width = _style.strokeWidth;
    line.borderWidth = _style.borderWidth;
    line.borderColour = QColor::fromRgba(forest_palette::kTrackBorder);
    addPart(std::make_unique<PolylineLayer>(std::vector<Polyline>{std::move(line)}));
  }
}

}  // namespace forestry_map
