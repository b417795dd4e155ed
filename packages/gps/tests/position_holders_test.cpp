// The current-position holder: current() plus changed() for each different value.
#include "gps/position_holders.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using gps::CurrentPositionCubit;
using gps::CurrentPositionState;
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
