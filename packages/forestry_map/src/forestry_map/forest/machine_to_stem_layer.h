#pragma once

#include <vector>

#include "forestry_map/forest/forestry_map_colors.h"
#include "forestry_map/forest/layer_group.h"

namespace forestry_map {

// Where the machine stood when it felled a stem.
struct MachineStemPair {
  LatLng machine;
  LatLng stem;

  friend bool operator==(const MachineStemPair&, const MachineStemPair&) = default;
};

// A straight line from the machine point to the stem point of each pair, in
// the default track line colour, 3 px wide, without border; plain drawing as
// in MachineTrackLayer.
class MachineToStemLayer : public LayerGroup {
  Q_OBJECT
 public:
  static constexpr double kStrokeWidth = 3;

  explicit MachineToStemLayer(std::vector<MachineStemPair> pairs = {}, bool plain = false,
                              QObject* parent = nullptr);

  void setPairs(std::vector<MachineStemPair> pairs);
  void setPlain(bool plain);
  const std::vector<MachineStemPair>& pairs() const { return _pairs; }
  bool plain() const { return _plain; }

 private:
  void rebuild();

  std::vector<MachineStemPair> _pairs;
  bool _plain = false;
};

}  // namespace forestry_map
