/*
 * Drives timers from a clock that tests move by hand. A started timer is entered in the clock's
 * map under its due time and a sequence number, and moving the clock takes the entries off the
 * front, sets both clocks to each due time and emits the timeout. Timer and clock may go in either
 * order: the timer checks a lifetime token before it touches the clock.
 */
#include "testing/manual_clock.h"

#include <algorithm>

#include "foundation/async.h"

namespace testing_support {

class ManualTimer final : public foundation::Timer {
 public:
  ManualTimer(ManualClock* clock, QObject* parent)
      : Timer(parent), _clock(clock), _clockAlive(clock->_lifetime.token()) {}
  ~ManualTimer() override { stop(); }

  void start(std::chrono::milliseconds interval) override {
    // A negative interval counts as zero, which is due at once but fires only when the clock is
    // next moved.
    _interval = std::max(interval, std::chrono::milliseconds(0));
    if (_clockAlive) _clock->schedule(this, _interval);
  }
  void stop() override {
    if (_scheduled && _clockAlive) _clock->unschedule(this);
  }
  bool isActive() const override { return _scheduled; }
  void setSingleShot(bool singleShot) override { _singleShot = singleShot; }
  bool isSingleShot() const override { return _singleShot; }

 private:
  friend class ManualClock;

  ManualClock* _clock;
  foundation::Lifetime::Token _clockAlive;
  std::chrono::milliseconds _interval{0};
  bool _singleShot = false;
  bool _scheduled = false;
  ManualClock::Key _key{};
};

ManualClock::ManualClock(shared_kernel::DateTime start) : _now(start.toUtc()) {}

ManualClock::~ManualClock() {
  // Ends the token first, so timers that outlive the clock no longer call into it.
  _lifetime.end();
  for (auto& [key, timer] : _due) timer->_scheduled = false;
}

std::unique_ptr<foundation::Timer> ManualClock::createTimer(QObject* parent) {
  return std::make_unique<ManualTimer>(this, parent);
}

std::optional<std::chrono::microseconds> ManualClock::nextDue() const {
  if (_due.empty()) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::microseconds>(_due.begin()->first.first - _monotonic);
}

void ManualClock::schedule(ManualTimer* timer, std::chrono::milliseconds interval) {
  unschedule(timer);
  // The sequence number keeps keys unique and lets timers due at the same time fire in the order
  // they were started.
  timer->_key = {_monotonic + interval, _sequence++};
  timer->_scheduled = true;
  _due.emplace(timer->_key, timer);
}

void ManualClock::unschedule(ManualTimer* timer) {
  if (!timer->_scheduled) return;
  _due.erase(timer->_key);
  timer->_scheduled = false;
}

void ManualClock::advance(std::chrono::microseconds by) { moveTo(_monotonic + by); }

void ManualClock::moveTo(std::chrono::steady_clock::duration target) {
  while (!_due.empty() && _due.begin()->first.first <= target) {
    auto it = _due.begin();
    ManualTimer* timer = it->second;
    const auto due = it->first.first;
    _due.erase(it);
    timer->_scheduled = false;
    _now = _now.addMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(due - _monotonic).count());
    _monotonic = due;
    if (!timer->_singleShot) {
      // A zero interval repeats on the next advance, not in a tight loop.
      const auto next = std::max<std::chrono::steady_clock::duration>(timer->_interval, std::chrono::microseconds(1));
      // Counts from the due time, not from the target: a 10 ms timer advanced by 35 ms fires at
      // 10, 20 and 30 and is next due at 40.
      timer->_key = {due + next, _sequence++};
      timer->_scheduled = true;
      _due.emplace(timer->_key, timer);
    }
    // Comes last because a receiver may stop, restart or delete the timer; the loop then reads the
    // map afresh.
    emit timer->timeout();
  }
  _now = _now.addMicroseconds(std::chrono::duration_cast<std::chrono::microseconds>(target - _monotonic).count());
  _monotonic = target;
}

}  // namespace testing_support
