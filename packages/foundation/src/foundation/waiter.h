#pragma once

#include <coroutine>
#include <optional>
#include <utility>

#include <QObject>

#include "foundation/lifetime.h"

namespace foundation {

// One wait of a coroutine, finished from a signal handler or a callback:
// `co_await waiter` suspends until finish() (or goes straight on when it is
// already finished). finish() resumes the coroutine on the next turn of the
// event loop, so whatever emitted the signal is out of its emission when the
// coroutine goes on. A wait tied to a lifetime ends at once, right inside
// Lifetime::end(), so no coroutine stays suspended on an owner that is gone;
// the coroutine checks its token after the wait.
//
// A Waiter is a local of the waiting coroutine: connect the signals that end
// the wait with the waiter's context() as the receiver, so they are cut
// when the wait is over. Used on the thread of its event loop.
class Waiter {
 public:
  Waiter() = default;
  explicit Waiter(const Lifetime& lifetime) : Waiter(lifetime.token()) {}
  explicit Waiter(const Lifetime::Token& lifetime) {
    _ended = lifetime.whenEnded([this] { finishNow(); });
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // Ends the wait; the coroutine goes on on the next event-loop turn.
  void finish() {
    if (_done) return;
    _done = true;
    QMetaObject::invokeMethod(&_context, [this] { resume(); }, Qt::QueuedConnection);
  }
  // Ends the wait; the coroutine goes on inside this call.
  void finishNow() {
    _done = true;
    resume();
  }
  bool isDone() const { return _done; }

  // The receiver for connections that end this wait.
  QObject* context() { return &_context; }

  auto operator co_await() {
    struct Awaitable {
      Waiter& waiter;
      bool await_ready() const { return waiter._done && !waiter._handle; }
      void await_suspend(std::coroutine_handle<> handle) { waiter._handle = handle; }
      void await_resume() const {}
    };
    return Awaitable{*this};
  }

 private:
  void resume() {
    if (auto handle = std::exchange(_handle, nullptr)) handle.resume();
  }

  bool _done = false;
  std::coroutine_handle<> _handle;
  QObject _context;
  Lifetime::Subscription _ended;
};

}  // namespace foundation
