#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "remote_db/dao/remote_dao.h"
#include "remote_db/rest_query.h"
#include "shared_kernel/date_time.h"

namespace remote_db {

// One event as the backend's "machine_event" table takes it.
struct MachineEventInsert {
  std::string id;
  std::string type;
  shared_kernel::DateTime occurredAt;
  std::string severity;
  std::string source;
  std::optional<double> value;
  // The event's data: a JSON object.
  Json details = Json::object();
  std::int64_t count = 1;
  std::optional<std::int64_t> build;

  friend bool operator==(const MachineEventInsert&, const MachineEventInsert&) = default;

  // {"id", "machine_system_user_id", "type", "occurred_at" (UTC ISO text),
  // "value", "severity", "source", "details", "count", "build"}.
  Json toJson(const std::string& machineSystemUserId) const;
};

// Backend side of: the machine's readings and its events. The machine
// account is the user of the client's live session.
class MachineTelemetryDao : public RemoteDao {
 public:
  using RemoteDao::RemoteDao;

  // Overwrites the account's "machine_status" row with the readings.
  // Signed out: StateError "cannot report readings while signed out".
  QCoro::Task<> reportReadings(Json readings, shared_kernel::DateTime now);
  // Inserts one event (backend defaults for everything not given).
  // Signed out: StateError "cannot record an event while signed out".
  QCoro::Task<> recordEvent(std::string id, shared_kernel::DateTime occurredAt, std::string type,
                            std::optional<double> value);
  // Changes the time and value of an event sent by recordEvent.
  QCoro::Task<> reviseEvent(std::string id, shared_kernel::DateTime occurredAt, std::optional<double> value);
  // One upsert of all events on their id; an event the backend already holds
  // stays as it is. Nothing is sent for an empty list. Signed out:
  // StateError "cannot record events while signed out".
  QCoro::Task<> recordEvents(std::vector<MachineEventInsert> events);
};

}  // namespace remote_db
