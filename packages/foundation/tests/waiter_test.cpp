// Lifetime's end notice and the Waiter built on it.
#include "foundation/waiter.h"

#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include "foundation/async.h"

namespace {

// A sender whose signal finishes the wait: it rings when its name changes.
class Bell : public QObject {
 public:
  void ring() { setObjectName(objectName() + "!"); }
};

// Waits on `waiter` until `bell` rings; records when it went on.
QCoro::Task<> waitForBell(Bell* bell, std::vector<std::string>* log, const foundation::Lifetime* lifetime) {
  std::optional<foundation::Waiter> waiter;
  if (lifetime) {
    waiter.emplace(*lifetime);
  } else {
    waiter.emplace();
  }
  QObject::connect(bell, &QObject::objectNameChanged, waiter->context(), [&waiter, log] {
    log->push_back("rang");
    waiter->finish();
  });
  log->push_back("waiting");
  co_await *waiter;
  log->push_back("resumed");
}

}  // namespace

TEST(Lifetime, TellsEachListenerOnceWhenItEnds) {
  std::vector<std::string> calls;
  foundation::Lifetime owner;
  auto first = owner.whenEnded([&] { calls.push_back("first"); });
  auto cancelled = owner.token().whenEnded([&] { calls.push_back("cancelled"); });
  foundation::Lifetime::Subscription second;
  // A listener may drop another one while the end is told.
  auto dropper = owner.whenEnded([&] {
    calls.push_back("dropper");
    second.cancel();
  });
  second = owner.whenEnded([&] { calls.push_back("second"); });
  cancelled.cancel();

  owner.end();
  owner.end();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "dropper"}));

  // Asking after the end is answered at once.
  auto late = owner.token().whenEnded([&] { calls.push_back("late"); });
  EXPECT_EQ(calls.back(), "late");
}

TEST(Lifetime, ASubscriptionMayOutliveItsLifetime) {
  foundation::Lifetime::Subscription kept;
  bool called = false;
  {
    foundation::Lifetime owner;
    kept = owner.whenEnded([&] { called = true; });
  }
  EXPECT_TRUE(called);
  kept.cancel();  // nothing left to cancel; no harm
}

TEST(Waiter, ResumesOnTheNextTurnAfterTheSignal) {
  Bell bell;
  std::vector<std::string> log;
  auto waited = foundation::startPending(waitForBell(&bell, &log, nullptr));
  EXPECT_EQ(log, (std::vector<std::string>{"waiting"}));

  bell.ring();
  // Not inside the emission: the sender is done before the coroutine goes on.
  EXPECT_EQ(log, (std::vector<std::string>{"waiting", "rang"}));
  EXPECT_FALSE(waited->done());

  QCoreApplication::processEvents();
  ASSERT_TRUE(waited->done());
  EXPECT_EQ(log, (std::vector<std::string>{"waiting", "rang", "resumed"}));

  // The wait is over and its connection went with it.
  bell.ring();
  EXPECT_EQ(log.size(), 3u);
}

TEST(Waiter, AFinishedWaiterDoesNotSuspend) {
  auto body = []() -> QCoro::Task<int> {
    foundation::Waiter waiter;
    waiter.finish();
    EXPECT_TRUE(waiter.isDone());
    co_await waiter;
    co_return 1;
  };
  auto task = body();
  auto waited = foundation::startPending(std::move(task));
  EXPECT_TRUE(waited->done()) << "went straight on, without an event-loop turn";
  EXPECT_EQ(waited->take(), 1);
}

TEST(Waiter, EndsAtOnceWithItsLifetime) {
  Bell bell;
  std::vector<std::string> log;
  std::optional<foundation::Lifetime> owner(std::in_place);
  auto waited = foundation::startPending(waitForBell(&bell, &log, &*owner));
  EXPECT_FALSE(waited->done());

  owner.reset();
  EXPECT_TRUE(waited->done()) << "resumed inside the end, not on a later turn";
  EXPECT_EQ(log, (std::vector<std::string>{"waiting", "resumed"}));

  // A waiter made for a lifetime already over does not wait at all.
  foundation::Lifetime ended;
  ended.end();
  auto late = foundation::startPending(waitForBell(&bell, &log, &ended));
  EXPECT_TRUE(late->done());
}
