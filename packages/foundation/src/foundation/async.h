#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <QObject>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace foundation {

// A wait that did not end in time.
class TimeoutException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Starts a task without waiting for it. A failure is logged with `what` as
// its origin and handed to the asynchronous error hook (error_hooks.h)
// instead of being lost with the dropped task.
void startDetached(QCoro::Task<> task, std::string what);

namespace detail {

class Completion : public QObject {
  Q_OBJECT
 signals:
  void done();
};

template <typename T>
struct TaskOutcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool finished = false;
  Completion completion;

  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct TaskOutcome<void> {
  std::exception_ptr error;
  bool finished = false;
  Completion completion;

  void take() {
    if (error) std::rethrow_exception(error);
  }
};

// Awaits `task` and stores its result or failure in `outcome`, then signals.
template <typename T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->finished = true;
  emit outcome->completion.done();
}

}  // namespace detail

// Waits for `task` at most `timeout`. When the time is up the wait ends with
// TimeoutException(message); the task itself goes on and its result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                           std::string message = "Operation timed out") {
  auto outcome = std::make_shared<detail::TaskOutcome<T>>();
  detail::awaitInto(std::move(task), outcome);
  if (!outcome->finished) {
    auto completed = qCoro(&outcome->completion, &detail::Completion::done, timeout);
    co_await std::move(completed);
  }
  if (!outcome->finished) throw TimeoutException(message);
  co_return outcome->take();
}

}  // namespace foundation
