#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/timer.h"

namespace testing_support {

class ManualTimer;

// A clock that moves only when the test moves it. Wall clock and monotonic
// clock advance together; setUtc moves the wall clock alone (as NTP or GPS
// would).
//
// It is also a TimerFactory: its timers fire while the test advances the
// clock, each at its due time (the clock reads that time while the timer's
// receivers run), in due order, repeating timers as often as they fall due.
// A minute-long rule is tested by advancing a minute.
class ManualClock : public foundation::Clock, public foundation::TimerFactory {
 public:
  explicit ManualClock(shared_kernel::DateTime start = shared_kernel::DateTime::utc(2024, 1, 1));
  ~ManualClock() override;

  shared_kernel::DateTime nowUtc() const override { return _now; }
  std::chrono::steady_clock::duration monotonic() const override { return _monotonic; }

  // Moves both clocks forward by `by`, firing every timer that falls due on
  // the way. Events posted by the receivers are not processed here; call
  // QCoreApplication::processEvents() (or wait on a signal) for those.
  void advance(std::chrono::microseconds by);
  void setUtc(shared_kernel::DateTime now) { _now = now.toUtc(); }

  std::unique_ptr<foundation::Timer> createTimer(QObject* parent = nullptr) override;

  // How many of this clock's timers are running.
  int activeTimers() const { return static_cast<int>(_due.size()); }
  // Time until the next timer falls due, if any runs.
  std::optional<std::chrono::microseconds> nextDue() const;

 private:
  friend class ManualTimer;
  using Key = std::pair<std::chrono::steady_clock::duration, std::uint64_t>;

  void schedule(ManualTimer* timer, std::chrono::milliseconds interval);
  void unschedule(ManualTimer* timer);
  void moveTo(std::chrono::steady_clock::duration target);

  shared_kernel::DateTime _now;
  std::chrono::steady_clock::duration _monotonic{std::chrono::hours(1)};
  std::map<Key, ManualTimer*> _due;
  std::uint64_t _sequence = 0;
  foundation::Lifetime _lifetime;
};

}  // namespace testing_support
