#pragma once

#include <functional>
#include <optional>

#include <QObject>

#include "shared_kernel/geo.h"

namespace gps {
class CurrentPositionCubit;
}  // namespace gps

namespace services {

class ThinnedPositions;
struct Movement;

// The machine's latest GPS position, or none: the one position every map,
// indicator and service of the program follows. Start-up feeds every
// position of the GPS component into it (followReceiver); a map may set one
// picked by hand. It tells only changes. Follow it with services::follow,
// or follow movedBy() for a stream thinned to real movement (PositionMoves).
//
// It also tells whether the receiver's positions are paused: the operator
// held them still, so the position stands until they are resumed (a
// position set by hand still comes through).
class DevicePosition : public QObject {
  Q_OBJECT

 public:
  using Value = std::optional<shared_kernel::Position>;

  explicit DevicePosition(QObject* parent = nullptr) : QObject(parent) {}

  const Value& current() const { return _position; }
  // Publishes `position` when it differs from the current one.
  void set(Value position);

  // The positions thinned by `movement` (a row of PositionMoves), starting
  // with the latest one; the object is a child of `owner` and ends with it.
  ThinnedPositions* movedBy(const Movement& movement, QObject* owner);

  bool paused() const { return _paused; }
  // Tells that the receiver's positions stand still, or move again.
  void setPaused(bool paused);
  // Asks the receiver to hold its positions still, or to let them through
  // again (what setPauseControl was given; nothing without it). The answer
  // comes back through setPaused.
  void pause();
  void resume();
  void setPauseControl(std::function<void(bool pause)> control) { _pauseControl = std::move(control); }

 signals:
  void changed(const services::DevicePosition::Value& position);
  void pausedChanged(bool paused);

 private:
  Value _position;
  bool _paused = false;
  std::function<void(bool)> _pauseControl;
};

// Feeds the receiver's current-position holder into `position`: every
// position (none included) and whether it is paused; pause() and resume()
// of `position` pause and resume the receiver. Both outlive the feed, which
// ends with `position`.
void followReceiver(gps::CurrentPositionCubit& receiver, DevicePosition& position);

// When a position counts as moved from the last one let through: a point
// `metres` or more away (on the ellipsoid, or by the flat distance), or,
// where an HDOP change is given, an HDOP that changed by that much or more
// (a difference that is not a number is no change). A position and none
// differ; none and none do not. A distance that is not a number counts as
// a move, so that one bad fix cannot hold back every later position.
// Altitude, speed, course and time are not compared.
struct Movement {
  enum class Measure { geodesic, flat };

  double metres = 0.5;
  std::optional<double> hdopChange;
  Measure measure = Measure::geodesic;

  // The rule of the views that follow the machine: `metres` on the
  // ellipsoid or an HDOP change of 0.5.
  static constexpr Movement followed(double metres) { return {metres, 0.5, Measure::geodesic}; }
  // The rule of the forwarding work: `metres` by the flat distance, HDOP
  // not compared.
  static constexpr Movement flat(double metres) { return {metres, std::nullopt, Measure::flat}; }

  bool moved(const DevicePosition::Value& last, const DevicePosition::Value& next) const;
  // Whether `next` lies `metres` or more from `last` (or the distance is not
  // a number).
  bool apart(const shared_kernel::LatLng& last, const shared_kernel::LatLng& next) const;
};

// How far the machine moves before each follower of its position takes the
// new one: the program's every "moved enough" rule, in one place.
struct PositionMoves {
  // A map that follows the machine (the follow button of the map buttons)
  // moves with it once it went half a metre or its fix's HDOP changed by
  // 0.5: the view keeps up without redrawing for every fix.
  static constexpr Movement followingMap = Movement::followed(0.5);
  // The location marker of the object map card moves, and its accuracy
  // rings change, on the same half metre or HDOP change of 0.5.
  static constexpr Movement locationMarker = Movement::followed(0.5);
  // The unique-log finder evaluates the logs around the machine anew once
  // it moved 3 m (flat distance) from the last place it was told, so that
  // each evaluation stays small enough for the event loop.
  static constexpr Movement uniqueLogFinder = Movement::flat(3.0);
  // The track of an active forwarder load takes a point 3 m (flat
  // distance) or more from its last one; closer points add nothing to the
  // path that is stored and drawn.
  static constexpr Movement loadTrackStep = Movement::flat(3.0);
};

// The positions a follower takes, one at a time: one is taken when it moved
// (by the Movement) from the last one taken; the first position offered
// moved from none. What the follower does not offer (while it waits, say)
// counts for nothing, so a later position is measured against the last one
// taken.
class MoveGate {
 public:
  explicit MoveGate(Movement movement) : _movement(movement) {}

  // True, and `position` becomes the last one taken, when it moved.
  bool take(const DevicePosition::Value& position);
  const DevicePosition::Value& last() const { return _last; }
  void reset() { _last.reset(); }

 private:
  Movement _movement;
  DevicePosition::Value _last;
};

// The positions of a DevicePosition with every one dropped that did not
// move (by its Movement) from the last one let through, so that slow creep
// passes once it adds up. The holder's latest value at the start always
// passes: current() gives it, changed() every later one let through.
class ThinnedPositions : public QObject {
  Q_OBJECT

 public:
  ThinnedPositions(DevicePosition& source, Movement movement, QObject* parent = nullptr);

  const DevicePosition::Value& current() const { return _gate.last(); }

 signals:
  void changed(const services::DevicePosition::Value& position);

 private:
  MoveGate _gate;
};

}  // namespace services
