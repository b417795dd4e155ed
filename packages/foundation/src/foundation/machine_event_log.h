#pragma once

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "shared_kernel/date_time.h"
#include "shared_kernel/machine_event.h"

namespace foundation {

// The machine's event log: records an event for the backend. Recording
// always completes without error; failures are logged by the recorder.
class MachineEventLog {
 public:
  virtual ~MachineEventLog() = default;

  // `mergeOn` absent: merge on all data keys; empty: on type and source
  // alone. `occurredAt` absent: now.
  virtual QCoro::Task<> record(shared_kernel::MachineEventData data, shared_kernel::MachineEventSeverity severity,
                               shared_kernel::MachineEventSource source, std::string type,
                               std::optional<std::vector<std::string>> mergeOn = std::nullopt,
                               std::optional<shared_kernel::DateTime> occurredAt = std::nullopt) = 0;
};

}  // namespace foundation
