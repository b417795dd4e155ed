#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/timer.h"

namespace foundation {

// withTimeout on the timers of `timers`: waits for `task` at most `timeout`
// as `timers` measure it, then ends the wait with TimeoutException(message);
// the task itself goes on and its result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(TimerFactory& timers, QCoro::Task<T> task, std::chrono::milliseconds timeout,
                           std::string message = "Operation timed out") {
  auto outcome = std::make_shared<detail::TaskOutcome<T>>();
  detail::awaitInto(std::move(task), outcome);
  if (!outcome->finished) {
    std::unique_ptr<Timer> timer = timers.createTimer();
    timer->setSingleShot(true);
    detail::Completion* completion = &outcome->completion;
    QObject::connect(timer.get(), &Timer::timeout, completion, [completion] { emit completion->done(); });
    timer->start(timeout);
    auto woken = qCoro(completion, &detail::Completion::done);
    co_await std::move(woken);
    timer->stop();
  }
  if (!outcome->finished) throw TimeoutException(message);
  co_return outcome->take();
}

}  // namespace foundation
