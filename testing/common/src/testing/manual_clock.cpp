#include "testing/manual_clock.h"

namespace testing_support {

ManualClock::ManualClock(shared_kernel::DateTime start) : _now(start.toUtc()) {}

void ManualClock::advance(std::chrono::microseconds by) {
  _now = _now.addMicroseconds(by.count());
  _monotonic += by;
}

}  // namespace testing_support
