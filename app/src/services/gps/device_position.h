#pragma once

#include <optional>

#include <QObject>

#include "shared_kernel/geo.h"

namespace services {

class ThinnedPositions;

// The machine's latest GPS position, or none. Start-up feeds every position
// of the GPS component into it; a map view may set one picked by hand.
// Follow it with services::follow, or follow movedBy() for a stream thinned
// to real movement.
class DevicePosition : public QObject {
  Q_OBJECT

 public:
  using Value = std::optional<shared_kernel::Position>;

  explicit DevicePosition(QObject* parent = nullptr) : QObject(parent) {}

  const Value& current() const { return _position; }
  // Publishes `position`; every set is published, also an equal one.
  void set(Value position);

  // The positions thinned to movement (see ThinnedPositions), starting with
  // the latest one; the object is a child of `owner` and ends with it.
  ThinnedPositions* movedBy(QObject* owner);

 signals:
  void changed(const services::DevicePosition::Value& position);

 private:
  Value _position;
};

// The geodesic distance in metres between two latitude/longitude points on
// the WGS 84 ellipsoid.
double geodesicDistanceMetres(double latitude1, double longitude1, double latitude2, double longitude2);

// Whether `next` counts as the same place as `last` (the last position let
// through): both none; or both set, their HDOP less than 0.5 apart (a
// difference that is not a number is no change) and their points less than
// 0.5 m apart. Altitude, speed, course and time are not compared.
bool isSamePlace(const DevicePosition::Value& last, const DevicePosition::Value& next);

// The positions of a DevicePosition with every one dropped that is the same
// place as the last one let through, so that slow creep passes once it adds
// up to 0.5 m. The holder's latest value at the start always passes:
// current() gives it, changed() every later one let through.
class ThinnedPositions : public QObject {
  Q_OBJECT

 public:
  explicit ThinnedPositions(DevicePosition& source, QObject* parent = nullptr);

  const DevicePosition::Value& current() const { return _last; }

 signals:
  void changed(const services::DevicePosition::Value& position);

 private:
  DevicePosition::Value _last;
};

}  // namespace services
