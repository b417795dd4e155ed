/*
 * Writes a machine's current readings to machine_status and its events to machine_event. The
 * writes that create rows take the account from the live session and throw a StateError without
 * one, while reviseEvent finds its row by the event id alone. Times are turned into UTC before
 * they become text.
 */
#include "remote_db/dao/machine_telemetry_dao.h"

#include "remote_db/backend_client.h"

namespace remote_db {
namespace {

// An absent value becomes an explicit null, so the column is still named in the row; a measured
// 0.0 stays a number.
Json numberOrNull(const std::optional<double>& value) { return value ? Json(*value) : Json(); }

}  // namespace

Json MachineEventInsert::toJson(const std::string& machineSystemUserId) const {
  Json json = Json::object();
  json["id"] = id;
  json["machine_system_user_id"] = machineSystemUserId;
  json["type"] = type;
  json["occurred_at"] = occurredAt.toUtc().toIso8601();
  json["value"] = numberOrNull(value);
  json["severity"] = severity;
  json["source"] = source;
  json["details"] = details;
  json["count"] = count;
  json["build"] = build ? Json(*build) : Json();
  return json;
}

QCoro::Task<> MachineTelemetryDao::reportReadings(Json readings, shared_kernel::DateTime now) {
  const auto user = client().sessionUserId();
  if (!user) throw StateError("cannot report readings while signed out");
  Json row = Json::object();
  row["machine_system_user_id"] = *user;
  row["updated_at"] = now.toUtc().toIso8601();
  row["readings"] = std::move(readings);
  // The conflict column is the account, so a second report replaces the first row instead of
  // adding one.
  auto writing = client().from("machine_status").upsert(std::move(row), "machine_system_user_id").execute();
  co_await std::move(writing);
}

QCoro::Task<> MachineTelemetryDao::recordEvent(std::string id, shared_kernel::DateTime occurredAt, std::string type,
                                               std::optional<double> value) {
  const auto user = client().sessionUserId();
  if (!user) throw StateError("cannot record an event while signed out");
  Json row = Json::object();
  row["id"] = id;
  row["machine_system_user_id"] = *user;
  row["type"] = type;
  row["occurred_at"] = occurredAt.toUtc().toIso8601();
  row["value"] = numberOrNull(value);
  auto writing = client().from("machine_event").insert(std::move(row)).execute();
  co_await std::move(writing);
}

QCoro::Task<> MachineTelemetryDao::reviseEvent(std::string id, shared_kernel::DateTime occurredAt,
                                               std::optional<double> value) {
  Json changes = Json::object();
  changes["occurred_at"] = occurredAt.toUtc().toIso8601();
  // A revision without a value writes null and so clears the value sent earlier.
  changes["value"] = numberOrNull(value);
  auto writing = client().from("machine_event").update(std::move(changes)).eq("id", id).execute();
  co_await std::move(writing);
}

QCoro::Task<> MachineTelemetryDao::recordEvents(std::vector<MachineEventInsert> events) {
  // Checked before the session, so an empty list succeeds even while signed out.
  if (events.empty()) co_return;
  const auto user = client().sessionUserId();
  if (!user) throw StateError("cannot record events while signed out");
  Json rows = Json::array();
  for (const auto& event : events) rows.push_back(event.toJson(*user));
  // With the `true`, a row whose id is already held is left alone, so the same batch can be sent
  // again without undoing a later reviseEvent.
  auto writing = client().from("machine_event").upsert(std::move(rows), "id", true).execute();
  co_await std::move(writing);
}

}  // namespace remote_db
