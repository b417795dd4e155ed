#include "quorvane_api/common/outbox_drain.h"

#include "remote_db/backend_errors.h"

namespace quorvane_api {

bool endsDrain(const std::exception_ptr& failure, remote_db::BackendAvailability& availability) {
  if (availability.isUnreachable()) return true;
  if (!failure) return false;
  // The backend cannot serve now: the rows after this one would meet the
  // same answer. Whoever tries waiting work again is told.
  if (availability.failedTry(failure)) return true;
  try {
    std::rethrow_exception(failure);
  } catch (const remote_db::BackendError& e) {
    return e.isAuthFailure();
  } catch (const remote_db::StateError&) {
    return true;
  } catch (...) {
    return remote_db::isNetworkFailure(failure);
  }
}

}  // namespace quorvane_api
