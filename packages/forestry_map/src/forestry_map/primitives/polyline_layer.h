#pragma once

#include <vector>

#include <QColor>
#include <QRectF>
#include <QString>

#include "forestry_map/primitives/item_layer.h"

namespace forestry_map {

// A line through map points, `width` pixels wide, with an optional border of
// `borderWidth` pixels on each side.
struct Polyline {
  std::vector<LatLng> points;
  QColor colour{Qt::blue};
  double width = 3;
  QColor borderColour{Qt::transparent};
  double borderWidth = 0;
  QString toolTip;
};

// Lines drawn in list order. Only the parts inside the view are drawn, and
// each part is simplified to the screen (points that move the drawn line by
// less than the tolerance are left out), so long tracks stay cheap. Opaque
// anti-aliased lines are drawn as round-capped segments (cheaper on the
// raster engine than joined wide paths); translucent ones as paths, so
// overlaps do not darken, and lines without anti-aliasing as paths too (the
// cheapest there).
class PolylineLayer : public ItemLayer {
  Q_OBJECT
 public:
  // Extra pixels around a line that still hit it.
  static constexpr double kHitSlop = 4;

  explicit PolylineLayer(std::vector<Polyline> lines = {}, QObject* parent = nullptr);

  void setPolylines(std::vector<Polyline> lines);
  const std::vector<Polyline>& polylines() const { return _lines; }
  // Pixels a simplified line may differ from the full one (default 0.5).
  void setSimplifyTolerance(double pixels);

  // The screen paths drawn for line `index` at `camera`: the runs inside the
  // view, simplified.
  std::vector<std::vector<QPointF>> screenRuns(std::size_t index, const Camera& camera) const;

  void paint(QPainter& painter, const Camera& camera) override;
  std::optional<std::size_t> itemAt(const QPointF& position, const Camera& camera) const override;

 protected:
  QString toolTipOf(std::size_t index) const override { return _lines[index].toolTip; }

 private:
  struct Prepared {
    std::vector<QPointF> world;  // world pixels at zoom 0
    QRectF bounds;               // around `world`
  };

  std::vector<Polyline> _lines;
  std::vector<Prepared> _prepared;
  double _tolerance = 0.5;
};

}  // namespace forestry_map
