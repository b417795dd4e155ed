#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QRgb>

#include "forestry_map/layer.h"

namespace forestry_map {

// A line of the plain drawing: its points, stroke width and colour, and a
// border of `borderWidth` pixels on each side (none at 0).
struct PlainPolyline {
  std::vector<LatLng> points;
  double width = 3;
  QRgb colour = 0xFF000000;
  double borderWidth = 0;
  QRgb borderColour = 0xFF000000;

  friend bool operator==(const PlainPolyline&, const PlainPolyline&) = default;
};

// Lines drawn for computers without a graphics card (lightweight mode): all
// lines of one colour and width are stroked together in one draw call, all
// borders before all lines, fully opaque (a translucent colour loses its
// translucency), with round caps and joins and no anti-aliasing. A line of
// fewer than two points is skipped. The strokes are prepared once per list
// and camera; a frame with the same list and camera only draws them. Turns
// with the map.
class PlainPolylineLayer : public Layer {
  Q_OBJECT
 public:
  // One draw call: the opaque colour, the stroke width and the segments of
  // every line of the batch, in screen pixels. Segments with round caps
  // draw what one joined path with round joins draws, and the raster engine
  // strokes them many times faster.
  struct Batch {
    QRgb colour = 0;
    double width = 0;
    std::vector<QLineF> segments;
  };

  explicit PlainPolylineLayer(std::vector<PlainPolyline> lines = {}, QObject* parent = nullptr);

  // A new list: the strokes are prepared again at the next frame.
  void setPolylines(std::vector<PlainPolyline> lines);
  const std::vector<PlainPolyline>& polylines() const { return _lines; }

  // The draw calls of a frame at `camera`, in drawing order: the border
  // batches, then the line batches.
  std::vector<Batch> batches(const Camera& camera) const;

  void paint(QPainter& painter, const Camera& camera) override;

  // Strokes `batches` as this layer does (for a host drawing them itself).
  static void strokeBatches(QPainter& painter, const std::vector<Batch>& batches);

 private:
  std::vector<PlainPolyline> _lines;
  std::vector<std::vector<QPointF>> _world;  // world pixels at zoom 0, one list a line
  // The batches of the last frame and the camera they were made for.
  std::optional<Camera> _preparedFor;
  std::vector<Batch> _prepared;
};

}  // namespace forestry_map
