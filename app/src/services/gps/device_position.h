#pragma once

#include <optional>

#include <QObject>

#include "shared_kernel/geo.h"

namespace services {

class ThinnedPositions;

// The machine's latest GPS position, or none. Start-up feeds every position
// of the GPS component into it; a map view may set one picked by hand. It
// tells only changes. Follow it with services::follow, or follow movedBy()
// for a stream thinned to real movement.
class DevicePosition : public QObject {
  Q_OBJECT

 public:
  using Value = std::optional<shared_kernel::Position>;

  explicit DevicePosition(QObject* parent = nullptr) : QObject(parent) {}

  const Value& current() const { return _position; }
  // Publishes `position` when it differs from the current one.
  void set(Value position);

  // The positions thinned to moves of `metres` or more, or to an HDOP
  // change of 0.5 or more (Movement::followed), starting with the latest
  // one; the object is a child of `owner` and ends with it.
  ThinnedPositions* movedBy(double metres, QObject* owner);

 signals:
  void changed(const services::DevicePosition::Value& position);

 private:
  Value _position;
};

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
  static Movement followed(double metres) { return {metres, 0.5, Measure::geodesic}; }
  // The rule of the forwarding work: `metres` by the flat distance, HDOP
  // not compared.
  static Movement flat(double metres) { return {metres, std::nullopt, Measure::flat}; }

  bool moved(const DevicePosition::Value& last, const DevicePosition::Value& next) const;
  // Whether `next` lies `metres` or more from `last` (or the distance is not
  // a number).
  bool apart(const shared_kernel::LatLng& last, const shared_kernel::LatLng& next) const;
};

// The positions of a DevicePosition with every one dropped that did not
// move (by its Movement) from the last one let through, so that slow creep
// passes once it adds up. The holder's latest value at the start always
// passes: current() gives it, changed() every later one let through.
class ThinnedPositions : public QObject {
  Q_OBJECT

 public:
  ThinnedPositions(DevicePosition& source, Movement movement, QObject* parent = nullptr);

  const DevicePosition::Value& current() const { return _last; }

 signals:
  void changed(const services::DevicePosition::Value& position);

 private:
  Movement _movement;
  DevicePosition::Value _last;
};

}  // namespace services
