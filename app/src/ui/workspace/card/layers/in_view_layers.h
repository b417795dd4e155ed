#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>


#include "forestry_map/camera.h"
#include "forestry_map/layer.h"
#include "forestry_map/forest/forestry_map_colors.h"
#include "forestry_map/forest/machine_to_stem_layer.h"
#include "forestry_map/forest/stem_layer.h"

namespace ui::workspace {

using forestry_map::Camera;
using forestry_map::LatLng;

// Whether a latitude/longitude pair lies in the camera's visible bounds
// enlarged by a tenth of their height on the north and south sides and by
// a tenth of their width on the east and west sides (edges included). A
// coordinate that is not a number fails.
class InViewTest {
 public:
  explicit InViewTest(const Camera& camera);
  bool operator()(double latitude, double longitude) const;
  bool operator()(const LatLng& point) const { return (*this)(point.latitude, point.longitude); }

 private:
  double _south, _north, _west, _east;
};
inline InViewTest inViewOf(const Camera& camera) { return InViewTest(camera); }

// Stems as dots of radius 3 pixels in the stem colour of `colours` (the
// forest layers' StemLayer), only those near the view: every redraw keeps
// the points that pass the camera's in-view test, in order, and hands only
// these to the stem layer.
class StemsInViewLayer : public forestry_map::Layer {
  Q_OBJECT
 public:
  explicit StemsInViewLayer(std::vector<LatLng> stems = {}, const forestry_map::ForestryMapColors& colours = {},
                            QObject* parent = nullptr);

  void setStems(std::vector<LatLng> stems);
  const std::vector<LatLng>& stems() const { return _stems; }
  // The stems kept for `camera`, in order.
  std::vector<LatLng> inView(const Camera& camera) const;
  // The stem layer as the last paint left it.
  const forestry_map::StemLayer& drawn() const { return _layer; }

  void paint(QPainter& painter, const Camera& camera) override;

 private:
  std::vector<LatLng> _stems;
  std::vector<std::size_t> _lastKept;
  bool _prepared = false;
  forestry_map::StemLayer _layer;
};

using forestry_map::MachineStemPair;

// Lines from the machine to its stems (the forest layers'
// MachineToStemLayer, 3 pixels wide), only from zoom 18 on (a zoom that is
// not a number does not count as below) and only the pairs whose machine
// or stem end passes the in-view test, in order. In lightweight mode the
// lines are drawn plainly.
class MachineToStemInViewLayer : public forestry_map::Layer {
  Q_OBJECT
 public:
  static constexpr double kMinimumZoom = 18;

  explicit MachineToStemInViewLayer(std::vector<MachineStemPair> pairs = {}, QObject* parent = nullptr);

  void setPairs(std::vector<MachineStemPair> pairs);
  const std::vector<MachineStemPair>& pairs() const { return _pairs; }
  // The pairs drawn for `camera`, in order (none below zoom 18).
  std::vector<MachineStemPair> inView(const Camera& camera) const;
  // The line layer as the last paint left it.
  const forestry_map::MachineToStemLayer& drawn() const { return _layer; }

  void paint(QPainter& painter, const Camera& camera) override;

 private:
  std::vector<MachineStemPair> _pairs;
  forestry_map::MachineToStemLayer _layer;
};

}  // namespace ui::workspace
