#include "quorvane_api/common/outbox_drain.h"

#include <algorithm>
#include <utility>

#include "quorvane_api/common/error_text.h"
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
  } catch (const OutboxWriteFailed&) {
    return true;
  } catch (...) {
    return remote_db::isNetworkFailure(failure);
  }
}

QCoro::Task<> outboxWrite(QCoro::Task<> writing) {
  std::exception_ptr failure;
  try {
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw OutboxWriteFailed("the outbox could not be written: " + errorText(failure));
}

bool ServerFailures::failed(HeldRow row, std::exception_ptr failure) {
  const bool twice = _lastFailed;
  _lastFailed = true;
  _failure = std::move(failure);
  if (!holds(row.outbox, row.id)) _held.push_back(std::move(row));
  return twice;
}

void ServerFailures::taken(const std::string& outbox, const std::string& id) {
  _lastFailed = false;
  // The rows set aside so far waited while the backend took this one.
  _heldWhileOthersWent = _held.size();
  if (_stuck) _stuck->taken(outbox, id);
}

bool ServerFailures::holds(const std::string& outbox, const std::string& id) const {
  return std::any_of(_held.begin(), _held.end(),
                     [&](const HeldRow& row) { return row.outbox == outbox && row.id == id; });
}

void ServerFailures::finish(remote_db::BackendAvailability& availability) {
  if (std::exchange(_finished, true) || _held.empty()) return;
  if (_stuck) {
    for (std::size_t i = 0; i < _heldWhileOthersWent; ++i) _stuck->heldWhileOthersWent(_held[i]);
  }
  // The rows set aside wait for the backend: tried again later.
  availability.failedTry(_failure);
}

}  // namespace quorvane_api
