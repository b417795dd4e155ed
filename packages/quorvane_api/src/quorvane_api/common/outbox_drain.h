#pragma once

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "quorvane_api/common/stuck_rows.h"
#include "shared_kernel/coded_error.h"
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
// BackendError::isAuthFailure()), or when a write to the outbox failed
// (OutboxWriteFailed). Any other failure is a refusal of that one row: it
// stays in the outbox and the drain goes on. drainRows first sets a row
// with a server failure aside (see ServerFailures).
bool endsDrain(const std::exception_ptr& failure, remote_db::BackendAvailability& availability);

// A write to the local outbox after the backend took a row (its stamp, or
// what settles it) failed, a full disk for instance: the pass ends, the row
// stays unsent, and the failure reaches the caller of drainRows.
class OutboxWriteFailed : public shared_kernel::CodedError {
 public:
  static constexpr const char* kCode = "outbox.write_failed";
  explicit OutboxWriteFailed(const std::string& message) : CodedError(kCode, message) {}
};

// Awaits the outbox write `writing`; its failure comes out as an
// OutboxWriteFailed.
QCoro::Task<> outboxWrite(QCoro::Task<> writing);

// One row of a pass that met a server failure, as far as a pass's owner
// needs it: its outbox, its id and how the operator knows it.
using HeldRow = StuckRows::Row;

// The server failures of one pass. A row the backend answers with a server
// failure is set aside: the pass tries the next row, and when that is taken
// the set-aside row waits in the outbox for the next pass (never dropped,
// never counted as refused) while the pass goes on. When the next try meets
// a server failure too, the backend cannot serve now: the pass ends. At its
// end a pass that set rows aside tells the availability of a failed try (so
// the rows are tried again later), and the rows it held while it took
// others (a later row of the pass was taken) are counted in the client's
// StuckRows. One object may serve several
// drainRows calls of one pass (an outbox of several tables).
class ServerFailures {
 public:
  explicit ServerFailures(StuckRows* stuck = nullptr) : _stuck(stuck) {}

  // A server failure of `row`: sets it aside; true when the try before met a
  // server failure too (the pass ends).
  bool failed(HeldRow row, std::exception_ptr failure);
  // The backend took `row` (which the owner names by outbox and id).
  void taken(const std::string& outbox, const std::string& id);
  // The backend took `row`, sent before the pass ended and answered after:
  // it says nothing of the rows set aside.
  void takenAfterEnd(const std::string& outbox, const std::string& id) {
    if (_stuck) _stuck->taken(outbox, id);
  }
  // The backend answered the last try otherwise (a refusal).
  void answered() { _lastFailed = false; }
  // Whether a row of `outbox` with `id` was set aside in this pass.
  bool holds(const std::string& outbox, const std::string& id) const;
  // Ends the pass (once): see above.
  void finish(remote_db::BackendAvailability& availability);

 private:
  StuckRows* _stuck;
  std::vector<HeldRow> _held;
  std::exception_ptr _failure;
  bool _lastFailed = false;
  // The first rows of _held, set aside before a row the backend took.
  std::size_t _heldWhileOthersWent = 0;
  bool _finished = false;
};

// How many uploads a pass may have started but not yet handled, for each
// one it may have on its way: answers are handled in row order, and a slow
// answer at the front does not keep the uploads behind it from going.
inline constexpr std::size_t kUploadsAheadPerSlot = 4;

