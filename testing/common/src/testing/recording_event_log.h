#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/machine_event_log.h"

namespace testing_support {

// A machine event log that keeps what it is asked to record, in order.
class RecordingEventLog : public foundation::MachineEventLog {
 public:
  struct Entry {
    std::string type;
    shared_kernel::MachineEventSeverity severity;
    shared_kernel::MachineEventSource source;
    shared_kernel::MachineEventData data;
    std::optional<std::vector<std::string>> mergeOn;

    // "type severity data", e.g. `module_firmware_updated info {"to":2}`.
    std::string line() const { return type + " " + std::string(shared_kernel::name(severity)) + " " + data.dump(); }
  };

  QCoro::Task<> record(shared_kernel::MachineEventData data, shared_kernel::MachineEventSeverity severity,
                       shared_kernel::MachineEventSource source, std::string type,
                       std::optional<std::vector<std::string>> mergeOn = std::nullopt,
                       std::optional<shared_kernel::DateTime> = std::nullopt) override {
    if (failure) throw std::runtime_error(*failure);
    entries.push_back({std::move(type), severity, source, std::move(data), std::move(mergeOn)});
    co_return;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.line());
    return out;
  }

  std::vector<Entry> entries;
  // When set, recording fails with this text.
  std::optional<std::string> failure;
};

}  // namespace testing_support
