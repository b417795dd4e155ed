#pragma once

#include <functional>
#include <vector>

#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include "forestry_map/primitives/item_layer.h"

namespace forestry_map {

// A box of fixed screen size anchored on a map point: `anchor` is where the
// point lies in the box, from (0, 0) top-left to (1, 1) bottom-right, so a
// pin whose tip marks the point has (0.5, 1). The box stays upright when the
// map turns unless `turnsWithMap` is set. Its content is `pixmap` when set,
// else whatever `draw` paints into the box.
struct Marker {
  LatLng point;
  QSizeF size{24, 24};
  QPointF anchor{0.5, 0.5};
  bool turnsWithMap = false;
  QPixmap pixmap;
  std::function<void(QPainter& painter, const QRectF& box)> draw;
  QString toolTip;
};

// Markers drawn in list order (later ones on top); boxes outside the view
// are skipped.
class MarkerLayer : public ItemLayer {
  Q_OBJECT
 public:
  explicit MarkerLayer(std::vector<Marker> markers = {}, QObject* parent = nullptr);

  void setMarkers(std::vector<Marker> markers);
  const std::vector<Marker>& markers() const { return _markers; }

  void paint(QPainter& painter, const Camera& camera) override;
  std::optional<std::size_t> itemAt(const QPointF& position, const Camera& camera) const override;

 protected:
  QString toolTipOf(std::size_t index) const override { return _markers[index].toolTip; }
  // Draws the markers of indices `first` to `last` (not included), as paint
  // does (a layer that keeps what it drew adds the markers new since).
  void paintMarkers(QPainter& painter, const Camera& camera, std::size_t first, std::size_t last);

 private:
  std::vector<Marker> _markers;
};

}  // namespace forestry_map
