/*
 * Checks timers, delays and single shots on a clock moved by hand, and the process-wide timers on
 * real and on replaced time. On a manual clock nothing falls due until advance() is called, so a
 * test arms its timers, moves the clock and then reads what the handlers recorded. The last test
 * puts its clock behind the system accessors, which the whole process shares, so it has to take it
 * out again.
 */
#include "foundation/timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "foundation/system_time.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;

namespace {

TEST(ManualTimers, FireAtTheirDueTimeInOrderWhileTheClockAdvances) {
  testing_support::ManualClock clock;
  const auto start = clock.monotonic();
  std::vector<std::pair<std::string, std::chrono::steady_clock::duration>> fired;

  auto repeating = clock.createTimer();
  QObject::connect(repeating.get(), &foundation::Timer::timeout,
                   [&] { fired.emplace_back("every 300 ms", clock.monotonic() - start); });
  repeating->start(300ms);

  auto once = clock.createTimer();
  once->setSingleShot(true);
  QObject::connect(once.get(), &foundation::Timer::timeout,
                   [&] { fired.emplace_back("once at 500 ms", clock.monotonic() - start); });
  once->start(500ms);

  // One step covers the due times 300, 500, 600 and 900 ms. The handlers read the clock as they
  // run, so the entries show it standing at each due time and not already at 1 s.
  clock.advance(1s);
  ASSERT_EQ(fired.size(), 4u);
  EXPECT_EQ(fired[0], std::make_pair(std::string("every 300 ms"), std::chrono::steady_clock::duration(300ms)));
  EXPECT_EQ(fired[1], std::make_pair(std::string("once at 500 ms"), std::chrono::steady_clock::duration(500ms)));
  EXPECT_EQ(fired[2].second, std::chrono::steady_clock::duration(600ms));
  EXPECT_EQ(fired[3].second, std::chrono::steady_clock::duration(900ms));
  EXPECT_EQ(clock.monotonic() - start, std::chrono::steady_clock::duration(1s));
  EXPECT_FALSE(once->isActive());
  EXPECT_TRUE(repeating->isActive());
}

TEST(ManualTimers, StopRestartAndDestructionCancelTheTimeout) {
  testing_support::ManualClock clock;
  int fired = 0;
  auto timer = clock.createTimer();
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &foundation::Timer::timeout, [&] { ++fired; });

  timer->start(100ms);
  clock.advance(60ms);
  timer->start(100ms);  // restarts: due at 160 ms
  clock.advance(60ms);
  // 120 ms have passed: beyond the first due time of 100 ms, short of the new one at 160 ms.
  EXPECT_EQ(fired, 0);
  clock.advance(40ms);
  EXPECT_EQ(fired, 1);

  timer->start(10ms);
  timer->stop();
  clock.advance(1s);
  EXPECT_EQ(fired, 1);

  timer->start(10ms);
  timer.reset();
  clock.advance(1s);
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(ManualTimers, DelayEndsWhenTheClockPassesIt) {
  testing_support::ManualClock clock;
  bool done = false;
  auto wait = [&]() -> QCoro::Task<> {
    co_await foundation::delay(clock, 60s);
    done = true;
  };
  auto task = wait();
  // The coroutine has already run up to its delay, as a QCoro task starts when called, so the 60 s
  // count from zero.
  clock.advance(59s);
  EXPECT_FALSE(done);
  clock.advance(1s);
  testing_support::runTask(std::move(task), 30s);
  EXPECT_TRUE(done);
}

TEST(ManualTimers, SingleShotIsDroppedWithItsContext) {
  testing_support::ManualClock clock;
  int calls = 0;
  auto context = std::make_unique<QObject>();
  foundation::singleShot(clock, 5s, context.get(), [&] { ++calls; });
  foundation::singleShot(clock, 5s, nullptr, [&] { ++calls; });
  context.reset();
  // Without a running event loop, objects left to deleteLater() go only when these events are sent
  // by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  clock.advance(10s);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(calls, 1);
}

TEST(SystemTimers, DelayWaitsOnTheEventLoop) {
  const auto before = std::chrono::steady_clock::now();
  testing_support::runTask(foundation::delay(foundation::TimerFactory::system(), 20ms), 30s);
  // One millisecond of leeway allows for a timer that fires a little early; no upper bound is set,
  // as a busy machine may wake late.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 19ms);
}

// A harness running the whole program on simulated time puts a manual
// clock in the place of the process-wide clock and timers: what reads them
// then waits on that clock, and the real ones come back after.
TEST(SystemTimers, FollowAClockPutInTheirPlace) {
  testing_support::ManualClock clock(shared_kernel::DateTime::utc(2030, 6, 1));
  foundation::replaceSystemClock(&clock);
  foundation::replaceSystemTimers(&clock);
  int calls = 0;
  foundation::singleShot(foundation::TimerFactory::system(), 10min, nullptr, [&] { ++calls; });
  EXPECT_EQ(foundation::Clock::system().nowUtc(), shared_kernel::DateTime::utc(2030, 6, 1));
  clock.advance(9min);
  EXPECT_EQ(calls, 0);
  clock.advance(1min);
  EXPECT_EQ(calls, 1);
  // Null brings the real ones back. This has to happen before `clock` goes out of scope, or the
  // process would keep pointers to a dead object.
  foundation::replaceSystemClock(nullptr);
  foundation::replaceSystemTimers(nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(foundation::Clock::system().nowUtc(), shared_kernel::DateTime::utc(2030, 6, 1));
  EXPECT_EQ(dynamic_cast<testing_support::ManualClock*>(&foundation::TimerFactory::system()), nullptr);
}

}  // namespace
