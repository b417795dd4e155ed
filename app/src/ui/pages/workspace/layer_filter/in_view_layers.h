#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QColor>

#include "forestry_map/camera.h"
#include "forestry_map/layer.h"
#include "forestry_map/primitives/circle_layer.h"
#include "forestry_map/primitives/polyline_layer.h"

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

// The stem colour of the default forestry map colours.
inline constexpr QRgb kStemColour = 0xFFB22B2B;
// The track line colour of the default forestry map colours (machine
// track, machine-to-stem lines).
inline constexpr QRgb kTrackLineColour = 0xB4838383;

// A stem dot.
struct StemPoint {
  LatLng point;
  QColor colour{QColor::fromRgba(kStemColour)};
  friend bool operator==(const StemPoint&, const StemPoint&) = default;
};

// Stems as dots of radius 3 pixels, only those near the view: every redraw
// keeps the points that pass the camera's in-view test, in order, and hands
// only these to the dot drawing.
class StemsInViewLayer : public forestry_map::Layer {
  Q_OBJECT
 public:
  static constexpr double kRadius = 3;

  explicit StemsInViewLayer(std::vector<StemPoint> stems = {}, QObject* parent = nullptr);

  void setStems(std::vector<StemPoint> stems);
  const std::vector<StemPoint>& stems() const { return _stems; }
  // The stems kept for `camera`, in order.
  std::vector<StemPoint> inView(const Camera& camera) const;
  // What the last paint drew.
  const std::vector<forestry_map::CircleMarker>& drawn() const { return _circles.circles(); }

  void paint(QPainter& painter, const Camera& camera) override;

 private:
  std::vector<StemPoint> _stems;
  std::vector<std::size_t> _lastKept;
  forestry_map::CircleLayer _circles;
};

// A line from where the machine stood to the stem it felled.
struct MachineToStem {
  LatLng machine;
  LatLng stem;
  friend bool operator==(const MachineToStem&, const MachineToStem&) = default;
};

// Lines from the machine to its stems, 3 pixels wide in the track line
// colour, only from zoom 18 on (a zoom that is not a number counts as not
// below) and only those whose machine or stem end passes the in-view test.
// In lightweight mode the lines are drawn plainly (opaque, without
// anti-aliasing, one stroke for all).
class MachineToStemInViewLayer : public forestry_map::Layer {
  Q_OBJECT
 public:
  static constexpr double kMinimumZoom = 18;
  static constexpr double kWidth = 3;

  explicit MachineToStemInViewLayer(std::vector<MachineToStem> pairs = {}, QObject* parent = nullptr);

  void setPairs(std::vector<MachineToStem> pairs);
  const std::vector<MachineToStem>& pairs() const { return _pairs; }
  // The pairs drawn for `camera`, in order (none below zoom 18).
  std::vector<MachineToStem> inView(const Camera& camera) const;

  void paint(QPainter& painter, const Camera& camera) override;

 private:
  std::vector<MachineToStem> _pairs;
  std::vector<MachineToStem> _lastKept;
  forestry_map::PolylineLayer _lines;
};

}  // namespace ui::workspace
