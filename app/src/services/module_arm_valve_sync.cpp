/*
 * Brings a module's arm valve setting in line with the one the fetch callback gives. runSync
 * fetches, checks the firmware, reads the module, writes only when the two differ, and reads
 * again. Fetch, read and write go through attempt, which turns an exception into a text, so a
 * failing step ends the run or falls back instead of throwing. The result is the last report
 * successfully read, or none when the run ended before there was one.
 */
#include "services/module_arm_valve_sync.h"

namespace communication {

using shared_kernel::MachineEventData;
using shared_kernel::MachineEventSeverity;

namespace {

// Copies of the callbacks, handed by value to the coroutine so that its frame owns them and a
// running task does not depend on the ModuleArmValveSync. The logger is only pointed to and must
// outlive the task.
struct Parts {
  ModuleArmValveSync::Fetch fetch;
  ModuleArmValveSync::Read read;
  ModuleArmValveSync::Write write;
  ModuleArmValveSync::Record record;
  foundation::Logger* log;
};

// Runs a step and gives its result, or the text of its failure.
template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::string>> attempt(std::function<QCoro::Task<T>()> step) {
  // The call of step is inside the try too, so a callback that throws before it returns a task is
  // handled like one whose task fails. The first half of the pair is empty exactly when the step
  // failed.
  try {
    auto task = step();
    T value = co_await std::move(task);
    co_return std::make_pair(std::optional<T>(std::move(value)), std::string());
  } catch (const std::exception& e) {
    co_return std::make_pair(std::optional<T>(), std::string(e.what()));
  }
}

QCoro::Task<std::optional<ModuleArmValve>> runSync(Parts p, ModuleFirmware firmware) {
  auto fetching = attempt<std::optional<MachineArmValve>>(p.fetch);
  auto [fetched, fetchError] = co_await std::move(fetching);
  if (!fetched) {
    p.log->i("Arm valve: could not ask the office (" + fetchError + "); the module keeps what it has");
    co_return std::nullopt;
  }
  // Two optionals are nested here: an empty outer one is a failed fetch, handled above, and an
  // empty inner one is an answer without a setting, which leaves the module untouched.
  if (!*fetched) co_return std::nullopt;
  const MachineArmValve wanted = **fetched;
  const char* mode = wanted.proportional ? "proportional" : "on_off";

  // An unknown version is compared as 0. With firmware below the limit the module is neither read
  // nor written, and a warning is given only when the proportional valve is wanted.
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
  auto [report, readError] = co_await std::move(reading);
  if (!report) {
    p.log->w("Arm valve: the module did not say what it runs: " + readError);
    co_return std::nullopt;
  }
  // A module that already runs the wanted setting gets no write and leaves no event, so repeated
  // runs stay quiet.
  if (report->runs(wanted)) co_return report;

  // Capturing p by reference holds because p lives in this coroutine's frame, which stays until
  // the write has been awaited.
  auto writing = attempt<bool>([&p, wanted] { return p.write(wanted); });
  auto [accepted, writeError] = co_await std::move(writing);
  if (!accepted) {
    p.log->w("Arm valve: could not send the setting: " + writeError);
    co_return report;
  }
  // A refusal is an answer of false and is recorded as an event; a write that threw, above, is
  // only logged. Both give back the report read before the write.
  if (!*accepted) {
    p.log->w("Arm valve: the module refused " + wanted.toString());
    MachineEventData data = MachineEventData::object();
    data["mode"] = mode;
    p.record("arm_valve_refused", MachineEventSeverity::warning, data);
    co_return report;
  }

  p.log->i("Arm valve: the module now runs " + wanted.toString());
  MachineEventData data = MachineEventData::object();
  data["mode"] = mode;
  const auto config = wanted.config.toJson();
  // The config's entries are laid beside mode in the same object, so a config key named mode would
  // replace it.
  for (const auto& [key, value] : config.items()) data[key] = value;
  p.record("arm_valve_configured", MachineEventSeverity::info, data);

  auto rereading = attempt<ModuleArmValve>(p.read);
  auto [after, ignored] = co_await std::move(rereading);
  // When the second read fails, the caller gets the report from before the write, although the
  // module accepted the new setting.
  co_return after ? after : report;
}

}  // namespace

ModuleArmValveSync::ModuleArmValveSync(Fetch fetch, Read read, Write write, Record record, foundation::Logger& log)
    : _fetch(std::move(fetch)), _read(std::move(read)), _write(std::move(write)), _record(std::move(record)),
      _log(&log) {}

QCoro::Task<std::optional<ModuleArmValve>> ModuleArmValveSync::run(ModuleFirmware firmware) const {
  return runSync(Parts{_fetch, _read, _write, _record, _log}, firmware);
}

}  // namespace communication
