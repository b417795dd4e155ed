#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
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
//
// How a batch is stroked: the raster engine strokes a wide round-capped or
// round-joined line through its general stroker, several times slower than
// flat-capped segments, which it rasterises directly. So a batch is one
// draw call of all its segments with flat caps, and the round joins and
// caps are a disc of the line's width stamped at every point from one
// picture; together they cover exactly what a round-joined, round-capped
// stroke covers. Each line is simplified to the screen first (points that
// move it by less than half a pixel are left out), and what lies wholly
// outside the view is not drawn.
class PlainPolylineLayer : public Layer {
  Q_OBJECT
 public:
  // One stroke: the opaque colour, the stroke width, the segments of every
  // line of the batch and the points where discs round them off, in screen
  // pixels.
  struct Batch {
    QRgb colour = 0;
    double width = 0;
    std::vector<QLineF> segments;
    std::vector<QPointF> joints;
  };

  explicit PlainPolylineLayer(std::vector<PlainPolyline> lines = {}, QObject* parent = nullptr);

  // A new list: the strokes are prepared again at the next frame.
  void setPolylines(std::vector<PlainPolyline> lines);
  // Appends `added` to line `index`: the strokes prepared for the last
  // camera take the new pieces alone (a growing track costs its new points,
  // not the whole line). The new points are not simplified.
  void appendPoints(std::size_t index, const std::vector<LatLng>& added);
  const std::vector<PlainPolyline>& polylines() const { return _lines; }

  // The draw calls of a frame at `camera`, in drawing order: the border
  // batches, then the line batches.
  std::vector<Batch> batches(const Camera& camera) const;

  void paint(QPainter& painter, const Camera& camera) override;

  // Strokes `batches` as this layer does (for a host drawing them itself).
  static void strokeBatches(QPainter& painter, const std::vector<Batch>& batches);
  // The disc stamped at the joints of a batch: `width` pixels across at the
  // device pixel ratio, without anti-aliasing, centred on the picture's
  // middle.
  static QImage joint(QRgb colour, double width, qreal devicePixelRatio = 1);

 private:
  std::vector<PlainPolyline> _lines;
  // The lines simplified for a zoom, in world pixels at that zoom.
  const std::vector<std::vector<QPointF>>& simplified(double zoom) const;

  std::vector<std::vector<QPointF>> _world;  // world pixels at zoom 0, one list a line
  mutable std::optional<double> _simplifiedZoom;
  mutable std::vector<std::vector<QPointF>> _simplified;
  // The batches of the last frame and the camera they were made for.
  std::optional<Camera> _preparedFor;
  std::vector<Batch> _prepared;
};

}  // namespace forestry_map
