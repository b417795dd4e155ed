/*
 * Stores machine events in a local outbox and sends them to the backend in batches. record writes
 * one event and then starts a drain without waiting for it. runDrain reads batches and keeps
 * several on their way at once; each goes through sendTaken, sendBatch and sendAndMark, and the
 * answers are collected in the order the batches were read. The batches of a run share the flag
 * that allows one row-by-row retry. The log can be destroyed during a wait, so the coroutines
 * check an alive token before they touch members again.
 */
#include "quorvane_api/features/machine_telemetry/machine_event_log.h"


#include <algorithm>
#include <deque>
#include <set>
#include <utility>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "local_db/dao/dao_support.h"
#include "quorvane_api/common/error_text.h"
#include "quorvane_api/common/outbox_drain.h"
#include "remote_db/backend_errors.h"

namespace quorvane_api {

using local_db::MachineEventOutboxData;
using remote_db::Json;

MachineEventLog::MachineEventLog(local_db::LocalDatabase& local, remote_db::RemoteDatabase& remote,
                                 remote_db::BackendAvailability& availability, const CurrentUser& currentUser,
                                 foundation::Clock& clock, foundation::Logger& log, QObject* parent)
    : QObject(parent), _local(local), _remote(remote), _availability(availability), _currentUser(currentUser),
      _clock(clock), _log(log) {}

// Builds the text by which occurrences count as the same event: type, source and the chosen
// fields, or all fields without mergeOn. For type "stall", source S and data {b: 2, a: 1} it is
// ["stall","S",["a",1],["b",2]]. An empty mergeOn leaves type and source only. Severity plays no
// part.
std::string MachineEventLog::mergeKey(const std::string& type, shared_kernel::MachineEventSource source,
                                      const shared_kernel::MachineEventData& data,
                                      const std::optional<std::vector<std::string>>& mergeOn) {
  std::vector<std::string> keys;
  if (mergeOn) {
    keys = *mergeOn;
  } else {
    for (const auto& [key, _] : data.items()) keys.push_back(key);
  }
  // Makes the key independent of the order in which the caller lists the fields.
  std::sort(keys.begin(), keys.end());
  Json text = Json::array({type, std::string(shared_kernel::name(source))});
  for (const auto& key : keys) {
    auto it = data.find(key);
    // A field named in mergeOn but absent from the data is written as null, so it gives the same
    // key as a field that is null.
    text.push_back(Json::array({key, it == data.end() ? Json() : Json(*it)}));
  }
  return text.dump();
}

remote_db::MachineEventInsert MachineEventLog::toInsert(const MachineEventOutboxData& row) {
  remote_db::MachineEventInsert event;
  event.id = row.id;
  event.type = row.type;
  event.occurredAt = row.occurredAt;
  event.severity = row.severity;
  event.source = row.source;
  event.value = row.value;
  // Parsing without exceptions gives a discarded value for broken text, which is not an object
  // either, so both cases end in the throw below.
  Json details = Json::parse(row.details, nullptr, false);
  if (!details.is_object()) throw std::invalid_argument("the details of event " + row.id + " are not a JSON object");
  // A single occurrence is described by occurredAt alone. With a count of 3, for example, the
  // details also carry the time of the latest one.
  if (row.count > 1) details["last_occurred_at"] = row.lastOccurredAt.toUtc().toIso8601();
  event.details = std::move(details);
  event.count = row.count;
  event.build = row.build;
  return event;
}

// A failure to store the event is logged and not thrown, so callers cannot learn of it from the
// task. The task ends once the event is stored, not when it is sent.
QCoro::Task<> MachineEventLog::record(shared_kernel::MachineEventData data,
                                      shared_kernel::MachineEventSeverity severity,
                                      shared_kernel::MachineEventSource source, std::string type,
                                      std::optional<std::vector<std::string>> mergeOn,
                                      std::optional<shared_kernel::DateTime> occurredAt) {
  std::exception_ptr failure;
  try {
    if (!data.is_object()) throw std::invalid_argument("the event data is not a JSON object");
    std::string key = mergeKey(type, source, data, mergeOn);
    std::string details = data.dump();
    const shared_kernel::DateTime time = (occurredAt ? *occurredAt : _clock.nowUtc()).toUtc();
    auto storing = _local.machineEventDao().record(type, std::string(shared_kernel::name(severity)),
                                                   std::string(shared_kernel::name(source)), std::move(details),
                                                   std::move(key), local_db::newUuid(), time, _build);
    co_await std::move(storing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    _log.e("MachineEventLog: " + type + " not recorded", errorText(failure), foundation::currentStackTrace());
    co_return;
  }
  foundation::startDetached(drain(), "MachineEventLog: drain");
}

QCoro::Task<> MachineEventLog::drain() {
  // Every caller waits for the pass; its failures stay inside it.
  auto passing = _onePass.run();
  try {
    co_await std::move(passing);
  } catch (...) {
  }
}

// Without a passes object nothing counts as closed. A user id alone is not enough to go on; the
// session has to be live too.
bool MachineEventLog::mustStop() {
  return (passes && passes->isClosed()) || _availability.isUnreachable() || !_currentUser.currentUserId() ||
         !_currentUser.hasLiveSession();
}

QCoro::Task<> MachineEventLog::send(std::vector<MachineEventOutboxData> rows) {
  std::vector<remote_db::MachineEventInsert> events;
  events.reserve(rows.size());
  // One row that cannot be converted fails the whole batch before anything is sent.
  for (const auto& row : rows) events.push_back(toInsert(row));
  auto sending = _remote.machineTelemetryDao.recordEvents(std::move(events));
  co_await std::move(sending);
}

QCoro::Task<bool> MachineEventLog::sendAndMark(std::vector<MachineEventOutboxData> rows,
                                               foundation::Lifetime::Token alive) {
  // The lambda holds its own copy of the rows, because they are needed again below to mark them as
  // sent.
  auto sending = _availability.guard([this, rows] { return send(rows); });
  co_await std::move(sending);
  // The backend has the rows at this point, but with the log gone the outbox is not touched, so
  // they stay unmarked.
  if (!alive) co_return false;
  // The rows the backend took are settled together, in one transaction.
  std::vector<std::string> freshIds;
  freshIds.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) freshIds.push_back(local_db::newUuid());
  auto settling = outboxWrite(_local.machineEventDao().markSent(std::move(rows), std::move(freshIds)));
  co_await std::move(settling);
  co_return true;
}

// Sends one batch and returns any failure inside the outcome instead of throwing, so runDrain can
// deal with it when that batch's turn comes.
QCoro::Task<MachineEventLog::BatchOutcome> MachineEventLog::sendTaken(std::vector<MachineEventOutboxData> rows,
                                                                      foundation::Lifetime::Token alive,
                                                                      std::shared_ptr<bool> fellBack) {
  // Copied first, because the rows are moved into sendBatch while putBack still needs their ids.
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.id);
  BatchOutcome outcome;
  auto sending = sendBatch(std::move(rows), alive, *fellBack, outcome.sent);
  try {
    co_await std::move(sending);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  // What was not sent takes occurrences again.
  if (alive) _local.machineEventDao().putBack(ids);
  co_return outcome;
}

QCoro::Task<> MachineEventLog::runDrain() {
  local_db::MachineEventDao& outbox = _local.machineEventDao();
  // The log may go away while the drain waits; then the drain just ends
  // (after the batches on their way, which check it themselves).
  const foundation::Lifetime::Token alive = _lifetime.token();
  const auto ticket = OutboxPasses::enter(passes);
  if (!ticket) co_return;
  // A batch the backend cannot take now goes row by row once a run: one
  // row it cannot take must not hold back the others.
  const auto fellBack = std::make_shared<bool>(false);
  // The next batch is read (without the rows on their way) and sent while
  // earlier ones are on their way; their answers are taken in order, and
  // the first that ends the pass stops further reads.
  struct OnItsWay {
    std::vector<std::string> ids;
    std::shared_ptr<foundation::Pending<BatchOutcome>> outcome;
  };
  std::deque<OnItsWay> ahead;
  std::set<std::string> onTheirWay;
  bool reading = true;
  int batches = 0;
  while (true) {
    // alive is tested before mustStop, which reads members. Ending the reads does not end the
    // loop: batches on their way are still waited for.
    if (reading && (!alive || mustStop() || batches >= kMaxBatchesPerDrain)) reading = false;
    // Fills up before it waits. With a limit of 2, batches 1 and 2 are started, and the answer to
    // batch 1 is awaited before batch 3 is read.
    if (reading && ahead.size() < kBatchesInFlight) {
      std::vector<MachineEventOutboxData> rows;
      std::exception_ptr failure;
      try {
        auto taking = outbox.takeForSending(onTheirWay);
        rows = co_await std::move(taking);
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && alive) _log.w("MachineEventLog: outbox read failed: " + errorText(failure));
      if (failure || rows.empty() || !alive) {
        reading = false;
        continue;
      }
      ++batches;
      OnItsWay batch;
      for (const auto& row : rows) batch.ids.push_back(row.id);
      // Has to happen before the next read, or the same rows could be taken and sent twice.
      onTheirWay.insert(batch.ids.begin(), batch.ids.end());
      batch.outcome = foundation::startPending(sendTaken(std::move(rows), alive, fellBack));
      ahead.push_back(std::move(batch));
      continue;
    }
    // The only way out of the loop, reached once reading has stopped or found nothing and all
    // answers are in.
    if (ahead.empty()) break;
    const OnItsWay next = std::move(ahead.front());
    ahead.pop_front();
    auto answering = next.outcome->wait();
    const BatchOutcome outcome = co_await std::move(answering);
    for (const auto& id : next.ids) onTheirWay.erase(id);
    if (!alive) {
      reading = false;
      continue;
    }
    if (outcome.failure) _log.w("MachineEventLog: the outbox could not be settled: " + errorText(outcome.failure));
    // A batch that fell back to single rows counts as not sent, even if all its rows went through,
    // so no further batch is read in this run.
    if (outcome.failure || !outcome.sent) reading = false;
  }
}

QCoro::Task<> MachineEventLog::sendBatch(std::vector<MachineEventOutboxData> rows, foundation::Lifetime::Token alive,
                                         bool& fellBack, bool& batchSent) {
  using Row = MachineEventOutboxData;
  local_db::MachineEventDao& outbox = _local.machineEventDao();
  // The rows go as one batch; a refused batch goes again row by row, and
  // the drain ends after that pass.
  DrainPass<Row> pass;
  pass.mustStop = [this, alive] { return !alive || mustStop(); };
  pass.pushBatch = [this, alive, &batchSent](const std::vector<Row>& batch) -> QCoro::Task<> {
    auto sending = sendAndMark(batch, alive);
    co_await std::move(sending);
    // Set only when the batch went as a whole; the row-by-row push below leaves it false.
    batchSent = true;
  };
  // The first call in a run returns true and sets the flag, later ones return false. Batches on
  // their way share the flag, so only one of them gets the retry.
  pass.oneByOneAfterServerFailure = [&fellBack] { return !std::exchange(fellBack, true); };
  pass.push = [this, alive](const Row& row) -> QCoro::Task<> {
    auto sending = sendAndMark({row}, alive);
    co_await std::move(sending);
  };
  pass.describe = [](const Row& row) { return HeldRow{.outbox = "event", .id = row.id, .label = row.type}; };
  pass.stuck = OutboxPasses::stuckRowsOf(passes);
  // Counts the refusal in the outbox, which hands the row back when it gives up on it. If counting
  // fails, the drain of this batch ends instead of going on with an uncounted refusal.
  pass.refused = [this, alive, &outbox](const Row& row, std::exception_ptr refusal) -> QCoro::Task<DrainStep> {
    const std::string error = errorText(refusal);
    std::optional<Row> dropped;
    std::exception_ptr notCounted;
    try {
      auto counting = outbox.markRefused(row.id);
      dropped = co_await std::move(counting);
    } catch (...) {
      notCounted = std::current_exception();
    }
    // Comes before the logging below, which needs the log object to be alive.
    if (!alive) co_return DrainStep::end;
    if (notCounted) {
      _log.w("MachineEventLog: refusal of " + row.type + " not counted: " + errorText(notCounted));
      co_return DrainStep::end;
    }
    if (dropped) {
      _log.e("MachineEventLog: " + row.type + " dropped after repeated refusals: " + error);
    } else {
      _log.w("MachineEventLog: " + row.type + " refused, kept: " + error);
    }
    co_return DrainStep::goOn;
  };
  auto draining = drainRows(std::move(rows), std::move(pass), _availability);
  co_await std::move(draining);
}

}  // namespace quorvane_api
