#include "services/gps/device_position.h"

#include <cmath>

#include <QPointer>

#include "gps/position_holders.h"
#include "shared_kernel/geo_distance.h"

namespace services {

void DevicePosition::set(Value position) {
  // Positions with a coordinate that is not a number never compare equal:
  // each is told.
  if (position == _position) return;
  _position = std::move(position);
  emit changed(_position);
}

ThinnedPositions* DevicePosition::movedBy(const Movement& movement, QObject* owner) {
  return new ThinnedPositions(*this, movement, owner);
}

void DevicePosition::setPaused(bool paused) {
  if (paused == _paused) return;
  _paused = paused;
  emit pausedChanged(_paused);
}

void DevicePosition::pause() {
  if (_pauseControl) _pauseControl(true);
}

void DevicePosition::resume() {
  if (_pauseControl) _pauseControl(false);
}

void followReceiver(gps::CurrentPositionCubit& receiver, DevicePosition& position) {
  auto take = [&position](const gps::CurrentPositionState& state) {
    // Paused first: a follower that reads both sees them agree.
    position.setPaused(state.paused);
    position.set(state.position);
  };
  take(receiver.current());
  QObject::connect(&receiver, &gps::CurrentPositionCubit::changed, &position, take);
  position.setPauseControl([r = QPointer<gps::CurrentPositionCubit>(&receiver)](bool pause) {
    if (!r) return;
    if (pause) {
      r->pause();
    } else {
      r->resume();
    }
  });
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

bool MoveGate::take(const DevicePosition::Value& position) {
  if (!_movement.moved(_last, position)) return false;
  _last = position;
  return true;
}

ThinnedPositions::ThinnedPositions(DevicePosition& source, Movement movement, QObject* parent)
    : QObject(parent), _gate(movement) {
  _gate.take(source.current());
  connect(&source, &DevicePosition::changed, this, [this](const DevicePosition::Value& position) {
    if (_gate.take(position)) emit changed(_gate.last());
  });
}

}  // namespace services
