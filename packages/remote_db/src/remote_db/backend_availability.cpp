#include "remote_db/backend_availability.h"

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

bool isServerFailure(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const BackendError& e) {
    return e.status() >= 500 || e.status() == 429 || e.status() == 408;
  } catch (...) {
    return false;
  }
}

BackendAvailability::BackendAvailability(std::chrono::milliseconds window, foundation::Clock& clock)
    : _window(window), _clock(clock) {}

bool BackendAvailability::isUnreachable() {
  if (!_unreachableSince) return false;
  if (_clock.monotonic() - *_unreachableSince < _window) return true;
  _unreachableSince.reset();
  return false;
}

void BackendAvailability::markUnreachable() {
  const bool wasReachable = !isUnreachable();
  _unreachableSince = _clock.monotonic();
  if (wasReachable && onUnreachable) onUnreachable();
}

void BackendAvailability::reset() { _unreachableSince.reset(); }

bool BackendAvailability::failedTry(const std::exception_ptr& error) {
  if (!isServerFailure(error)) return false;
  if (onFailedTry) onFailedTry();
  return true;
}

void BackendAvailability::succeeded(bool hadStamp) {
  _unreachableSince.reset();
  if (hadStamp) notifyReachable();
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
