/*
 * Holds one optional position with its accuracy and paints it back to front: accuracy circle,
 * white dot, blue dot. setPoint() cleans the accuracy before storing it, and accuracyRadius()
 * turns it into pixels for the camera at each paint, so zooming needs no new call.
 */
#include "ui/map/layers/gps_location_marker.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "forestry_map/camera.h"

namespace ui {

void GpsLocationMarker::setPoint(std::optional<forestry_map::LatLng> point, double accuracyMetres) {
  // NaN, infinite and negative values become 0, which means no circle. Storing NaN would also
  // defeat the comparison below, as NaN never equals itself, and each call would repaint.
  const double accuracy = std::isfinite(accuracyMetres) && accuracyMetres > 0 ? accuracyMetres : 0;
  if (point == _point && accuracy == _accuracy) return;
  _point = point;
  _accuracy = accuracy;
  requestRepaint();
}

double GpsLocationMarker::accuracyRadius(const forestry_map::Camera& camera) const {
  if (!_point || _accuracy <= 0) return 0;
  // The scale depends on latitude as well as zoom: 20 metres at 0.5 metres per pixel give a radius
  // of 40.
  return _accuracy / forestry_map::metresPerPixel(_point->latitude, camera.zoom());
}

void GpsLocationMarker::paint(QPainter& painter, const forestry_map::Camera& camera) {
  if (!_point) return;
  const QPointF centre = camera.project(*_point);
  if (!std::isfinite(centre.x()) || !std::isfinite(centre.y())) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  const double accuracy = accuracyRadius(camera);
  // A circle far larger than the view is drawn as what it covers of it.
  const QRectF view(QPointF(0, 0), camera.viewSize());
  if (accuracy > 0 && std::isfinite(accuracy)) {
    QColor faint = QColor::fromRgba(kBlue);
    faint.setAlpha(kAccuracyAlpha);
    painter.setBrush(faint);
    double farthest = 0;
    for (const QPointF corner : {view.topLeft(), view.topRight(), view.bottomLeft(), view.bottomRight()}) {
      farthest = std::max(farthest, std::hypot(corner.x() - centre.x(), corner.y() - centre.y()));
    }
    // If even the farthest corner lies inside the circle, the circle covers the whole view and a
    // rectangle looks the same. With the point in the middle of an 800 x 600 view that corner is
    // 500 pixels away, so a radius of 5000 takes this branch.
    if (farthest < accuracy) {
      painter.drawRect(view);
    } else {
      painter.drawEllipse(centre, accuracy, accuracy);
    }
  }
  painter.setBrush(Qt::white);
  painter.drawEllipse(centre, kOuterRadius, kOuterRadius);
  painter.setBrush(QColor::fromRgba(kBlue));
  painter.drawEllipse(centre, kInnerRadius, kInnerRadius);
  painter.restore();
}

}  // namespace ui
