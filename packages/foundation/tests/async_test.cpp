#include "foundation/async.h"

#include <chrono>

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include "testing/run_task.h"

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay, int value) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await timer;
  co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay) {
  co_await answerAfter(delay, 0);
  throw std::runtime_error("broken");
}

}  // namespace

TEST(Async, WithTimeoutPassesTheResultOn) {
  EXPECT_EQ(testing_support::runTask(foundation::withTimeout(answerAfter(5ms, 7), 2s)), 7);
}

// Work that finishes only when the test releases it.
QCoro::Task<int> answerWhenReleased(foundation::detail::Completion* release, bool* finished) {
  co_await qCoro(release, &foundation::detail::Completion::done);
  *finished = true;
  co_return 1;
}

TEST(Async, WithTimeoutEndsTheWaitNotTheWork) {
  foundation::detail::Completion release;
  bool finished = false;
  try {
    testing_support::runTask(foundation::withTimeout(answerWhenReleased(&release, &finished), 20ms, "too slow"));
    FAIL() << "expected a time-out";
  } catch (const foundation::TimeoutException& e) {
    EXPECT_STREQ(e.what(), "too slow");
  }
  EXPECT_FALSE(finished);
  emit release.done();
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 2000));
}

TEST(Async, WithTimeoutPassesFailuresOn) {
  EXPECT_THROW(testing_support::runTask(foundation::withTimeout(failAfter(5ms), 2s)), std::runtime_error);
}
