#pragma once

#include <optional>

#include <QColor>

#include "forestry_map/layer.h"
#include "forestry_map/projection.h"

namespace ui {

// The machine's position on the current-position map: a 30 x 30 px square
// centred on the point holding a white dot of radius 10 with a blue dot of
// radius 8 on it, over a circle of the fix's accuracy (in ground metres)
// filled with the same blue, faint, without border. Nothing without a point.
class GpsLocationMarker : public forestry_map::Layer {
  Q_OBJECT

 public:
  static constexpr double kSize = 30;
  static constexpr double kOuterRadius = 10;
  static constexpr double kInnerRadius = 8;
  static constexpr QRgb kBlue = 0xff2196f3;
  static constexpr int kAccuracyAlpha = 30;

  using forestry_map::Layer::Layer;

  // The point and the accuracy radius in metres; none hides the marker.
  void setPoint(std::optional<forestry_map::LatLng> point, double accuracyMetres = 0);
  const std::optional<forestry_map::LatLng>& point() const { return _point; }
  double accuracyMetres() const { return _accuracy; }

  // The accuracy circle's radius on the screen for `camera`.
  double accuracyRadius(const forestry_map::Camera& camera) const;

  void paint(QPainter& painter, const forestry_map::Camera& camera) override;

 private:
  std::optional<forestry_map::LatLng> _point;
  double _accuracy = 0;
};

}  // namespace ui
