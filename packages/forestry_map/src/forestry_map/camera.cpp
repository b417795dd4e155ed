/*
 * Maps between latitude/longitude, world pixels at the camera's zoom and screen pixels, and works
 * out new cameras for zooming, panning, turning and fitting. It rests on one formula, screen =
 * middle of the view + turned(world - centre), and its inverse; the moves about a point solve it
 * for the centre. Operations change a copy and return it. World pixels depend on the zoom, so a
 * new zoom has to be settled before a centre is computed from them.
 */
#include "forestry_map/camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shared_kernel/text_form.h"

namespace forestry_map {

namespace {

bool finite(const LatLng& p) { return std::isfinite(p.latitude) && std::isfinite(p.longitude); }

// Turns `v` by `degrees` clockwise on screen (y grows downwards).
QPointF turned(const QPointF& v, double degrees) {
  if (degrees == 0) return v;
  const double r = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(r);
  const double s = std::sin(r);
  return {v.x() * c - v.y() * s, v.x() * s + v.y() * c};
}

LatLng clampedLatitude(LatLng p) {
  p.latitude = std::clamp(p.latitude, -kMaxLatitude, kMaxLatitude);
  return p;
}

}  // namespace

double ZoomRange::clamp(double zoom) const {
  // std::clamp would hand a NaN straight back, since its comparisons with NaN are false.
  if (std::isnan(zoom)) return min;
  // std::clamp needs its lower bound not to exceed the upper one. A reversed range collapses to
  // its minimum: {5, 3} gives 5 for every zoom.
  return std::clamp(zoom, min, std::max(min, max));
}

Camera::Camera(const LatLng& centre, double zoom, double rotation, const QSizeF& viewSize,
               const ZoomRange& zoomRange)
    : _zoomRange(zoomRange) {
  // There is no earlier value to fall back on here, so bad input gets a default, whereas the
  // with... methods keep the field as it was.
  _centre = finite(centre) ? clampedLatitude(centre) : LatLng{};
  _zoom = _zoomRange.clamp(std::isfinite(zoom) ? zoom : _zoomRange.min);
  _rotation = std::isfinite(rotation) ? rotation : 0;
  // A default QSizeF is -1 by -1 and so not valid; the camera then keeps its 0 by 0 size. An
  // explicit zero size is valid and is accepted.
  if (viewSize.isValid() && std::isfinite(viewSize.width()) && std::isfinite(viewSize.height())) {
    _viewSize = viewSize;
  }
}

Camera Camera::withCentre(const LatLng& centre) const {
  Camera c = *this;
  if (finite(centre)) c._centre = clampedLatitude(centre);
  return c;
}

Camera Camera::withZoom(double zoom) const {
  Camera c = *this;
  if (std::isfinite(zoom)) c._zoom = _zoomRange.clamp(zoom);
  return c;
}

Camera Camera::withRotation(double degrees) const {
  Camera c = *this;
  // fmod keeps the sign, so 370 becomes 10 and -370 becomes -10.
  if (std::isfinite(degrees)) c._rotation = std::fmod(degrees, 360.0);
  return c;
}

Camera Camera::withViewSize(const QSizeF& size) const {
  Camera c = *this;
  if (size.isValid() && std::isfinite(size.width()) && std::isfinite(size.height())) c._viewSize = size;
  return c;
}

Camera Camera::withZoomRange(const ZoomRange& range) const {
  Camera c = *this;
  c._zoomRange = range;
  // Zoom 18 under a new range of 0 to 15 becomes 15; centre and rotation stay.
  c._zoom = range.clamp(_zoom);
  return c;
}

QPointF Camera::centreWorld() const { return latLngToWorld(_centre, _zoom); }

QPointF Camera::worldToScreen(const QPointF& world) const {
  const QPointF half(_viewSize.width() / 2, _viewSize.height() / 2);
  return half + turned(world - centreWorld(), _rotation);
}

QPointF Camera::screenToWorld(const QPointF& screen) const {
  const QPointF half(_viewSize.width() / 2, _viewSize.height() / 2);
  // Undoes worldToScreen step by step: take off the middle of the view, turn back, add the centre.
  // A change to one must be mirrored in the other and in worldToScreenTransform.
  return centreWorld() + turned(screen - half, -_rotation);
}

QTransform Camera::worldToScreenTransform(std::optional<double> worldZoom) const {
  const QPointF centre = centreWorld();
  // Each zoom level doubles the world: points given at zoom 10 are scaled by 4 for a camera at
  // zoom 12.
  const double scale = worldZoom ? std::exp2(_zoom - *worldZoom) : 1.0;
  // QTransform applies the last operation first. A point is scaled to this zoom, shifted so that
  // the centre is the origin, turned, and moved to the middle of the view; another order would
  // give another mapping.
  QTransform t;
  t.translate(_viewSize.width() / 2, _viewSize.height() / 2);
  t.rotate(_rotation);
  t.translate(-centre.x(), -centre.y());
  t.scale(scale, scale);
  return t;
}

QPointF Camera::project(const LatLng& point) const { return worldToScreen(latLngToWorld(point, _zoom)); }

LatLng Camera::unproject(const QPointF& screen) const { return worldToLatLng(screenToWorld(screen), _zoom); }

QPolygonF Camera::visibleWorldQuad() const {
  const double w = _viewSize.width();
  const double h = _viewSize.height();
  return QPolygonF({screenToWorld({0, 0}), screenToWorld({w, 0}), screenToWorld({w, h}),
                    screenToWorld({0, h})});
}

QRectF Camera::visibleWorldRect() const { return visibleWorldQuad().boundingRect(); }

LatLngBounds Camera::visibleBounds() const {
  const QRectF r = visibleWorldRect();
  const LatLng nw = worldToLatLng(r.topLeft(), _zoom);
  const LatLng se = worldToLatLng(r.bottomRight(), _zoom);
  // World y grows southwards, so the top of the rectangle gives the north and the bottom the
  // south.
  return {se.latitude, nw.longitude, nw.latitude, se.longitude};
}

Camera Camera::zoomedAbout(double zoom, const QPointF& screenPoint) const {
  if (!std::isfinite(zoom)) return *this;
  // The anchor is held as latitude/longitude because its world pixels change with the zoom.
  const LatLng anchor = unproject(screenPoint);
  Camera c = withZoom(zoom);
  // Put the anchor's world point (at the new zoom) under screenPoint.
  const QPointF half(_viewSize.width() / 2, _viewSize.height() / 2);
  // Uses the zoom after clamping, not the one asked for, so the anchor also holds when the request
  // is out of range.
  const QPointF anchorWorld = latLngToWorld(anchor, c._zoom);
  // The screen formula solved for the centre: with no rotation, a point 100 pixels right of the
  // middle puts the centre 100 pixels left of the anchor.
  const QPointF centreWorld = anchorWorld - turned(screenPoint - half, -_rotation);
  // Near the latitude limit the clamp wins, and the anchor can then slip from under the point.
  c._centre = clampedLatitude(worldToLatLng(centreWorld, c._zoom));
  return c;
}

Camera Camera::pannedBy(const QPointF& screenDelta) const {
  const QPointF half(_viewSize.width() / 2, _viewSize.height() / 2);
  // Dragging the content 10 pixels right brings the point that was 10 pixels left of the middle to
  // the centre.
  return withCentre(unproject(half - screenDelta));
}

Camera Camera::rotatedAbout(double degrees, const QPointF& screenPoint) const {
  if (!std::isfinite(degrees)) return *this;
  const LatLng anchor = unproject(screenPoint);
  Camera c = withRotation(degrees);
  const QPointF half(_viewSize.width() / 2, _viewSize.height() / 2);
  const QPointF centreWorld = latLngToWorld(anchor, _zoom) - turned(screenPoint - half, -c._rotation);
  c._centre = clampedLatitude(worldToLatLng(centreWorld, _zoom));
  return c;
}

// Measures the box at zoom 0, finds the scale that makes it fill the padded area, and takes log2
// of that as the zoom. A box of 1 by 0.5 world pixels in a free area of 1024 by 256 allows scales
// of 1024 and 512; the smaller wins and gives zoom 9.
Camera Camera::fitted(const LatLngBounds& bounds, const QMarginsF& padding) const {
  if (!std::isfinite(bounds.south) || !std::isfinite(bounds.west) || !std::isfinite(bounds.north) ||
      !std::isfinite(bounds.east)) {
    return *this;
  }
  const QPointF nw0 = latLngToWorld(bounds.northWest(), 0);
  const QPointF se0 = latLngToWorld(bounds.southEast(), 0);
  const double w0 = std::abs(se0.x() - nw0.x());
  const double h0 = std::abs(se0.y() - nw0.y());
  const double r = _rotation * std::numbers::pi / 180.0;
  // Width and height of the upright rectangle around the turned box; at 90 degrees the two sides
  // swap.
  const double turnedW = std::abs(w0 * std::cos(r)) + std::abs(h0 * std::sin(r));
  const double turnedH = std::abs(w0 * std::sin(r)) + std::abs(h0 * std::cos(r));

  const double availableW = _viewSize.width() - padding.left() - padding.right();
  const double availableH = _viewSize.height() - padding.top() - padding.bottom();
  double zoom = _zoom;
  // Without a view size there is nothing to fit into: the zoom stays and only the centre moves to
  // the box.
  if (hasSize()) {
    if (availableW <= 0 || availableH <= 0) {
      zoom = _zoomRange.min;
    } else {
      // A side of zero size puts no limit on the zoom.
      const double scaleW = turnedW > 0 ? availableW / turnedW : HUGE_VAL;
      const double scaleH = turnedH > 0 ? availableH / turnedH : HUGE_VAL;
      const double scale = std::min(scaleW, scaleH);
      // The scale is infinite when both sides are zero, and log2 of it would be no usable zoom.
      zoom = std::isfinite(scale) ? std::log2(scale) : _zoomRange.max;
    }
  }
  Camera c = withZoom(zoom);
  // Averaged in world pixels rather than degrees, to get the middle of the box as it is drawn.
  const QPointF boxCentre = (latLngToWorld(bounds.northWest(), c._zoom) +
                             latLngToWorld(bounds.southEast(), c._zoom)) / 2;
  // The padded area's centre lies this far from the view's centre.
  const QPointF offset((padding.left() - padding.right()) / 2, (padding.top() - padding.bottom()) / 2);
  // Left padding of 100 and none on the right give an offset of 50, so the centre goes 50 screen
  // pixels left of the box's middle and the box appears right of the view's middle.
  c._centre = clampedLatitude(worldToLatLng(boxCentre - turned(offset, -_rotation), c._zoom));
  return c;
}

Camera Camera::fittedTo(const std::vector<LatLng>& points, const QMarginsF& padding) const {
  const auto box = LatLngBounds::around(points);
  return box ? fitted(*box, padding) : *this;
}

double Camera::metresPerPixel() const { return forestry_map::metresPerPixel(_centre.latitude, _zoom); }

// The sizes are compared side by side because QSizeF's own == is approximate. CameraController
// relies on this comparison to decide whether a change is announced.
bool operator==(const Camera& a, const Camera& b) {
  return a._centre == b._centre && a._zoom == b._zoom && a._rotation == b._rotation &&
         a._viewSize.width() == b._viewSize.width() && a._viewSize.height() == b._viewSize.height() &&
         a._zoomRange == b._zoomRange;
}

// The zoom range is left out, so cameras that print alike can still be unequal.
std::string Camera::toString() const {
  return shared_kernel::TextForm("Camera")
      .field("centre", _centre)
      .field("zoom", _zoom)
      .field("rotation", _rotation)
      .field("width", _viewSize.width())
      .field("height", _viewSize.height())
      .str();
}

}  // namespace forestry_map
