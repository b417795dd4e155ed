#include "quorvane_api/features/machine_telemetry/machine_event_log.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "local_db/dao/dao_support.h"
#include "quorvane_api/common/error_text.h"
#include "remote_db/backend_errors.h"

namespace quorvane_api {

using local_db::MachineEventOutboxData;
using remote_db::Json;

MachineEventLog::MachineEventLog(local_db::LocalDatabase& local, remote_db::RemoteDatabase& remote,
                                 remote_db::BackendAvailability& availability, const CurrentUser& currentUser,
                                 foundation::Clock& clock, foundation::Logger& log, QObject* parent)
    : QObject(parent), _local(local), _remote(remote), _availability(availability), _currentUser(currentUser),
      _clock(clock), _log(log) {}

std::string MachineEventLog::mergeKey(const std::string& type, shared_kernel::MachineEventSource source,
                                      const shared_kernel::MachineEventData& data,
                                      const std::optional<std::vector<std::string>>& mergeOn) {
  std::vector<std::string> keys;
  if (mergeOn) {
    keys = *mergeOn;
  } else {
    for (const auto& [key, _] : data.items()) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  Json text = Json::array({type, std::string(shared_kernel::name(source))});
  for (const auto& key : keys) {
    auto it = data.find(key);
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
  Json details = Json::parse(row.details, nullptr, false);
  if (!details.is_object()) throw std::invalid_argument("the details of event " + row.id + " are not a JSON object");
  if (row.count > 1) details["last_occurred_at"] = row.lastOccurredAt.toUtc().toIso8601();
  event.details = std::move(details);
  event.count = row.count;
  event.build = row.build;
  return event;
}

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
  std::shared_ptr<Flight> flight = _inFlight;
  if (!flight) {
    flight = foundation::startPending(runDrain());
    if (!flight->done()) {
      _inFlight = flight;
      QPointer<MachineEventLog> self(this);
      flight->whenSettled([self, raw = flight.get()] {
        if (self && self->_inFlight.get() == raw) self->_inFlight.reset();
      });
    }
  }
  // Every caller waits for the one drain; its failures stay inside it.
  auto done = flight->wait();
  try {
    co_await std::move(done);
  } catch (...) {
  }
}

bool MachineEventLog::mustStop() {
  return _availability.isUnreachable() || !_currentUser.currentUserId() || !_currentUser.hasLiveSession();
}

bool MachineEventLog::stopsHere(const std::exception_ptr& error) {
  if (_availability.isUnreachable()) return true;
  try {
    std::rethrow_exception(error);
  } catch (const remote_db::BackendError& e) {
    return e.isAuthFailure();
  } catch (const remote_db::StateError&) {
    return true;
  } catch (...) {
    return false;
  }
}

QCoro::Task<> MachineEventLog::send(std::vector<MachineEventOutboxData> rows) {
  std::vector<remote_db::MachineEventInsert> events;
  events.reserve(rows.size());
  for (const auto& row : rows) events.push_back(toInsert(row));
  auto sending = _remote.machineTelemetryDao.recordEvents(std::move(events));
  co_await std::move(sending);
}

QCoro::Task<bool> MachineEventLog::sendAndMark(std::vector<MachineEventOutboxData> rows,
                                               foundation::Lifetime::Token alive) {
  auto sending = _availability.guard([this, rows] { return send(rows); });
  co_await std::move(sending);
  for (const auto& row : rows) {
    if (!alive) co_return false;
    auto settling = _local.machineEventDao().markSent(row, local_db::newUuid());
    co_await std::move(settling);
  }
  co_return true;
}

QCoro::Task<> MachineEventLog::runDrain() {
  local_db::MachineEventDao& outbox = _local.machineEventDao();
  // The log may go away while the drain waits; then the drain just ends.
  const foundation::Lifetime::Token alive = _lifetime.token();
  int batches = 0;
  while (batches < kMaxBatchesPerDrain) {
    if (!alive || mustStop()) co_return;
    std::vector<MachineEventOutboxData> rows;
    std::exception_ptr failure;
    try {
      auto reading = outbox.pending();
      rows = co_await std::move(reading);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
      _log.w("MachineEventLog: outbox read failed: " + errorText(failure));
      co_return;
    }
    if (rows.empty()) co_return;

    try {
      auto sending = sendAndMark(rows, alive);
      if (!co_await std::move(sending)) co_return;
      ++batches;
      continue;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) co_return;
    if (stopsHere(failure)) co_return;

    // The batch was refused as a whole: one row at a time, so one bad row
    // does not hold back the others.
    for (const auto& row : rows) {
      if (!alive || mustStop()) co_return;
      std::exception_ptr rowFailure;
      try {
        auto sending = sendAndMark({row}, alive);
        if (!co_await std::move(sending)) co_return;
        continue;
      } catch (...) {
        rowFailure = std::current_exception();
      }
      if (!alive) co_return;
      if (stopsHere(rowFailure)) co_return;
      const std::string error = errorText(rowFailure);
      std::optional<MachineEventOutboxData> dropped;
      try {
        auto counting = outbox.markRefused(row.id);
        dropped = co_await std::move(counting);
      } catch (...) {
        if (!alive) co_return;
        _log.w("MachineEventLog: refusal of " + row.type + " not counted: " + errorText(std::current_exception()));
        co_return;
      }
      if (!alive) co_return;
      if (dropped) {
        _log.e("MachineEventLog: " + row.type + " dropped after repeated refusals: " + error);
      } else {
        _log.w("MachineEventLog: " + row.type + " refused, kept: " + error);
      }
    }
    co_return;
  }
}

}  // namespace quorvane_api
