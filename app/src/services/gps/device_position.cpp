#include "services/gps/device_position.h"

#include <cmath>

#include "shared_kernel/geo_distance.h"

namespace services {

void DevicePosition::set(Value position) {
  // Positions with a coordinate that is not a number never compare equal:
  // each is told.
  if (position == _position) return;
  _position = std::move(position);
  emit changed(_position);
}

ThinnedPositions* DevicePosition::movedBy(double metres, QObject* owner) {
  return new ThinnedPositions(*this, Movement::followed(metres), owner);
}

bool Movement::apart(const shared_kernel::LatLng& last, const shared_kernel::LatLng& next) const {
  const double distance =
      measure == Measure::flat ? shared_kernel::flatDistance(last, next) : shared_kernel::geodesicDistance(last, next);
  // NaN compares false: a distance that is not a number is a move.
  return !(distance < metres);
}

bool Movement::moved(const DevicePosition::Value& last, const DevicePosition::Value& next) const {
  if (!last || !next) return last.has_value() != next.has_value();
  // NaN compares false: a difference that is not a number is no change.
  if (hdopChange && std::fabs(last->hdop - next->hdop) >= *hdopChange) return true;
  return apart({last->latitude, last->longitude}, {next->latitude, next->longitude});
}

ThinnedPositions::ThinnedPositions(DevicePosition& source, Movement movement, QObject* parent)
    : QObject(parent), _movement(movement), _last(source.current()) {
  connect(&source, &DevicePosition::changed, this, [this](const DevicePosition::Value& position) {
    if (!_movement.moved(_last, position)) return;
    _last = position;
    emit changed(_last);
  });
}

}  // namespace services
