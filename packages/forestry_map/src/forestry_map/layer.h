#pragma once

#include <optional>

#include <QObject>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>

#include "forestry_map/camera.h"

namespace forestry_map {

class MapWidget;

// A pointer event handed to layers: where it is on the screen and on the map.
struct MapPointerEvent {
  QPointF position;
  LatLng point;
  Qt::MouseButton button = Qt::LeftButton;
  Qt::KeyboardModifiers modifiers;
};

// One layer of a map widget. The widget paints its layers bottom to top, then
// what of them stands on top of all (paintOnTop), and offers pointer events to them top to bottom: the first layer that takes a
// tap or drag gets it, the map gets what no layer takes. Painting works from
// prepared data only (no database or network while painting); a layer whose
// data changed calls requestRepaint(), with the screen area that changed when
// it knows it (the map then paints only there).
class Layer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Layer() override = default;

  // Draws the layer for `camera`; the painter is in screen pixels.
  virtual void paint(QPainter& painter, const Camera& camera) = 0;
  // Draws what of the layer stands over every layer of the map, whatever
  // was added after it (a line that must stay readable: the attribution).
  // The map paints it once all layers are painted, in the layers' order.
  virtual void paintOnTop(QPainter& /*painter*/, const Camera& /*camera*/) {}

  // Whether something of this layer lies under the screen point.
  virtual bool hitTest(const QPointF& /*position*/, const Camera& /*camera*/) const { return false; }
  // A primary or secondary tap; true when the layer took it.
  virtual bool tap(const MapPointerEvent& /*event*/, const Camera& /*camera*/) { return false; }
  // A drag that starts on this layer; true when the layer takes the whole
  // drag (the map then does not move).
  virtual bool dragStart(const MapPointerEvent& /*event*/, const Camera& /*camera*/) { return false; }
  // Whether a press on this point starts this layer's drag at once, without
  // waiting for the pointer to leave the tap slop (a handle that must follow
  // the finger from its first pixel). Asked only of the topmost layer whose
  // hit test takes the point; dragStart still decides.
  virtual bool takesPressAtOnce(const QPointF& /*position*/, const Camera& /*camera*/) const { return false; }
  virtual void dragUpdate(const MapPointerEvent& /*event*/, const Camera& /*camera*/) {}
  virtual void dragEnd(const MapPointerEvent& /*event*/, const Camera& /*camera*/) {}
  // The pointer moved over the map (none: it left the map).
  virtual void hover(const std::optional<QPointF>& /*position*/, const Camera& /*camera*/) {}
  // Tooltip and cursor for the screen point; none lets lower layers answer.
  virtual std::optional<QString> toolTip(const QPointF& /*position*/, const Camera& /*camera*/) const {
    return std::nullopt;
  }
  virtual std::optional<Qt::CursorShape> cursor(const QPointF& /*position*/, const Camera& /*camera*/) const {
    return std::nullopt;
  }

  // The camera changed (before the next paint); layers that load data for
  // the view (tiles) start here.
  virtual void cameraChanged(const Camera& /*camera*/) {}
  // The layer was added to or removed from a map widget (controls are added
  // to the widget here).
  virtual void attached(MapWidget& /*map*/) {}
  virtual void detached(MapWidget& /*map*/) {}

  bool isVisible() const { return _visible; }
  void setVisible(bool visible) {
    if (_visible == visible) return;
    _visible = visible;
    requestRepaint();
  }

  // Asks the map to paint again: the whole view, or only `area` (screen
  // pixels for the camera last painted: where the layer drew before and
  // where it draws now).
  void requestRepaint() { requestRepaint(QRegion()); }
  void requestRepaint(const QRectF& area) {
    requestRepaint(area.isEmpty() ? QRegion() : QRegion(area.toAlignedRect()));
  }
  void requestRepaint(const QRegion& area) {
    _repaintArea = area;
    emit repaintRequested();
  }
  // The area of the last request; empty for the whole view.
  const QRegion& repaintArea() const { return _repaintArea; }
  // Passes on a request of `part` (a layer drawn as part of this one).
  void forwardRepaint(const Layer& part) { requestRepaint(part.repaintArea()); }

 signals:
  void repaintRequested();

 private:
  bool _visible = true;
  QRegion _repaintArea;
};

}  // namespace forestry_map
