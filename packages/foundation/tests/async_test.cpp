/*
 * Drives the coroutine helpers through results, failures, time-outs and thread changes, mostly
 * without real waiting. A Pending holds work back until the test completes it, a ManualClock moves
 * time by hand, and startPending turns a task into something the test can ask with done() and then
 * empty with take(). The tests on worker threads and on the event loop use runTask instead, which
 * brings a task to its end and hands back its value or exception.
 */
#include "foundation/async.h"

#include <chrono>

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "foundation/worker.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;

namespace {

// Work that finishes (with `value`, or failing) only when the test releases it.
QCoro::Task<int> answerWhenReleased(std::shared_ptr<foundation::Pending<void>> release, int value, bool* finished) {
  // The work stays suspended here until the test calls complete() on `release`, so nothing below
  // runs earlier. The shared pointer parameter lives in the coroutine frame and keeps the Pending
  // alive meanwhile.
  auto released = release->wait();
  co_await released;
  if (finished) *finished = true;
  // A negative value selects the failing path, after `finished` has been set: -1 throws, 7 is
  // returned.
  if (value < 0) throw std::runtime_error("broken");
  co_return value;
}

}  // namespace

TEST(Async, WithTimeoutPassesTheResultAndFailuresOn) {
  testing_support::ManualClock clock;
  // 7 takes the path of a result and -1 that of an exception; both must come through the time-out
  // wrapper unchanged.
  for (int value : {7, -1}) {
    auto release = foundation::Pending<void>::make();
    auto waited = foundation::startPending(foundation::withTimeout(answerWhenReleased(release, value, nullptr), 2s,
                                                                   "too slow", clock));
    // One second of the two has passed, so neither the work nor the time-out has ended the wait.
    clock.advance(1s);
    EXPECT_FALSE(waited->done());
    release->complete();
    ASSERT_TRUE(waited->done());
    if (value >= 0) {
      EXPECT_EQ(waited->take(), value);
    } else {
      EXPECT_THROW(waited->take(), std::runtime_error);
    }
    // A timer left running here would still be counted by the clock after the result was
    // delivered.
    EXPECT_EQ(clock.activeTimers(), 0) << "the time-out is stopped once the wait ends";
  }
}

TEST(Async, WithTimeoutEndsTheWaitNotTheWork) {
  testing_support::ManualClock clock;
  auto release = foundation::Pending<void>::make();
  bool finished = false;
  auto waited = foundation::startPending(
      foundation::withTimeout(answerWhenReleased(release, 1, &finished), 20ms, "too slow", clock));
  // The limit is met exactly: 19 ms leave the wait open, and the 20th ends it.
  clock.advance(19ms);
  EXPECT_FALSE(waited->done());
  clock.advance(1ms);
  ASSERT_TRUE(waited->done());
  try {
    waited->take();
    FAIL() << "expected a time-out";
  } catch (const foundation::TimeoutException& e) {
    EXPECT_STREQ(e.what(), "too slow");
  }
  // The work is still suspended on `release`; only its waiter has been given the exception.
  EXPECT_FALSE(finished);
  // Completing resumes the abandoned work inside this call, so `finished` is true on the next line
  // without a turn of the event loop.
  release->complete();
  EXPECT_TRUE(finished);
}

QCoro::Task<std::string> awaitText(std::shared_ptr<foundation::Pending<std::string>> pending) {
  auto waited = pending->wait();
  co_return co_await waited;
}

TEST(Async, PendingResumesEveryWaiterWithTheFirstOutcome) {
  auto pending = foundation::Pending<std::string>::make();
  auto first = foundation::startPending(awaitText(pending));
  auto second = foundation::startPending(awaitText(pending));
  // The first outcome settles the Pending. The fail() after it changes nothing, so both waiters
  // get "one" and no exception.
  pending->complete("one");
  pending->fail(std::make_exception_ptr(std::runtime_error("too late")));
  ASSERT_TRUE(first->done());
  ASSERT_TRUE(second->done());
  EXPECT_EQ(first->take(), "one");
  EXPECT_EQ(second->take(), "one");
  // A waiter that comes after the outcome gets it at once.
  auto late = foundation::startPending(awaitText(pending));
  ASSERT_TRUE(late->done());
  EXPECT_EQ(late->take(), "one");
}

TEST(Async, OutcomeCarriesTheValueOrTheFailure) {
  auto good = foundation::Outcome<int>::capture([] { return 3; });
  // The explicit return type is needed because the body only throws; without it the lambda would
  // return void and not match Outcome<int>.
  auto bad = foundation::Outcome<int>::capture([]() -> int { throw std::logic_error("no"); });
  auto none = foundation::Outcome<void>::capture([] {});
  EXPECT_TRUE(good.has());
  EXPECT_EQ(good.take(), 3);
  EXPECT_TRUE(bad.failed());
  // capture() stored the exception instead of letting it out; take() is where it is thrown again.
  EXPECT_THROW(bad.take(), std::logic_error);
  EXPECT_TRUE(none.has());
  EXPECT_NO_THROW(none.take());
}

TEST(Async, LifetimeTokensSeeTheOwnerEnd) {
  // Declared outside the block so that the token outlives its owner and can still be asked once
  // the owner is destroyed.
  std::optional<foundation::Lifetime::Token> token;
  {
    foundation::Lifetime owner;
    token = owner.token();
    EXPECT_TRUE(token->alive());
    owner.end();
    EXPECT_FALSE(token->alive());
  }
  EXPECT_FALSE(token->alive());
}

TEST(Async, OnWorkerRunsOffThisThreadAndBringsTheOutcomeBack) {
  const auto* caller = QThread::currentThread();
  const QThread* ranOn = nullptr;
  // The lambda refers to a local of the test, which is sound because runTask returns only after
  // the worker has finished with it. The unique_ptr result would not compile if the value were
  // copied on its way back.
  auto work = [&ranOn] {
    ranOn = QThread::currentThread();
    return std::make_unique<int>(41);  // moved back, never copied
  };
  auto value = testing_support::runTask(foundation::onWorker(work));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, 41);
  EXPECT_NE(ranOn, caller);

  auto failing = [] {
    throw std::runtime_error("worker broke");
    return 0;
  };
  // The message is compared as well as the type, to show that the same failure crossed the
  // threads.
  try {
    testing_support::runTask(foundation::onWorker(failing));
    ADD_FAILURE() << "the worker's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "worker broke");
  }
}

TEST(Async, YieldToEventLoopLetsQueuedEventsRunFirst) {
  std::vector<std::string> order;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&order] { order.push_back("queued"); }, Qt::QueuedConnection);
  // The vector comes as a parameter, since parameters are kept in the coroutine frame while
  // captures stay in the lambda object.
  auto body = [](std::vector<std::string>* order) -> QCoro::Task<> {
    auto turn = foundation::yieldToEventLoop();
    co_await std::move(turn);
    order->push_back("resumed");
  };
  // The queued call was posted before the body started. Yielding puts the continuation behind it,
  // which gives "queued" and then "resumed".
  testing_support::runTask(body(&order));
  EXPECT_EQ(order, (std::vector<std::string>{"queued", "resumed"}));
}
