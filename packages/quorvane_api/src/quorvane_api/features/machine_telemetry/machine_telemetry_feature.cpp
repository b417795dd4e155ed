/*
 * Forwards telemetry calls straight to the remote DAO; the stored clock stamps readings, while
 * events carry the caller's time.
 */
#include "quorvane_api/features/machine_telemetry/machine_telemetry_feature.h"

#include "local_db/dao/dao_support.h"

namespace quorvane_api {

MachineTelemetryFeature::MachineTelemetryFeature(remote_db::RemoteDatabase& remote, foundation::Clock& clock)
    : _remote(remote), _clock(clock) {}

QCoro::Task<> MachineTelemetryFeature::reportReadings(remote_db::Json readings) {
  return _remote.machineTelemetryDao.reportReadings(std::move(readings), _clock.nowUtc());
}

QCoro::Task<std::string> MachineTelemetryFeature::recordEvent(shared_kernel::DateTime occurredAt, std::string type,
                                                              std::optional<double> value) {
  // The id is made before sending, so the event can be revised by it later. It is passed without
  // std::move because it is returned afterwards; a failed send throws at the co_await and gives no
  // id.
  std::string id = local_db::newUuid();
  auto sending = _remote.machineTelemetryDao.recordEvent(id, occurredAt, std::move(type), value);
  co_await std::move(sending);
  co_return id;
}

QCoro::Task<> MachineTelemetryFeature::reviseEvent(std::string id, shared_kernel::DateTime occurredAt,
                                                   std::optional<double> value) {
  return _remote.machineTelemetryDao.reviseEvent(std::move(id), occurredAt, value);
}

}  // namespace quorvane_api
