#pragma once

#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "remote_db/backend_availability.h"

namespace quorvane_api {

// Whether a drain pass goes on after a row, or ends.
enum class DrainStep { goOn, end };

// The stop rule every outbox drain shares. After a failed upload the drain
// ends when the backend has become unreachable (the failure was a transport
// failure or a time-out, or an earlier one marked it), when the backend
// cannot serve now (a server failure, remote_db::isServerFailure: told to
// the availability's failedTry, so the upload is tried again later), or
// when the failure says the session is no good (signed out:
// remote_db::StateError; a refused token or sign-in:
// BackendError::isAuthFailure()). Any other failure is a refusal of that one
// row: it stays in the outbox and the drain goes on.
bool endsDrain(const std::exception_ptr& failure, remote_db::BackendAvailability& availability);

// One pass over rows read from an outbox.
template <typename Row>
struct DrainPass {
  // Uploads one row (and settles it in the outbox, unless `settle` does).
  // Its failure is the row's failure: the stop rule, then `refused`.
  std::function<QCoro::Task<>(const Row&)> push;
  // Optional: settles a row the backend took. Its failure is not a refusal:
  // it ends the pass and reaches the caller.
  std::function<QCoro::Task<>(const Row&)> settle;
  // Optional: uploads all rows at once and settles them. A batch the
  // backend refuses (without a failure that ends the drain) is sent again
  // row by row, so one bad row does not hold back the others.
  std::function<QCoro::Task<>(const std::vector<Row>&)> pushBatch;
  // Optional: a row the backend refused and that stays in the outbox (logs
  // it, counts it); answers DrainStep::end to end the pass.
  std::function<QCoro::Task<DrainStep>(const Row&, std::exception_ptr)> refused;
  // Optional: the failure that ends the pass, with the row it met.
  std::function<void(const Row&, const std::exception_ptr&)> ended;
  // Optional: checked before each upload and after each failure; true ends
  // the pass at once (the owner is gone, nobody is signed in, …).
  std::function<bool()> mustStop;
};

// Runs `pass` over `rows` in order; DrainStep::end when the pass ended early.
// `availability` must outlive the pass unless `mustStop` says first that it
// is gone.
template <typename Row>
QCoro::Task<DrainStep> drainRows(std::vector<Row> rows, DrainPass<Row> pass,
                                 remote_db::BackendAvailability& availability) {
  const auto stopNow = [&pass] { return pass.mustStop && pass.mustStop(); };
  if (rows.empty()) co_return DrainStep::goOn;
  if (pass.pushBatch) {
    if (stopNow()) co_return DrainStep::end;
    std::exception_ptr failure;
    try {
      auto pushing = pass.pushBatch(rows);
      co_await std::move(pushing);
      co_return DrainStep::goOn;
    } catch (...) {
      failure = std::current_exception();
    }
    if (stopNow()) co_return DrainStep::end;
    if (endsDrain(failure, availability)) {
      if (pass.ended) pass.ended(rows.front(), failure);
      co_return DrainStep::end;
    }
  }
  for (const Row& row : rows) {
    if (stopNow()) co_return DrainStep::end;
    std::exception_ptr failure;
    try {
      auto pushing = pass.push(row);
      co_await std::move(pushing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      if (pass.settle) {
        auto settling = pass.settle(row);
        co_await std::move(settling);
      }
      continue;
    }
    if (stopNow()) co_return DrainStep::end;
    if (endsDrain(failure, availability)) {
      if (pass.ended) pass.ended(row, failure);
      co_return DrainStep::end;
    }
    if (pass.refused) {
      auto handling = pass.refused(row, failure);
      if (co_await std::move(handling) == DrainStep::end) co_return DrainStep::end;
    }
  }
  co_return DrainStep::goOn;
}

}  // namespace quorvane_api