// One pass over rows read from an outbox.
template <typename Row>
struct DrainPass {
  // Uploads one row (and settles it in the outbox, unless `settleBatch`
  // does). Its failure is the row's failure: the stop rule, then `refused`.
  // A failed write to the outbox in it goes through outboxWrite.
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
  // Optional, with pushBatch: asked when the batch met a server failure;
  // true sends the rows again one by one (a row the backend cannot take is
  // then set aside) instead of ending the pass.
  std::function<bool()> oneByOneAfterServerFailure;
  // Optional: a row the backend refused and that stays in the outbox (logs
  // it, counts it); answers DrainStep::end to end the pass.
  std::function<QCoro::Task<DrainStep>(const Row&, std::exception_ptr)> refused;
  // Optional: the failure that ends the pass, with the row it met.
  std::function<void(const Row&, const std::exception_ptr&)> ended;
  // Optional: checked before each upload and after each failure; true ends
  // the pass at once (the owner is gone, nobody is signed in, …).
  std::function<bool()> mustStop;
  // How many uploads may be on their way at once, for rows that do not
  // depend on each other (never with `waits`, which decides one row at a
  // time). A row goes as soon as a place is free, also while an earlier
  // answer waits (at most kUploadsAheadPerSlot times this many started and
  // not yet handled). The answers are still handled in row order by the
  // rules above; when the pass ends, the uploads already on their way are
  // awaited and a row the backend took among them is settled as taken, the
  // others stay unsent. 1: one upload at a time.
  std::size_t inFlight = 1;
  // The row as a set-aside row is told: its outbox, id and label.
  std::function<HeldRow(const Row&)> describe;
  // Optional: a row set aside after a server failure; rows that depend on
  // it are then answered true by `waits`.
  std::function<void(const Row&)> setAside;
  // Optional: true for a row that is not sent in this pass because a row it
  // depends on was set aside; it stays in the outbox.
  std::function<bool(const Row&)> waits;
  // Optional: the server failures of the whole pass, when it spans several
  // drainRows calls (finished by its owner); else drainRows keeps its own
  // and finishes it on `stuck`.
  ServerFailures* serverFailures = nullptr;
  StuckRows* stuck = nullptr;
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

// Tells the failure that ends the pass, with the row it met; a failed write
// to the outbox goes on to the caller.
template <typename Row>
void endPass(DrainPass<Row>& pass, const Row& row, const std::exception_ptr& failure) {
  if (pass.ended) pass.ended(row, failure);
  try {
    std::rethrow_exception(failure);
  } catch (const OutboxWriteFailed&) {
    throw;
  } catch (...) {
  }
}

// What the answer to the upload of `row` means for the pass: goOn, or end.
// The answers are handled in row order.
template <typename Row>
QCoro::Task<DrainStep> handleAnswer(const Row& row, std::exception_ptr failure, DrainPass<Row>& pass,
                                    remote_db::BackendAvailability& availability, SettleBehind<Row>* settled,
                                    ServerFailures& serverFailures) {
  if (!failure) {
    const HeldRow taken = pass.describe(row);
    serverFailures.taken(taken.outbox, taken.id);
    if (settled) settled->add(row);
    co_return DrainStep::goOn;
  }
  if (pass.mustStop && pass.mustStop()) co_return DrainStep::end;
  if (remote_db::isServerFailure(failure) && !availability.isUnreachable()) {
    if (pass.setAside) pass.setAside(row);
    if (!serverFailures.failed(pass.describe(row), failure)) co_return DrainStep::goOn;
    if (pass.ended) pass.ended(row, failure);
    co_return DrainStep::end;
  }
  if (endsDrain(failure, availability)) {
    endPass(pass, row, failure);
    co_return DrainStep::end;
  }
  serverFailures.answered();
  if (pass.refused) {
    auto handling = pass.refused(row, failure);
    co_return co_await std::move(handling);
  }
  co_return DrainStep::goOn;
}

// One upload on its way: the row and the outcome it will settle.
template <typename Row>
struct UploadAhead {
  const Row* row;
  std::shared_ptr<foundation::Pending<void>> upload;
};

// Starts the upload of `row` (a push that throws at once fails the upload).
template <typename Row>
UploadAhead<Row> startUpload(const Row& row, DrainPass<Row>& pass) {
  std::shared_ptr<foundation::Pending<void>> upload;
  try {
    upload = foundation::startPending(pass.push(row));
  } catch (...) {
    upload = foundation::Pending<void>::make();
    upload->fail(std::current_exception());
  }
  return {&row, std::move(upload)};
}

// A failure, or none (a task cannot answer an exception_ptr itself).
struct Failure {
  std::exception_ptr error;
};

// The answer to an upload on its way: its failure, or none.
inline QCoro::Task<Failure> answerOf(std::shared_ptr<foundation::Pending<void>> upload) {
  Failure failure;
  try {
    auto waiting = upload->wait();
    co_await std::move(waiting);
  } catch (...) {
    failure.error = std::current_exception();
  }
  co_return failure;
}

// The uploads still on their way when the pass ended: a row the backend
// took is settled as taken (never lost, never sent twice in the pass); a
// failed one stays unsent for a later pass, unless a write to the outbox
// failed in it (it reaches the caller).
template <typename Row>
QCoro::Task<Failure> settleAhead(std::deque<UploadAhead<Row>> ahead, DrainPass<Row>& pass,
                                            SettleBehind<Row>* settled, ServerFailures& serverFailures) {
  Failure writeFailure;
  for (UploadAhead<Row>& one : ahead) {
    auto answering = answerOf(one.upload);
    const Failure answer = co_await std::move(answering);
    const std::exception_ptr failure = answer.error;
    if (!failure) {
      const HeldRow taken = pass.describe(*one.row);
      serverFailures.takenAfterEnd(taken.outbox, taken.id);
      if (settled) settled->add(*one.row);
      continue;
    }
    try {
      std::rethrow_exception(failure);
    } catch (const OutboxWriteFailed&) {
      if (pass.ended) pass.ended(*one.row, failure);
      if (!writeFailure.error) writeFailure.error = failure;
    } catch (...) {
    }
  }
  co_return writeFailure;
}

// Counts the uploads of a pass still on their way and wakes the pass when
// one of them ends.
struct UploadsOnTheirWay {
  std::size_t count = 0;
  std::shared_ptr<foundation::Pending<void>> ended;
};

// The uploads of drainRows one row at a time, with up to `pass.inFlight`
// on their way at once; rows the backend took go to `settled` when the pass
// settles in batches.
template <typename Row>
QCoro::Task<DrainStep> drainOneByOne(const std::vector<Row>& rows, DrainPass<Row>& pass,
                                     remote_db::BackendAvailability& availability, SettleBehind<Row>* settled,
                                     ServerFailures& serverFailures) {
  const auto stopNow = [&pass, settled] { return (pass.mustStop && pass.mustStop()) || (settled && settled->failed()); };
  // Rows that wait for others are decided one at a time.
  const std::size_t window = pass.waits ? 1 : std::max<std::size_t>(pass.inFlight, 1);
  const std::size_t lookahead = window == 1 ? 1 : window * kUploadsAheadPerSlot;
  const auto onTheirWay = std::make_shared<UploadsOnTheirWay>();
  std::deque<UploadAhead<Row>> ahead;
  std::size_t next = 0;
  DrainStep step = DrainStep::goOn;
  std::exception_ptr escaped;
  try {
    while (true) {
      while (onTheirWay->count < window && ahead.size() < lookahead && next < rows.size() && !stopNow()) {
        const Row& row = rows[next++];
        if (pass.waits && pass.waits(row)) continue;
        ahead.push_back(startUpload(row, pass));
        ++onTheirWay->count;
        ahead.back().upload->whenSettled([onTheirWay] {
          --onTheirWay->count;
          if (onTheirWay->ended) std::exchange(onTheirWay->ended, nullptr)->complete();
        });
      }
      if (ahead.empty()) {
        if (next < rows.size()) step = DrainStep::end;
        break;
      }
      if (!ahead.front().upload->done()) {
        // Until an upload ends: the front one, to be handled, or another,
        // whose place the next row takes.
        onTheirWay->ended = foundation::Pending<void>::make();
        auto waiting = onTheirWay->ended->wait();
        co_await std::move(waiting);
        continue;
      }
      const UploadAhead<Row> one = ahead.front();
      ahead.pop_front();
      auto answering = answerOf(one.upload);
      Failure answer = co_await std::move(answering);
      auto handling = handleAnswer(*one.row, std::move(answer.error), pass, availability, settled, serverFailures);
      if (co_await std::move(handling) == DrainStep::end) {
        step = DrainStep::end;
        break;
      }
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  auto settling = settleAhead(std::move(ahead), pass, settled, serverFailures);
  const Failure written = co_await std::move(settling);
  if (escaped) std::rethrow_exception(escaped);
  if (written.error) std::rethrow_exception(written.error);
  co_return step;
}

// Sends the rows as one batch; goOn when it was taken, end when the pass
// ends, none when the rows are to go one by one.
template <typename Row>
QCoro::Task<std::optional<DrainStep>> drainBatch(const std::vector<Row>& rows, DrainPass<Row>& pass,
                                                 remote_db::BackendAvailability& availability,
                                                 ServerFailures& serverFailures) {
  const auto stopNow = [&pass] { return pass.mustStop && pass.mustStop(); };
  if (stopNow()) co_return DrainStep::end;
  std::exception_ptr failure;
  try {
    auto pushing = pass.pushBatch(rows);
    co_await std::move(pushing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    for (const Row& row : rows) {
      const HeldRow taken = pass.describe(row);
      serverFailures.taken(taken.outbox, taken.id);
    }
    co_return DrainStep::goOn;
  }
  if (stopNow()) co_return DrainStep::end;
  // A batch the backend cannot take now may hold one row it cannot take
  // at all: the rows go one by one, as often as the owner allows.
  const bool serverFailure = remote_db::isServerFailure(failure) && !availability.isUnreachable();
  if (serverFailure && pass.oneByOneAfterServerFailure && pass.oneByOneAfterServerFailure()) {
    co_return std::nullopt;
  }
  if (endsDrain(failure, availability)) {
    endPass(pass, rows.front(), failure);
    co_return DrainStep::end;
  }
  co_return std::nullopt;
}

}  // namespace detail

// Runs `pass` over `rows` in order; DrainStep::end when the pass ended early.
// `availability` must outlive the pass unless `mustStop` says first that it
// is gone. A failed write to the outbox (a settled batch, or OutboxWriteFailed
// out of `push`) ends the pass and reaches the caller.
template <typename Row>
QCoro::Task<DrainStep> drainRows(std::vector<Row> rows, DrainPass<Row> pass,
                                 remote_db::BackendAvailability& availability) {
  if (rows.empty()) co_return DrainStep::goOn;
  std::optional<ServerFailures> own;
  ServerFailures* serverFailures = pass.serverFailures;
  if (!serverFailures) serverFailures = &own.emplace(pass.stuck);
  std::exception_ptr failure;
  std::optional<DrainStep> step;
  std::optional<SettleBehind<Row>> settled;
  if (pass.settleBatch) settled.emplace(pass.settleBatch);
  try {
    if (pass.pushBatch) {
      auto sending = detail::drainBatch(rows, pass, availability, *serverFailures);
      step = co_await std::move(sending);
    }
    if (!step) {
      auto uploading =
          detail::drainOneByOne(rows, pass, availability, settled ? &*settled : nullptr, *serverFailures);
      step = co_await std::move(uploading);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // What the backend took is settled before the pass ends, also when it
  // ends early.
  if (settled) {
    auto settling = settled->finish();
    try {
      co_await std::move(settling);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (own) own->finish(availability);
  if (failure) std::rethrow_exception(failure);
  co_return step.value_or(DrainStep::goOn);
}

}  // namespace quorvane_api
