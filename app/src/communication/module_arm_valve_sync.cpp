/*
 * Compares the arm-valve setting held by the office with the one the module runs, and sends it
 * only when they differ. The steps run in a fixed order: fetch, firmware check, read, write, read
 * again. Each step's failure is caught and logged, and the run then ends early with the last
 * report it has, or none. Refusals, accepted settings and firmware too old for the valve are also
 * recorded as machine events.
 */
#include "communication/module_arm_valve_sync.h"

#include "foundation/async.h"
#include "foundation/error_hooks.h"

namespace communication {

using shared_kernel::MachineEventData;
using shared_kernel::MachineEventSeverity;

namespace {

// A copy of the collaborators held in runSync()'s frame, so the task does not need the
// ModuleArmValveSync object to stay alive. The event log and logger are only pointed to and must
// outlive the task.
struct Parts {
  ModuleArmValveSync::Fetch fetch;
  ModuleArmValveSync::Read read;
  ModuleArmValveSync::Write write;
  foundation::MachineEventLog* events;
  foundation::Logger* log;

  void record(const std::string& type, MachineEventSeverity severity, const MachineEventData& data) const {
    if (!events) return;
    // Detached, so the run does not wait for the event to be stored.
    foundation::startDetached(events->record(data, severity, shared_kernel::MachineEventSource::app, type),
                              "Arm valve: recording " + type, log);
  }
};

// Runs a step and gives its result or its failure.
template <typename T>
QCoro::Task<foundation::Outcome<T>> attempt(std::function<QCoro::Task<T>()> step) {
  foundation::Outcome<T> outcome;
  try {
    // Called inside the try, so a throw while the task is being made is caught as well. `step`
    // stays in this frame until the task is done, which keeps its captures valid.
    auto task = step();
    outcome.setValue(co_await std::move(task));
  } catch (...) {
    outcome.setError(std::current_exception());
  }
  co_return outcome;
}

QCoro::Task<std::optional<ModuleArmValve>> runSync(Parts p, ModuleFirmware firmware) {
  auto fetching = attempt<std::optional<MachineArmValve>>(p.fetch);
  auto fetched = co_await std::move(fetching);
  if (fetched.failed()) {
    p.log->i("Arm valve: could not ask the office (" + foundation::errorText(fetched.error()) +
             "); the module keeps what it has");
    co_return std::nullopt;
  }
  const std::optional<MachineArmValve> setting = fetched.take();
  if (!setting) co_return std::nullopt;
  const MachineArmValve wanted = *setting;
  const char* mode = wanted.proportional ? "proportional" : "on_off";

  // An unknown version counts as 0 and so as too old. With 2703 a proportional setting gives a
  // warning and an event, while an on/off setting ends quietly; 2704 goes on.
  if (firmware.version.value_or(0) < ModuleArmValveSync::kFirstFirmwareWithArmValve) {
    if (wanted.proportional) {
      const std::string version = firmware.version ? std::to_string(*firmware.version) : "null";
      p.log->w("Arm valve: this machine has the proportional valve, firmware " + version + " cannot drive it");
      MachineEventData data = MachineEventData::object();
      if (firmware.version) {
        data["firmware"] = *firmware.version;
      } else {
        data["firmware"] = nullptr;
      }
      p.record("arm_valve_needs_firmware", MachineEventSeverity::warning, data);
    }
    co_return std::nullopt;
  }

  auto reading = attempt<ModuleArmValve>(p.read);
  auto read = co_await std::move(reading);
  if (read.failed()) {
    p.log->w("Arm valve: the module did not say what it runs: " + foundation::errorText(read.error()));
    co_return std::nullopt;
  }
  const ModuleArmValve report = read.take();
  // Nothing is written when the setting already matches, so repeated runs do not send it again.
  if (report.runs(wanted)) co_return report;

  // Capturing `p` by reference works because this frame waits for the attempt to end.
  auto writing = attempt<bool>([&p, wanted] { return p.write(wanted); });
  auto written = co_await std::move(writing);
  if (written.failed()) {
    p.log->w("Arm valve: could not send the setting: " + foundation::errorText(written.error()));
    co_return report;
  }
  // A refusal is the module's own answer, unlike the failed sending above, and so it is also
  // recorded as an event.
  if (!written.take()) {
    p.log->w("Arm valve: the module refused " + wanted.toString());
    MachineEventData data = MachineEventData::object();
    data["mode"] = mode;
    p.record("arm_valve_refused", MachineEventSeverity::warning, data);
    co_return report;
  }

  p.log->i("Arm valve: the module now runs " + wanted.toString());
  MachineEventData data = MachineEventData::object();
  data["mode"] = mode;
  // Kept in a variable because items() only refers to the object it walks.
  const auto config = wanted.config.toJson();
  for (const auto& [key, value] : config.items()) data[key] = value;
  p.record("arm_valve_configured", MachineEventSeverity::info, data);

  // The first report dates from before the write. If this reading fails, that older report is
  // returned although the module accepted the new setting.
  auto rereading = attempt<ModuleArmValve>(p.read);
  auto after = co_await std::move(rereading);
  co_return after.failed() ? report : after.take();
}

}  // namespace

ModuleArmValveSync::ModuleArmValveSync(Fetch fetch, Read read, Write write, foundation::MachineEventLog* events,
                                       foundation::Logger& log)
    : _fetch(std::move(fetch)), _read(std::move(read)), _write(std::move(write)), _events(events), _log(&log) {}

QCoro::Task<std::optional<ModuleArmValve>> ModuleArmValveSync::run(ModuleFirmware firmware) const {
  return runSync(Parts{_fetch, _read, _write, _events, _log}, firmware);
}

}  // namespace communication
