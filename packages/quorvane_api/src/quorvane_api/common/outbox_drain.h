#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/async.h"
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
  // Uploads one row (and settles it in the outbox, unless `settleBatch`
  // does). Its failure is the row's failure: the stop rule, then `refused`.
  std::function<QCoro::Task<>(const Row&)> push;
  // Optional: settles rows the backend took, several at once (one
  // transaction for them all). The uploads go on while a batch is being
  // settled; the rows taken meanwhile make the next batch. Every row taken
  // is settled, or its batch failed, before the pass ends; a row taken but
  // not yet settled when the program dies is still unsent and goes out again
  // with the next pass (the backend takes a repeated id). A failed batch is
  // not a refusal: it ends the pass and its failure reaches the caller.
  std::function<QCoro::Task<>(std::vector<Row>)> settleBatch;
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

// Rows the backend took, settled in batches behind the uploads: at most one
// batch is being settled at a time, and the rows taken meanwhile wait for
// the next. Lives on past the pass that made it while a batch is on its way.
template <typename Row>
class SettleBehind {
 public:
  using Settle = std::function<QCoro::Task<>(std::vector<Row>)>;

  explicit SettleBehind(Settle settle) : _state(std::make_shared<State>()) { _state->settle = std::move(settle); }

  // Adds a row the backend took; starts a batch unless one is on its way.
  void add(const Row& row) {
    _state->waiting.push_back(row);
    if (!_state->running || _state->running->done()) _state->running = foundation::startPending(pump(_state));
  }

  // True once a batch failed: the rows taken after it are not settled.
  bool failed() const { return _state->failure != nullptr; }

  // Waits until every row added is settled; rethrows the first failure.
  QCoro::Task<> finish() {
    const std::shared_ptr<State> state = _state;
    while (state->running && !state->running->done()) {
      auto settling = state->running->wait();
      co_await std::move(settling);
    }
    if (state->failure) std::rethrow_exception(state->failure);
  }

 private:
  struct State {
    Settle settle;
    std::vector<Row> waiting;
    std::shared_ptr<foundation::Pending<void>> running;
    std::exception_ptr failure;
  };

  static QCoro::Task<> pump(std::shared_ptr<State> state) {
    while (!state->waiting.empty() && !state->failure) {
      std::vector<Row> batch = std::exchange(state->waiting, {});
      try {
        auto settling = state->settle(std::move(batch));
        co_await std::move(settling);
      } catch (...) {
        state->failure = std::current_exception();
      }
    }
  }

  std::shared_ptr<State> _state;
};

namespace detail {

// The uploads of drainRows one row at a time; rows the backend took go to
// `settled` when the pass settles in batches.
template <typename Row>
QCoro::Task<DrainStep> drainOneByOne(const std::vector<Row>& rows, DrainPass<Row>& pass,
                                     remote_db::BackendAvailability& availability, SettleBehind<Row>* settled) {
  const auto stopNow = [&pass] { return pass.mustStop && pass.mustStop(); };
  for (const Row& row : rows) {
    if (stopNow() || (settled && settled->failed())) co_return DrainStep::end;
    std::exception_ptr failure;
    try {
      auto pushing = pass.push(row);
      co_await std::move(pushing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      if (settled) settled->add(row);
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

}  // namespace detail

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
  std::optional<SettleBehind<Row>> settled;
  if (pass.settleBatch) settled.emplace(pass.settleBatch);
  std::exception_ptr failure;
  DrainStep step = DrainStep::goOn;
  try {
    auto uploading = detail::drainOneByOne(rows, pass, availability, settled ? &*settled : nullptr);
    step = co_await std::move(uploading);
  } catch (...) {
    failure = std::current_exception();
  }
  // What the backend took is settled before the pass ends, also when it
  // ends early.
  if (settled) {
    auto settling = settled->finish();
    co_await std::move(settling);
  }
  if (failure) std::rethrow_exception(failure);
  co_return step;
}

}  // namespace quorvane_api
