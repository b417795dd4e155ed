#pragma once

#include <vector>

#include <QColor>
#include <QPainterPath>
#include <QString>

#include "forestry_map/primitives/item_layer.h"

namespace forestry_map {

// An area: an outer ring and holes, filled, with an optional border.
struct Polygon {
  std::vector<LatLng> points;
  std::vector<std::vector<LatLng>> holes;
  QColor fill{0, 0, 255, 80};
  QColor border{Qt::transparent};
  double borderWidth = 0;
  QString toolTip;
};

// Areas drawn in list order; those wholly outside the view are skipped. A tap
// hits an area inside its outer ring and outside its holes.
class PolygonLayer : public ItemLayer {
  Q_OBJECT
 public:
  explicit PolygonLayer(std::vector<Polygon> polygons = {}, QObject* parent = nullptr);

  void setPolygons(std::vector<Polygon> polygons);
  const std::vector<Polygon>& polygons() const { return _polygons; }

  void paint(QPainter& painter, const Camera& camera) override;
  std::optional<std::size_t> itemAt(const QPointF& position, const Camera& camera) const override;

 private:
  struct Prepared {
    std::vector<std::vector<QPointF>> rings;  // world pixels at zoom 0; outer first
    QRectF bounds;
  };
  QString toolTipOf(std::size_t index) const override { return _polygons[index].toolTip; }
  // The screen path of area `index`, none when it is outside the view.
  std::optional<QPainterPath> screenPath(std::size_t index, const Camera& camera) const;

  std::vector<Polygon> _polygons;
  std::vector<Prepared> _prepared;
};

}  // namespace forestry_map
