#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/lifetime.h"
#include "remote_db/backend_errors.h"

namespace remote_db {

// A guarded call refused because the backend was unreachable moments ago: a
// TransportError, code "backend.unreachable".
class BackendUnreachable : public TransportError {
 public:
  BackendUnreachable() : TransportError("BackendUnreachable: skipped, the backend was unreachable moments ago") {}

 protected:
  explicit BackendUnreachable(const std::string& message) : TransportError(message) {}
};

// A guarded call refused because the service asked for a pause (the
// Retry-After of its last "not now" answer) that has not passed yet.
class BackendHeldBack : public BackendUnreachable {
 public:
  BackendHeldBack() : BackendUnreachable("BackendHeldBack: skipped, the backend asked for a pause before the next try") {}
};

// True for the failures that say the backend could not be reached: a
// transport failure of the client (TransportError), a time-out
// (foundation::TimeoutException) and a refused nested guarded call
// (BackendUnreachable). An error answer of the service, an authentication
// refusal or a malformed answer is not one: the backend answered.
bool isNetworkFailure(const std::exception_ptr& error);

// True for an answer of the backend that says "not now" rather than "no": a
// server error (5xx), too many requests (429) or a request time-out (408).
// The backend was reached, but the request was not refused for what it is:
// the same request may pass later. Not a network failure.
bool isServerFailure(const std::exception_ptr& error);
// The same for an answer's HTTP status.
bool isServerFailureStatus(int status);

// Shared memory of the backend's reachability, learnt from real calls only.
// After a network failure every guarded call is refused at once for the
// length of the window, instead of waiting for its own time-out; the first
// call that succeeds after such a failure runs the reachable listener.
//
// The stamp is taken on the monotonic clock, so a wall clock set back by GPS
// or NTP cannot hold the window open.
class BackendAvailability {
 public:
  explicit BackendAvailability(std::chrono::milliseconds window = std::chrono::seconds(20),
                               foundation::Clock& clock = foundation::Clock::system());

  // Started (not awaited) after the first success that follows a stamp. A
  // failure it raises before its task starts is logged and ignored.
  std::function<QCoro::Task<>()> onReachable;
  // Called when a stamp is made while none was there (the backend was
  // counted reachable until then), after the stamp is in place.
  std::function<void()> onUnreachable;
  // Called by failedTry: work that waits for the backend (an outbox
  // upload, the harvest sync, a session renewal) met a server failure and
  // is to be tried again later.
  std::function<void()> onFailedTry;

  // The longest pause a Retry-After is taken for: a larger one (or a date
  // far ahead) holds the tries back this long, not for days.
  static constexpr std::chrono::hours kLongestHold{1};

  // True while a stamp younger than the window exists, or while a pause the
  // service asked for lasts (heldFor); a stamp as old as the window or older
  // is removed.
  bool isUnreachable();
  // What is left of the pause the service asked for with its last "not
  // now" answer to waiting work (failedTry); zero when none lasts.
  std::chrono::milliseconds heldFor();
  // Stamps now: the window opens.
  void markUnreachable();
  // Removes the stamp and any pause the service asked for: the window
  // closes.
  void reset();
  // Tells of an answer of the backend to any request, guarded or not, with
  // its HTTP status. An answer that is no server failure, after a network
  // failure (a stamp, also one the window has left behind) that no success
  // has followed yet, removes the stamp and starts the reachable listener,
  // as a guarded call's success does.
  void answered(int status);
  // Tells of a try of waiting work that ended on `error`: when that is a
  // server failure (isServerFailure), runs onFailedTry and answers true.
  // No stamp is made: the backend answered, and the program's other
  // requests go on as before, unless the answer named a time before the
  // next try (BackendError::retryAfter): until then (at most kLongestHold)
  // guarded calls are refused with BackendHeldBack.
  bool failedTry(const std::exception_ptr& error);

  std::chrono::milliseconds window() const { return _window; }

  // Runs one backend call, `call()` giving its task:
  // - while the window is open the call does not run, and the guard fails
  //   with BackendUnreachable (the stamp keeps its time);
  // - a success removes the stamp and, when it is the first answer after a
  //   network failure (answered() has not told of one yet), starts the
  //   reachable listener;
  // - a network failure (isNetworkFailure) stamps now; any failure reaches
  //   the caller unchanged.
  // A call that ends after the guard is gone leaves no mark.
  template <typename F, typename T = typename std::invoke_result_t<F&>::value_type>
  QCoro::Task<T> guard(F call) {
    if (heldFor() > std::chrono::milliseconds::zero()) throw BackendHeldBack();
    if (isUnreachable()) throw BackendUnreachable();
    const foundation::Lifetime::Token alive = _lifetime.token();
    try {
      auto running = call();
      if constexpr (std::is_void_v<T>) {
        co_await std::move(running);
        if (alive) succeeded();
      } else {
        T result = co_await std::move(running);
        if (alive) succeeded();
        co_return result;
      }
    } catch (...) {
      if (alive) failed(std::current_exception());
      throw;
    }
  }

 private:
  void succeeded();
  // Whether a stamp younger than the window exists (an older one is removed).
  bool stampOpen();
  void failed(const std::exception_ptr& error);
  void notifyReachable();

  std::chrono::milliseconds _window;
  foundation::Clock& _clock;
  std::optional<std::chrono::steady_clock::duration> _unreachableSince;
  // A network failure was met and no answer has followed it yet: the next
  // success is the backend's return, whether or not the window is still
  // open (the stamp of a window that has passed is removed by whoever tests
  // it first).
  bool _returnAwaited = false;
  // The end of the pause the service asked for, on the monotonic clock.
  std::optional<std::chrono::steady_clock::duration> _heldUntil;
  foundation::Lifetime _lifetime;
};

}  // namespace remote_db
