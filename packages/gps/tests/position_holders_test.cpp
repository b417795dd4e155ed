// The current-position holder: current() plus changed() for each different
// value; the track log: a compact point per position, the whole position to
// its listeners.
#include "gps/position_holders.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using gps::CurrentPositionCubit;
using gps::CurrentPositionState;
using gps::TrackLogCubit;
using shared_kernel::LatLng;
using shared_kernel::Position;

Position at(double latitude) {
  Position p;
  p.latitude = latitude;
  return p;
}

}  // namespace

TEST(CurrentPositionCubit, TellsOnlyValuesThatDiffer) {
  CurrentPositionCubit holder;
  std::vector<CurrentPositionState> told;
  QObject::connect(&holder, &CurrentPositionCubit::changed,
                   [&](const CurrentPositionState& state) { told.push_back(state); });

  holder.setPosition(at(60));
  holder.setPosition(at(60));  // the same fix again: no news
  holder.pause();
  holder.setPosition(at(61));  // ignored while paused
  holder.pause();
  holder.resume();
  holder.setPosition(std::nullopt);
  holder.setPosition(std::nullopt);

  const std::vector<CurrentPositionState> expected{
      {at(60), false}, {at(60), true}, {at(60), false}, {std::nullopt, false}};
  EXPECT_EQ(told, expected);
  EXPECT_EQ(holder.current(), expected.back());
}

TEST(TrackLogCubit, KeepsEachPositionsPlaceAndHandsListenersTheWholePosition) {
  TrackLogCubit track;
  std::vector<std::pair<Position, std::size_t>> told;
  QObject::connect(&track, &TrackLogCubit::positionAdded,
                   [&](const Position& position, std::size_t count) { told.emplace_back(position, count); });
  const Position first{59.5, 17.75, 31.5, 0.5, 54.7, shared_kernel::DateTime::utc(2024, 5, 1, 12, 34, 56), 0.9};
  Position second = first;
  second.latitude = 59.6;
  second.speed = 2.1;
  track.addPosition(first);
  const auto before = track.view();
  track.addPosition(second);

  // A kept point is the place alone (what the track's readers use), so a
  // shift's point a second stays small.
  static_assert(sizeof(decltype(track.view()[0])) <= 2 * sizeof(double));
  const auto view = track.view();
  ASSERT_EQ(view.size(), 2u);
  EXPECT_EQ(view[0], (LatLng{59.5, 17.75}));
  EXPECT_EQ(view.back(), (LatLng{59.6, 17.75}));
  EXPECT_EQ(before.size(), 1u) << "a view keeps its length";
  const std::vector<std::pair<Position, std::size_t>> expected{{first, 1}, {second, 2}};
  EXPECT_EQ(told, expected);
}
