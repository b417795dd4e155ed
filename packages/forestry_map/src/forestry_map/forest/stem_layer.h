#pragma once

#include <vector>

#include "forestry_map/forest/forestry_map_colors.h"
#include "forestry_map/primitives/circle_layer.h"

namespace forestry_map {

// Harvested stems: a filled dot of radius 3 px (whatever the zoom) in the
// stem colour at each stem, without border.
class StemLayer : public CircleLayer {
  Q_OBJECT
 public:
  static constexpr double kRadius = 3;

  explicit StemLayer(std::vector<LatLng> stems = {}, const ForestryMapColors& colours = {},
                     QObject* parent = nullptr);

  void setStems(std::vector<LatLng> stems);
  const std::vector<LatLng>& stems() const { return _stems; }

 private:
  std::vector<LatLng> _stems;
  ForestryMapColors _colours;
};

}  // namespace forestry_map
