#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QPoint>
#include <QPointF>
#include <QPointer>

#include "forestry_map/camera.h"
#include "forestry_map/layer.h"
#include "forestry_map/gestures/velocity_tracker.h"
#include "foundation/timer.h"

class QTouchEvent;
class QWheelEvent;

namespace forestry_map {


class MapWidget;

// Turns a map widget's pointer input into camera moves and taps: a drag pans
// (or goes to the layer that takes it), a quick release flings, a double tap
// zooms in one level about the tapped point, a double tap held and dragged
// zooms with the vertical distance, two fingers pinch (move, zoom and, where
// allowed, turn), the mouse wheel zooms about the pointer. Time comes from
// the widget's clock and timers.
class MapGestureHandler {
 public:
  // Movement that still counts as a tap (pixels).
  static constexpr double kTapSlop = 6;
  // A second tap within this time and distance of the first is a double tap.
  static constexpr std::chrono::milliseconds kDoubleTapTimeout{300};
  static constexpr double kDoubleTapSlop = 40;
  static constexpr std::chrono::milliseconds kLongPress{500};
  // A release faster than this (pixels per second) flings.
  static constexpr double kMinFlingSpeed = 100;
  static constexpr double kMaxFlingSpeed = 8000;
  // Vertical pixels of a double-tap drag per zoom level (down zooms in).
  static constexpr double kDoubleTapDragPixelsPerZoom = 100;
  // Zoom levels per wheel notch (120 units).
  static constexpr double kWheelZoomPerNotch = 0.5;

  explicit MapGestureHandler(MapWidget& map);
  ~MapGestureHandler();

  void press(const QPointF& position, const QPoint& globalPosition, Qt::MouseButton button,
             Qt::KeyboardModifiers modifiers);
  void move(const QPointF& position);
  void release(const QPointF& position, const QPoint& globalPosition, Qt::KeyboardModifiers modifiers);
  void wheel(const QWheelEvent& event);
  // Touch input; single touches behave as the mouse, two start a pinch.
  bool touch(QTouchEvent& event);
  // Stops whatever is under way (the widget is hidden or loses the pointer).
  void cancel();

  bool isDragging() const { return _mode == Mode::drag || _mode == Mode::layerDrag; }

 private:
  enum class Mode { idle, pressed, drag, layerDrag, doubleTapPressed, doubleTapDrag, pinch, secondary };

  std::chrono::steady_clock::duration now() const;
  void endDrag(const QPointF& position);
  void startPinch(const QPointF& a, const QPointF& b);
  void updatePinch(const QPointF& a, const QPointF& b);

  MapWidget& _map;
  Mode _mode = Mode::idle;
  QPointF _pressPosition;
  QPointF _lastPosition;
  Qt::KeyboardModifiers _modifiers;
  QPointer<Layer> _dragLayer;
  VelocityTracker _velocity;
  Camera _gestureStartCamera;
  // The last tap's release, for double taps.
  std::optional<std::chrono::steady_clock::duration> _lastTapTime;
  QPointF _lastTapPosition;
  std::unique_ptr<foundation::Timer> _longPressTimer;
  bool _longPressed = false;
  // Pinch start: centroid, distance and angle of the two touches.
  QPointF _pinchCentre;
  double _pinchDistance = 0;
  double _pinchAngle = 0;
};

}  // namespace forestry_map
