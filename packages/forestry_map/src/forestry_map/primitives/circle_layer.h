#pragma once

#include <vector>

#include <QColor>
#include <QString>

#include "forestry_map/primitives/item_layer.h"

namespace forestry_map {

// A circle around a map point; its radius in screen pixels, or in ground
// metres when `radiusInMetres` is set (it then grows with the zoom). A
// border of `borderWidth` pixels is drawn outside the radius.
struct CircleMarker {
  LatLng point;
  double radius = 5;
  bool radiusInMetres = false;
  QColor fill{Qt::blue};
  QColor border{Qt::transparent};
  double borderWidth = 0;
  QString toolTip;
};

class CircleLayer : public ItemLayer {
  Q_OBJECT
 public:
  explicit CircleLayer(std::vector<CircleMarker> circles = {}, QObject* parent = nullptr);

  void setCircles(std::vector<CircleMarker> circles);
  const std::vector<CircleMarker>& circles() const { return _circles; }

  // The circle's radius on the screen (border not included).
  static double screenRadius(const CircleMarker& circle, const Camera& camera);

  void paint(QPainter& painter, const Camera& camera) override;
  std::optional<std::size_t> itemAt(const QPointF& position, const Camera& camera) const override;

 protected:
  QString toolTipOf(std::size_t index) const override { return _circles[index].toolTip; }

 private:
  std::vector<CircleMarker> _circles;
};

}  // namespace forestry_map
