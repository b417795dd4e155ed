#pragma once

#include <chrono>

#include "foundation/clock.h"

namespace testing_support {

// A clock that moves only when the test moves it. Wall clock and monotonic
// clock advance together; setUtc moves the wall clock alone (as NTP or GPS would).
class ManualClock : public foundation::Clock {
 public:
  explicit ManualClock(shared_kernel::DateTime start = shared_kernel::DateTime::utc(2024, 1, 1));

  shared_kernel::DateTime nowUtc() const override { return _now; }
  std::chrono::steady_clock::duration monotonic() const override { return _monotonic; }

  void advance(std::chrono::microseconds by);
  void setUtc(shared_kernel::DateTime now) { _now = now.toUtc(); }

 private:
  shared_kernel::DateTime _now;
  std::chrono::steady_clock::duration _monotonic{std::chrono::hours(1)};
};

}  // namespace testing_support
