#pragma once

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "quorvane_api/features/machine_telemetry/machine_telemetry_feature.h"
#include "remote_db/remote_database.h"
#include "shared_kernel/date_time.h"

namespace app_settings {

// Where the telemetry reporter sends the machine's readings and its
// revisable events (the backend client's machine telemetry).
class TelemetrySink {
 public:
  virtual ~TelemetrySink() = default;

  // Overwrites this machine's status readings.
  virtual QCoro::Task<> reportReadings(remote_db::Json readings) = 0;
  // Records one event and gives its id.
  virtual QCoro::Task<std::string> recordEvent(shared_kernel::DateTime occurredAt, std::string type,
                                               std::optional<double> value) = 0;
  // Changes the time and value of an event recorded before.
  virtual QCoro::Task<> reviseEvent(std::string id, shared_kernel::DateTime occurredAt,
                                    std::optional<double> value) = 0;
};

// The backend client's machine-telemetry feature as the reporter's sink.
class MachineTelemetrySink final : public TelemetrySink {
 public:
  explicit MachineTelemetrySink(quorvane_api::MachineTelemetryFeature& feature) : _feature(feature) {}

  QCoro::Task<> reportReadings(remote_db::Json readings) override {
    return _feature.reportReadings(std::move(readings));
  }
  QCoro::Task<std::string> recordEvent(shared_kernel::DateTime occurredAt, std::string type,
                                       std::optional<double> value) override {
    return _feature.recordEvent(occurredAt, std::move(type), value);
  }
  QCoro::Task<> reviseEvent(std::string id, shared_kernel::DateTime occurredAt,
                            std::optional<double> value) override {
    return _feature.reviseEvent(std::move(id), occurredAt, value);
  }

 private:
  quorvane_api::MachineTelemetryFeature& _feature;
};

}  // namespace app_settings
