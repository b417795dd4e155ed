#pragma once

// The asynchronous building blocks every library uses. One of each:
//
//  - Outcome<T>: a value, or the exception the work ended with. Whatever
//    hands a result across a thread or a callback carries it in an Outcome
//    and the receiver calls take() (which rethrows the failure).
//  - Pending<T>: an Outcome that arrives later, awaited with
//    `co_await pending->wait()` by any number of coroutines (each gets a
//    copy), with `co_await pending->consume()` by the one owner of the
//    result (it gets the value moved), or watched with whenSettled. The
//    first complete/fail/settle wins; waiters resume right there, inside
//    that call.
//  - Lifetime (lifetime.h): the guard against a destroyed owner, with a
//    Token to check after a suspension and whenEnded to be told at once;
//    Waiter (waiter.h): one wait of a coroutine finished from a signal.
//  - withTimeout, startDetached: the time-out around a wait, and a task
//    started without waiting.
//  - onWorker(fn) (worker.h): `fn` run on the process's worker pool; its
//    value or its exception comes back on the awaiting thread. Kept apart
//    because it pulls in the thread-pool headers, which most users of this
//    header never need.
//  - yieldToEventLoop(): lets the events already queued run before the
//    coroutine goes on.
//
// What GCC 12 (12.2) gets wrong around co_await, and so must not be written
// (scripts/check-co-await.sh finds these forms):
//  - A braced temporary anywhere in the operand: `co_await f(Row{...})`,
//    `co_await f({...})`, `co_await Awaiter{p}`, `co_await Obj{}.run()`, and
//    every lambda in the operand, called or passed
//    (`co_await onWorker([s] {...})`, `co_await [x]() -> Task<> {...}()`).
//    An aggregate or closure temporary that owns something (a string, a
//    shared_ptr, a capture by value) is destroyed twice: a double free.
//    (A braced list for a std::vector parameter does not even compile.)
//  - A conditional operator in the operand, `co_await (c ? f() : g())` or
//    `co_await f(c ? a : b)`: its temporaries are destroyed twice too.
//  - A co_await of anything but a named local (`x`, `*x`, `std::move(x)`) in
//    the condition of an if, while or switch, `if (co_await f()) ...`: the
//    coroutine frame is laid out wrongly, and resuming it crashes when the
//    branch ends the coroutine.
// Write instead: `auto task = f(Row{...}); co_await std::move(task);`, or
// `auto ok = co_await f(); if (ok) ...`.
//
// Fine (checked under AddressSanitizer with QCoro tasks and plain
// coroutines): `co_await f(x, std::string("y"))` and other temporaries made
// by a constructor or a function call in the arguments, `co_await f()`,
// `co_await obj.method()`, `co_await ptr->method(...)`, `co_await named`,
// `co_await std::move(named)`, `auto x = co_await f(...)`, co_await inside
// a larger expression or a function argument, two co_awaits in one
// expression, co_await in the init-statement of an if and in a range-for.
//
// Apart from the compiler: a coroutine lambda keeps its captures in the
// lambda object, not in the coroutine frame. Store the lambda in a named
// variable that outlives the task it returns (or pass what it needs as
// by-value parameters); never call a capturing coroutine lambda as a
// temporary (`auto t = [x]() -> QCoro::Task<> {...}();` dangles after its
// first suspension).

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/error.h"
#include "foundation/lifetime.h"
#include "foundation/timer.h"

namespace foundation {

// A wait that did not end in time.
class TimeoutException : public CodedError {
 public:
  static constexpr const char* kCode = "timeout";
  explicit TimeoutException(const std::string& message) : CodedError(kCode, message) {}
};

// ---------------------------------------------------------------- Outcome

// The value type of an Outcome or Pending that carries no value.
struct Unit {};

template <typename T>
class Outcome {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

  // Runs `fn` and keeps its value or its failure.
  template <typename Fn>
  static Outcome capture(Fn&& fn) {
    Outcome outcome;
    try {
      if constexpr (std::is_void_v<T>) {
        std::forward<Fn>(fn)();
        outcome._value.emplace();
      } else {
        outcome._value.emplace(std::forward<Fn>(fn)());
      }
    } catch (...) {
      outcome._error = std::current_exception();
    }
    return outcome;
  }
  static Outcome failure(std::exception_ptr error) {
    Outcome outcome;
    outcome._error = std::move(error);
    return outcome;
  }

  // Set once the value or the failure is in.
  bool has() const { return _value.has_value() || _error != nullptr; }
  bool failed() const { return _error != nullptr; }
  const std::exception_ptr& error() const { return _error; }

  void setValue(Value value) {
    _value.emplace(std::move(value));
    _error = nullptr;
  }
  void setError(std::exception_ptr error) {
    _error = std::move(error);
    _value.reset();
  }

  // The value (moved out), or the failure rethrown.
  T take() {
    if (_error) std::rethrow_exception(_error);
    if constexpr (!std::is_void_v<T>) return std::move(*_value);
  }
  // A copy of the value, or the failure rethrown.
  T copyValue() const
    requires(!std::is_void_v<T>)
  {
    if (_error) std::rethrow_exception(_error);
    return *_value;
  }

