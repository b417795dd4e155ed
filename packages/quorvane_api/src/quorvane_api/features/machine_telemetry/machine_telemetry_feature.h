#pragma once

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "remote_db/remote_database.h"

namespace quorvane_api {

// Direct, unbuffered telemetry of the signed-in machine: its current
// readings, and single events that can be revised later. Nothing passes
// through the outbox or the availability guard; errors reach the caller.
class MachineTelemetryFeature {
 public:
  explicit MachineTelemetryFeature(remote_db::RemoteDatabase& remote,
                                   foundation::Clock& clock = foundation::Clock::system());

  // Overwrites this machine's readings (an object of text keys to values).
  QCoro::Task<> reportReadings(remote_db::Json readings);
  // Sends one event under a new id and gives the id.
  QCoro::Task<std::string> recordEvent(shared_kernel::DateTime occurredAt, std::string type,
                                       std::optional<double> value = std::nullopt);
  // Changes the time and value of an event sent by recordEvent.
  QCoro::Task<> reviseEvent(std::string id, shared_kernel::DateTime occurredAt, std::optional<double> value);

 private:
  remote_db::RemoteDatabase& _remote;
  foundation::Clock& _clock;
};

}  // namespace quorvane_api
