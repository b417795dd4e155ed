/*
 * Keeps two separate marks on the monotonic clock, a stamp from network failures and a pause from
 * server answers, and refuses calls while either lasts. Errors are sorted first: network failures
 * go through failed() to the stamp, server failures of waiting work through failedTry() to the
 * pause. Expired marks are cleared lazily, by whichever query meets them. The awaited-return flag
 * outlives the stamp, so a success long after the window still starts the reachable listener.
 */
#include "remote_db/backend_availability.h"

#include <algorithm>
#include <utility>

#include "foundation/async.h"
#include "remote_db/backend_errors.h"
#include "remote_db/client_logger.h"

namespace remote_db {

bool isNetworkFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const TransportError&) {
    // BackendUnreachable and a passed deadline included.
    return true;
  } catch (const foundation::TimeoutException&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool isServerFailureStatus(int status) { return status >= 500 || status == 429 || status == 408; }

bool isServerFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const BackendError& e) {
    return isServerFailureStatus(e.status());
  } catch (...) {
    return false;
  }
}

BackendAvailability::BackendAvailability(std::chrono::milliseconds window, foundation::Clock& clock)
    : _window(window), _clock(clock) {}

bool BackendAvailability::isUnreachable() {
  // Evaluated before the stamp test, so an expired pause is cleared even when the stamp alone
  // decides.
  const bool held = heldFor() > std::chrono::milliseconds::zero();
  return stampOpen() || held;
}

std::chrono::milliseconds BackendAvailability::heldFor() {
  if (!_heldUntil) return std::chrono::milliseconds::zero();
  const auto left = *_heldUntil - _clock.monotonic();
  if (left <= std::chrono::steady_clock::duration::zero()) {
    _heldUntil.reset();
    return std::chrono::milliseconds::zero();
  }
  // Rounded up: 0.4 ms left gives 1 ms, so a running pause never reads as zero.
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}

bool BackendAvailability::stampOpen() {
  if (!_unreachableSince) return false;
  if (_clock.monotonic() - *_unreachableSince < _window) return true;
  _unreachableSince.reset();
  return false;
}

void BackendAvailability::markUnreachable() {
  // Must be read before the stamp is overwritten. With a 20 s window, failures at 0 s and 5 s
  // notify once; another at 30 s notifies again.
  const bool wasReachable = !stampOpen();
  _unreachableSince = _clock.monotonic();
  _returnAwaited = true;
  if (wasReachable && onUnreachable) onUnreachable();
}

void BackendAvailability::reset() {
  _unreachableSince.reset();
  _heldUntil.reset();
  _returnAwaited = false;
}

void BackendAvailability::answered(int status) {
  if (isServerFailureStatus(status)) return;
  succeeded();
}

bool BackendAvailability::failedTry(const std::exception_ptr& error) {
  if (!isServerFailure(error)) return false;
  try {
    std::rethrow_exception(error);
  } catch (const BackendError& e) {
    if (const auto pause = e.retryAfter(); pause && *pause > std::chrono::seconds::zero()) {
      const auto until = _clock.monotonic() + std::min<std::chrono::seconds>(*pause, kLongestHold);
      // A pause is only ever lengthened: with 60 s left, a new answer asking for 10 s changes
      // nothing.
      if (!_heldUntil || *_heldUntil < until) _heldUntil = until;
    }
  } catch (...) {
  }
  if (onFailedTry) onFailedTry();
  return true;
}

void BackendAvailability::succeeded() {
  _unreachableSince.reset();
  // The flag is cleared before the listener starts, so successes of the listener's own calls don't
  // start it again.
  if (!std::exchange(_returnAwaited, false)) return;
  notifyReachable();
}

void BackendAvailability::failed(const std::exception_ptr& error) {
  if (isNetworkFailure(error)) markUnreachable();
}

void BackendAvailability::notifyReachable() {
  if (!onReachable) return;
  try {
    foundation::startDetached(onReachable(), "BackendAvailability: onReachable listener");
  } catch (const std::exception& e) {
    clientLogger().w(std::string("BackendAvailability: onReachable listener failed (ignored): ") + e.what());
  }
}

}  // namespace remote_db
