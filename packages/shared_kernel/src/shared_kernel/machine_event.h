#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared_kernel/text_form.h"

namespace shared_kernel {

// How grave a machine event is; stored by name.
enum class MachineEventSeverity { info, warning, error };
// Where a machine event comes from; stored by name.
enum class MachineEventSource { app, module };

inline std::string_view name(MachineEventSeverity severity) {
  switch (severity) {
    case MachineEventSeverity::info: return "info";
    case MachineEventSeverity::warning: return "warning";
    case MachineEventSeverity::error: return "error";
  }
  return "info";
}

inline std::string_view name(MachineEventSource source) {
  return source == MachineEventSource::module ? "module" : "app";
}

// Data of a machine event: text keys to plain values, in the order added.
using MachineEventData = nlohmann::ordered_json;

// Something the machine's event log should record, raised by the printer
// link or the printer state. `mergeOn` names the data keys under which
// repeats are merged; absent means all keys.
struct PrinterModuleProblem {
  std::string type;
  MachineEventSeverity severity = MachineEventSeverity::warning;
  MachineEventSource source = MachineEventSource::app;
  MachineEventData data = MachineEventData::object();
  std::optional<std::vector<std::string>> mergeOn;

  friend bool operator==(const PrinterModuleProblem&, const PrinterModuleProblem&) = default;

  std::string toString() const {
    std::string merge = "null";
    if (mergeOn) {
      merge = "[";
      for (std::size_t i = 0; i < mergeOn->size(); ++i) merge += (i ? ", " : "") + (*mergeOn)[i];
      merge += "]";
    }
    return TextForm("PrinterModuleProblem")
        .field("type", type)
        .field("severity", std::string(name(severity)))
        .field("source", std::string(name(source)))
        .field("data", data.dump())
        .field("mergeOn", merge)
        .str();
  }
};

}  // namespace shared_kernel
