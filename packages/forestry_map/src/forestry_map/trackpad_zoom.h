#pragma once

#include <optional>

#include <QPointF>

#include "forestry_map/camera.h"

class QNativeGestureEvent;
class QWheelEvent;

namespace forestry_map {

class CameraController;

// Turns one two-finger trackpad gesture into either a zoom about the pointer
// or a pan of the map, decided once per gesture: a pinch does not drift and a
// two-finger scroll does not zoom.
//
// The state machine itself is pure: start() and update() take the gesture's
// running scale and pan and return the camera to show (none: nothing to
// do). handle() feeds it from Qt events (native zoom gestures and touchpad
// wheel events with scroll phases) and moves a camera controller; a mouse
// wheel (no scroll phase) is not a trackpad gesture and is left to the map.
class TrackpadZoom {
 public:
  enum class Mode { undecided, zoom, pan };

  // A scale change above this decides for zoom.
  static constexpr double kScaleThreshold = 0.02;
  // A total pan longer than this (pixels) decides for pan.
  static constexpr double kPanThreshold = 2.0;

  // The pointer's position over the map; none when it left the map.
  void hover(const std::optional<QPointF>& position) { _hover = position; }
  const std::optional<QPointF>& lastHover() const { return _hover; }

  // A gesture begins at `position` (the event's local position).
  void start(const QPointF& position);
  // The gesture's running `scale` (1 at its start), its total pan offset
  // and the pan since the previous update. `camera` is none before the map
  // has been drawn (the update is then ignored).
  std::optional<Camera> update(double scale, const QPointF& panOffset, const QPointF& panDelta,
                               const std::optional<Camera>& camera);
  void end() { _active = false; }

  Mode mode() const { return _mode; }
  const QPointF& focalPoint() const { return _focal; }
  bool isActive() const { return _active; }

  // Feeds a Qt event; true when it was a trackpad gesture (taken).
  bool handle(const QNativeGestureEvent& event, CameraController& controller);
  bool handle(const QWheelEvent& event, CameraController& controller);

 private:
  void apply(const std::optional<Camera>& camera, CameraController& controller);

  std::optional<QPointF> _hover;
  QPointF _focal;
  double _lastScale = 1;
  Mode _mode = Mode::undecided;
  bool _active = false;
  // Running totals of the Qt gesture being fed.
  double _scale = 1;
  QPointF _pan;
};

}  // namespace forestry_map
