/*
 * Decides whether a connected module gets the carried firmware offered, and flashes it when asked.
 * Attaching compares versions and publishes an offer, start moves it to loading and then to done
 * or failed, and acknowledge or dismiss clears it. State changes go through publish, so listeners
 * of the signal and readers of the current state agree. The loading stage doubles as a lock:
 * attaching, detaching and a second start return at once while it holds.
 */
#include "communication/module_firmware_update.h"

#include "foundation/async.h"

namespace communication {

using shared_kernel::MachineEventData;
using shared_kernel::MachineEventSeverity;

namespace {

std::string stageName(ModuleUpdateStage stage) {
  switch (stage) {
    case ModuleUpdateStage::none: return "none";
    case ModuleUpdateStage::offered: return "offered";
    case ModuleUpdateStage::loading: return "loading";
    case ModuleUpdateStage::done: return "done";
    case ModuleUpdateStage::failed: return "failed";
  }
  return "none";
}

}  // namespace

std::string toString(ModuleUpdateStage stage) { return "ModuleUpdateStage." + stageName(stage); }

ModuleUpdateState ModuleUpdateState::copyWith(std::optional<ModuleUpdateStage> newStage,
                                              std::optional<double> newProgress,
                                              std::optional<std::string> newError) const {
  ModuleUpdateState copy = *this;
  if (newStage) copy.stage = *newStage;
  if (newProgress) copy.progress = *newProgress;
  // Assigned even when none is given, so a retry after a failure enters loading without the old
  // error.
  copy.error = std::move(newError);
  return copy;
}

std::string ModuleUpdateState::toString() const {
  return shared_kernel::TextForm("ModuleUpdateState")
      .field("stage", communication::toString(stage))
      .field("firmware", firmware)
      .field("from", from)
      .field("inBootloader", inBootloader)
      .field("progress", progress)
      .field("error", error)
      .str();
}

ModuleFirmwareUpdate::ModuleFirmwareUpdate(MachineSessionAccess* session, foundation::MachineEventLog* events,
                                           Collaborators collaborators, foundation::Logger& log, QObject* parent)
    : QObject(parent), _session(session), _events(events), _collaborators(std::move(collaborators)), _log(log) {
  // Empty collaborators are filled in once here, so the later calls need no check for an empty
  // function.
  if (!_collaborators.loadFirmware) {
    _collaborators.loadFirmware = [](const std::string& product) { return BundledFirmware::load(product); };
  }
  if (!_collaborators.makeFlasher) {
    _collaborators.makeFlasher = [](PacketProtocol& protocol) { return std::make_unique<ModuleFlasher>(protocol); };
  }
}

// Computes no new offer by itself; the new session counts from the next attach on.
void ModuleFirmwareUpdate::wire(MachineSessionAccess* session, foundation::MachineEventLog* events) {
  _session = session;
  _events = events;
}

std::optional<std::string> ModuleFirmwareUpdate::productOfMachine() const {
  return productOfMachineType(_session ? _session->pairedMachineType() : std::nullopt);
}

void ModuleFirmwareUpdate::record(const std::string& type, MachineEventSeverity severity, const MachineEventData& data) {
  if (!_events) return;
  // Not awaited, so the update does not wait for the event log to finish writing.
  foundation::startDetached(
      _events->record(data, severity, shared_kernel::MachineEventSource::app, type, std::vector<std::string>{}),
      "Module firmware: recording " + type, &_log);
}

std::optional<std::string> ModuleFirmwareUpdate::productOfMachineType(const std::optional<std::string>& type) {
  // An empty optional equals no string, so an unpaired machine falls through to none.
  if (type == "forwarder") return "skotare";
  if (type == "harvester") return "skordare";
  return std::nullopt;
}

void ModuleFirmwareUpdate::publish(ModuleUpdateState state) {
  // Progress that repeats the same value emits nothing.
  if (state == _state) return;
  _state = std::move(state);
  emit changed(_state);
}

void ModuleFirmwareUpdate::attach(ModuleFirmware firmware, PacketProtocol& protocol, std::function<void()> afterUpdate) {
  attachRule(firmware.version, false, protocol, std::move(afterUpdate));
}

void ModuleFirmwareUpdate::attachInBootloader(PacketProtocol& protocol, std::function<void()> afterUpdate) {
  attachRule(std::nullopt, true, protocol, std::move(afterUpdate));
}

void ModuleFirmwareUpdate::attachRule(std::optional<std::int64_t> from, bool inBootloader, PacketProtocol& protocol,
                                      std::function<void()> afterUpdate) {
  // A running flash keeps its protocol and callback; a module that attaches meanwhile is ignored.
  if (_state.stage == ModuleUpdateStage::loading) return;
  _protocol = &protocol;
  _afterUpdate = std::move(afterUpdate);
  const auto product = productOfMachine();
  const std::optional<BundledFirmware> firmware =
      product ? _collaborators.loadFirmware(*product) : std::optional<BundledFirmware>();
  // With 2900 carried, a module at 2801 is older and one at 2900 is not. In the bootloader no
  // version is known, so whatever firmware is carried counts as newer. A running module that gave
  // no version gets no offer.
  const bool newer = firmware && (inBootloader || (from && *from < firmware->version));
  // When nothing newer is found, a done stage stays visible until it is acknowledged.
  if (newer || _state.stage != ModuleUpdateStage::done) {
    ModuleUpdateState next;
    // A dismissal silences offers for running modules, but one waiting in its bootloader is still
    // offered firmware.
    next.stage = newer && !(_dismissed && !inBootloader) ? ModuleUpdateStage::offered : ModuleUpdateStage::none;
    next.firmware = firmware;
    next.from = from;
    next.inBootloader = inBootloader;
    publish(std::move(next));
  }
}

void ModuleFirmwareUpdate::detach() {
  if (_state.stage == ModuleUpdateStage::loading) return;
  _protocol = nullptr;
  _afterUpdate = nullptr;
  // A failed or done stage stays on show after the module is gone, though start then does nothing
  // for want of a protocol.
  if (_state.stage == ModuleUpdateStage::offered) publish(ModuleUpdateState{});
}

bool ModuleFirmwareUpdate::hasFirmwareFor() const {
  const auto product = productOfMachine();
  return product && _collaborators.loadFirmware(*product).has_value();
}

QCoro::Task<> ModuleFirmwareUpdate::start() {
  // Tests for firmware rather than for the offered stage, which lets a failed update be started
  // again.
  if (!_protocol || !_state.firmware || _state.stage == ModuleUpdateStage::loading) co_return;
  // Copies, because the members may change while the coroutine is suspended. The QPointer turns
  // null if the protocol is deleted meanwhile.
  const std::optional<std::int64_t> from = _state.from;
  const BundledFirmware firmware = *_state.firmware;
  QPointer<PacketProtocol> protocol = _protocol;
  const std::function<void()> afterUpdate = _afterUpdate;
  // Published before the first suspension, so the lock is in place while the flash runs. The pause
  // then makes ordinary commands fail as busy instead of mixing with the flasher's traffic.
  publish(_state.copyWith(ModuleUpdateStage::loading, 0.0));
  protocol->pause();

  std::optional<std::string> failure;
  try {
    // Read inside the try, so an unreadable image also ends as failed and the protocol is still
    // resumed.
    const IntelHex image = firmware.read();
    auto flasher = _collaborators.makeFlasher(*protocol);
    // Passing no stage keeps loading; only the progress moves.
    auto loading = flasher->load(image, [this](double progress) { publish(_state.copyWith(std::nullopt, progress)); });
    co_await std::move(loading);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }

  // Reporting may fail too; the protocol is resumed and the callback called
  // before such an error goes on.
  std::exception_ptr reportError;
  try {
    MachineEventData data = MachineEventData::object();
    if (from) {
      data["from"] = *from;
    } else {
      // Null marks an update that began without a known version, as from the bootloader.
      data["from"] = nullptr;
    }
    data["to"] = firmware.version;
    if (!failure) {
      _log.i("Module firmware: " + (from ? std::to_string(*from) : std::string("bootloader")) + " -> " +
             std::to_string(firmware.version));
      publish(_state.copyWith(ModuleUpdateStage::done, 1.0));
      record("module_firmware_updated", MachineEventSeverity::info, data);
    } else {
      _log.e("Module firmware: loading " + std::to_string(firmware.version) + " failed: " + *failure);
      // Progress stays where it stopped: a failure at 0.4 is shown with 0.4 and its error.
      publish(_state.copyWith(ModuleUpdateStage::failed, std::nullopt, failure));
      data["reason"] = *failure;
      record("module_firmware_update_failed", MachineEventSeverity::error, data);
    }
  } catch (...) {
    reportError = std::current_exception();
  }
  // Resumed before the callback, so the callback finds the protocol no longer paused.
  if (protocol) protocol->resume();
  if (afterUpdate) afterUpdate();
  if (reportError) std::rethrow_exception(reportError);
}

void ModuleFirmwareUpdate::acknowledge() {
  // A failed stage is not cleared here, so its error stays visible.
  if (_state.stage == ModuleUpdateStage::done) publish(ModuleUpdateState{});
}

void ModuleFirmwareUpdate::dismiss() {
  // Nothing resets this, so it holds for the lifetime of the object.
  _dismissed = true;
  if (!_state.inBootloader) publish(ModuleUpdateState{});
}

}  // namespace communication
