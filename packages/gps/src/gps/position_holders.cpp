/*
 * Publishes the current position when it differs, holding it still while paused, and appends each
 * added point to a track.
 */
#include "gps/position_holders.h"

namespace gps {

void CurrentPositionCubit::publish(CurrentPositionState state) {
  if (state == _state) return;
  _state = std::move(state);
  emit changed(_state);
}

void CurrentPositionCubit::setPosition(std::optional<Position> position) {
  if (_state.paused) return;
  publish({std::move(position), false});
}

void CurrentPositionCubit::pause() { publish({_state.position, true}); }

// Positions ignored during the pause are not made up for; the old one stays until the next
// setPosition.
void CurrentPositionCubit::resume() { publish({_state.position, false}); }

void TrackLogCubit::addPosition(const Position& position) {
  _points.push_back({position.latitude, position.longitude});
  emit positionAdded(position, _points.size());
}

}  // namespace gps
