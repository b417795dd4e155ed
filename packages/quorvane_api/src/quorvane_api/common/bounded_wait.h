#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/timer.h"

namespace quorvane_api {

// Waits for `task` at most `limit`, timed on `timers`. When the time is up
// the wait ends with foundation::TimeoutException(message); the work itself
// goes on and its result is dropped.
template <typename T>
QCoro::Task<T> withinTime(foundation::TimerFactory& timers, QCoro::Task<T> task, std::chrono::milliseconds limit,
                          std::string message) {
  auto outcome = std::make_shared<foundation::detail::TaskOutcome<T>>();
  foundation::detail::awaitInto(std::move(task), outcome);
  if (!outcome->finished) {
    std::unique_ptr<foundation::Timer> deadline = timers.createTimer();
    deadline->setSingleShot(true);
    QObject::connect(deadline.get(), &foundation::Timer::timeout, &outcome->completion,
                     [completion = &outcome->completion] { emit completion->done(); });
    deadline->start(limit);
    auto ended = qCoro(&outcome->completion, &foundation::detail::Completion::done);
    co_await std::move(ended);
  }
  if (!outcome->finished) throw foundation::TimeoutException(message);
  co_return outcome->take();
}

}  // namespace quorvane_api
