#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QMarginsF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include "forestry_map/projection.h"

namespace forestry_map {

// The zoom levels a view allows.
struct ZoomRange {
  double min = 0;
  double max = 20;

  double clamp(double zoom) const;
  friend bool operator==(const ZoomRange&, const ZoomRange&) = default;
};

// What a map view shows: the point at the centre of the view, a fractional
// zoom, the turn of the map (degrees clockwise on screen) and the size of the
// view in pixels. Screen coordinates have (0, 0) at the top-left corner of the
// view. A camera is a value; its operations return new cameras.
class Camera {
 public:
  Camera() = default;
  Camera(const LatLng& centre, double zoom, double rotation = 0, const QSizeF& viewSize = {},
         const ZoomRange& zoomRange = {});

  const LatLng& centre() const { return _centre; }
  double zoom() const { return _zoom; }
  double rotation() const { return _rotation; }
  const QSizeF& viewSize() const { return _viewSize; }
  const ZoomRange& zoomRange() const { return _zoomRange; }
  // A view that has been laid out (non-empty size).
  bool hasSize() const { return _viewSize.width() > 0 && _viewSize.height() > 0; }

  // Non-finite values leave the field as it was; the zoom is kept in range
  // and the latitude within the projection.
  Camera withCentre(const LatLng& centre) const;
  Camera withZoom(double zoom) const;
  Camera withRotation(double degrees) const;
  Camera withViewSize(const QSizeF& size) const;
  Camera withZoomRange(const ZoomRange& range) const;

  // World pixels (at this zoom) of the centre.
  QPointF centreWorld() const;
  QPointF worldToScreen(const QPointF& world) const;
  QPointF screenToWorld(const QPointF& screen) const;
  // The same mapping as a transform, from world pixels at zoom
  // `worldZoom` (this camera's zoom when none) to the screen: one matrix for
  // many points, without projecting the centre again for each.
  QTransform worldToScreenTransform(std::optional<double> worldZoom = std::nullopt) const;

  // Latitude/longitude to screen pixels and back.
  QPointF project(const LatLng& point) const;
  LatLng unproject(const QPointF& screen) const;

  // The view's corners in world pixels (top-left, top-right, bottom-right,
  // bottom-left of the screen), and the upright box around them.
  QPolygonF visibleWorldQuad() const;
  QRectF visibleWorldRect() const;
  // The latitude/longitude box around the (possibly turned) view.
  LatLngBounds visibleBounds() const;

  // The same view with `screenPoint`'s map point kept under it at `zoom`.
  Camera zoomedAbout(double zoom, const QPointF& screenPoint) const;
  // The map moved by `screenDelta` pixels (content follows the pointer).
  Camera pannedBy(const QPointF& screenDelta) const;
  // The map turned to `degrees` about `screenPoint`.
  Camera rotatedAbout(double degrees, const QPointF& screenPoint) const;

  // The camera that shows `bounds` inside the view less `padding`, at this
  // camera's rotation. The zoom is clamped to the range: a box of zero size
  // gives the highest zoom, a view no larger than its padding the lowest.
  // Non-finite bounds give this camera unchanged.
  Camera fitted(const LatLngBounds& bounds, const QMarginsF& padding) const;
  // The same around the finite points of the list (none: unchanged).
  Camera fittedTo(const std::vector<LatLng>& points, const QMarginsF& padding) const;

  // Ground metres per screen pixel at the centre.
  double metresPerPixel() const;

  // Exactly the same view: every field equal (no tolerance).
  friend bool operator==(const Camera& a, const Camera& b);
  bool sameView(const Camera& other) const { return *this == other; }
  std::string toString() const;

 private:
  LatLng _centre;
  double _zoom = 0;
  double _rotation = 0;
  QSizeF _viewSize{0, 0};
  ZoomRange _zoomRange;
};

}  // namespace forestry_map