 private:
  std::optional<Value> _value;
  std::exception_ptr _error;
};

// ---------------------------------------------------------------- Pending

template <typename T>
class Pending : public std::enable_shared_from_this<Pending<T>> {
 public:
  using Value = typename Outcome<T>::Value;

  static std::shared_ptr<Pending> make() { return std::shared_ptr<Pending>(new Pending); }

  bool done() const { return _outcome.has(); }

  void complete(Value value = Value{}) {
    if (done()) return;
    _outcome.setValue(std::move(value));
    finish();
  }
  void fail(std::exception_ptr error) {
    if (done()) return;
    _outcome.setError(std::move(error));
    finish();
  }
  void settle(Outcome<T> outcome) {
    if (done() || !outcome.has()) return;
    _outcome = std::move(outcome);
    finish();
  }

  // Calls `fn` once the outcome is in (at once when it already is).
  void whenSettled(std::function<void()> fn) {
    if (done()) {
      fn();
    } else {
      _watchers.push_back(std::move(fn));
    }
  }

  // `co_await pending->wait()`: a copy of the value, or the failure
  // rethrown; any number of coroutines may wait, before or after it settles.
  // `co_await pending->consume()`: the value moved out, for the one
  // coroutine that owns the result (nothing may read it afterwards).
  struct Awaiter {
    std::shared_ptr<Pending> pending;
    bool moveOut;
    bool await_ready() const noexcept { return pending->done(); }
    void await_suspend(std::coroutine_handle<> handle) { pending->_waiters.push_back(handle); }
    T await_resume() {
      if constexpr (std::is_void_v<T> || !std::is_copy_constructible_v<T>) {
        return pending->_outcome.take();
      } else {
        if (moveOut) return pending->_outcome.take();
        return pending->_outcome.copyValue();
      }
    }
  };
  Awaiter wait() { return Awaiter{this->shared_from_this(), false}; }
  Awaiter consume() { return Awaiter{this->shared_from_this(), true}; }

  // Takes the value, or rethrows the failure (once done).
  T take() { return _outcome.take(); }

 private:
  Pending() = default;

  void finish() {
    // Keeps this alive while the waiters run: one of them may drop the last
    // other reference.
    auto self = this->shared_from_this();
    auto waiters = std::exchange(_waiters, {});
    auto watchers = std::exchange(_watchers, {});
    for (auto waiter : waiters) waiter.resume();
    for (auto& watcher : watchers) watcher();
  }

  Outcome<T> _outcome;
  std::vector<std::coroutine_handle<>> _waiters;
  std::vector<std::function<void()>> _watchers;
};

namespace detail {

template <typename T>
QCoro::Task<> settleFrom(QCoro::Task<T> task, std::shared_ptr<Pending<T>> pending) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      pending->complete();
    } else {
      pending->complete(co_await std::move(task));
    }
  } catch (...) {
    pending->fail(std::current_exception());
  }
}

}  // namespace detail

// Starts `task` now and gives the Pending its outcome will settle.
template <typename T>
std::shared_ptr<Pending<T>> startPending(QCoro::Task<T> task) {
  auto pending = Pending<T>::make();
  detail::settleFrom(std::move(task), pending);
  return pending;
}

// ---------------------------------------------------------------- helpers

class Logger;

// Starts a task without waiting for it. A failure is logged (to `log`, the
// process logger when none) with `what` as its origin and handed to the
// asynchronous error hook (error_hooks.h) instead of being lost with the
// dropped task.
void startDetached(QCoro::Task<> task, std::string what, Logger* log = nullptr);

namespace detail {
// Calls `expire` after `timeout` on a timer of `factory` unless `pending`
// settles first.
template <typename T>
void expireAfter(TimerFactory& factory, std::chrono::milliseconds timeout, const std::shared_ptr<Pending<T>>& pending,
                 std::function<void()> expire) {
  std::shared_ptr<Timer> timer(factory.createTimer().release(), [](Timer* t) { t->deleteLater(); });
  timer->setSingleShot(true);
  QObject::connect(timer.get(), &Timer::timeout, timer.get(), std::move(expire));
  timer->start(timeout);
  // The pending holds the timer until it settles.
  pending->whenSettled([timer] { timer->stop(); });
}
}  // namespace detail

// Waits for `task` at most `timeout`. When the time is up the wait ends with
// TimeoutException(message); the task itself goes on and its result is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout,
                           std::string message = "Operation timed out",
                           TimerFactory& timers = TimerFactory::system()) {
  auto result = Pending<T>::make();
  detail::settleFrom(std::move(task), result);
  if (!result->done()) {
    std::weak_ptr<Pending<T>> weak = result;
    detail::expireAfter(timers, timeout, result, [weak, message] {
      if (auto r = weak.lock()) r->fail(std::make_exception_ptr(TimeoutException(message)));
    });
  }
  auto waited = result->consume();
  co_return co_await waited;
}

// Resumes on a later turn of the current thread's event loop.
QCoro::Task<> yieldToEventLoop();

}  // namespace foundation
