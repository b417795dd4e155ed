#pragma once

#include <vector>

#include "forestry_map/forest/forestry_map_colors.h"
#include "forestry_map/forest/layer_group.h"

namespace forestry_map {

// How a machine track is drawn: the colour set (its track line colour), the
// stroke width, the border width (in 0xCC000000; none at 0) and whether the
// plain drawing is used (lightweight mode).
struct MachineTrackStyle {
  ForestryMapColors colours;
  double strokeWidth = 3;
  double borderWidth = 0;
  bool plain = false;

  // The HPR map's track: width 3, no border, default colours.
  static MachineTrackStyle hprMap() { return {}; }
  // The object map card's track: cyan, width 5, border 1.5.
  static MachineTrackStyle objectMapCard(bool lightweight) {
    return {ForestryMapColors::withTrackLine(forest_palette::kCardTrack), 5, 1.5, lightweight};
  }

  friend bool operator==(const MachineTrackStyle&, const MachineTrackStyle&) = default;
};

// The machine's track: one line through all points. With the plain flag it
// is drawn by a PlainPolylineLayer; otherwise by the engine's polyline layer
// (only what is in view, simplified to the screen). No points (or one): no
// line.
class MachineTrackLayer : public LayerGroup {
  Q_OBJECT
 public:
  explicit MachineTrackLayer(std::vector<LatLng> points = {}, const MachineTrackStyle& style = {},
                             QObject* parent = nullptr);

  void setPoints(std::vector<LatLng> points);
  void setStyle(const MachineTrackStyle& style);
  const std::vector<LatLng>& points() const { return _points; }
  const MachineTrackStyle& style() const { return _style; }

 private:
  void rebuild();

  std::vector<LatLng> _points;
  MachineTrackStyle _style;
};

}  // namespace forestry_map
