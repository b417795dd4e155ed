#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "communication/bootloader/bundled_firmware.h"
#include "communication/bootloader/module_flasher.h"
#include "communication/module_firmware.h"
#include "communication/protocol/packet_protocol.h"
#include "foundation/logger.h"
#include "foundation/machine_event_log.h"
#include "shared_kernel/machine_event.h"

namespace communication {

// What the firmware update needs of the machine session: the paired
// machine account's type ("forwarder", "harvester"), or none when no
// machine is paired. The machine session implements it.
class MachineSessionAccess {
 public:
  virtual ~MachineSessionAccess() = default;
  virtual std::optional<std::string> pairedMachineType() const = 0;
};

enum class ModuleUpdateStage { none, offered, loading, done, failed };
// "ModuleUpdateStage.offered"
std::string toString(ModuleUpdateStage stage);

struct ModuleUpdateState {
  ModuleUpdateStage stage = ModuleUpdateStage::none;
  std::optional<BundledFirmware> firmware;
  std::optional<std::int64_t> from;
  bool inBootloader = false;
  double progress = 0;
  std::optional<std::string> error;

  // A copy with the given stage and progress (kept when not given) and the
  // given error (none when not given); firmware, from and inBootloader kept.
  ModuleUpdateState copyWith(std::optional<ModuleUpdateStage> stage = std::nullopt,
                             std::optional<double> progress = std::nullopt,
                             std::optional<std::string> error = std::nullopt) const;
  friend bool operator==(const ModuleUpdateState&, const ModuleUpdateState&) = default;
  std::string toString() const;
};

// Offers the carried firmware when the connected module runs an older one
// (or waits in its bootloader), flashes it on request with the protocol
// paused, publishes its progress, and records the outcome.
class ModuleFirmwareUpdate : public QObject {
  Q_OBJECT

 public:
  // What the service does through others; empty members take the standard
  // ones (the carried firmware files, a flasher with its standard options).
  struct Collaborators {
    std::function<std::optional<BundledFirmware>(const std::string& product)> loadFirmware;
    std::function<std::unique_ptr<ModuleFlasher>(PacketProtocol&)> makeFlasher;
  };

  // The machine kind comes from `session` and the outcome is recorded in
  // `events`; either may be none (no firmware is offered without a paired
  // machine; nothing is recorded without an event log).
  explicit ModuleFirmwareUpdate(MachineSessionAccess* session, foundation::MachineEventLog* events,
                                Collaborators collaborators = {}, foundation::Logger& log = foundation::logger(),
                                QObject* parent = nullptr);

  // Points the update at the paired machine's kind and the machine's event
  // log, once the program has them.
  void wire(MachineSessionAccess* session, foundation::MachineEventLog* events);

  // "forwarder" -> "skotare", "harvester" -> "skordare", else none.
  static std::optional<std::string> productOfMachineType(const std::optional<std::string>& type);

  const ModuleUpdateState& current() const { return _state; }

  void attach(ModuleFirmware firmware, PacketProtocol& protocol, std::function<void()> afterUpdate);
  void attachInBootloader(PacketProtocol& protocol, std::function<void()> afterUpdate);
  void detach();
  bool hasFirmwareFor() const;

  // Flashes the offered firmware. The protocol is resumed and the
  // after-update callback called in every outcome.
  QCoro::Task<> start();
  void acknowledge();
  void dismiss();

 signals:
  void changed(const communication::ModuleUpdateState& state);

 private:
  void attachRule(std::optional<std::int64_t> from, bool inBootloader, PacketProtocol& protocol,
                  std::function<void()> afterUpdate);
  void publish(ModuleUpdateState state);
  std::optional<std::string> productOfMachine() const;
  void record(const std::string& type, shared_kernel::MachineEventSeverity severity,
              const shared_kernel::MachineEventData& data);

  MachineSessionAccess* _session;
  foundation::MachineEventLog* _events;
  Collaborators _collaborators;
  foundation::Logger& _log;
  ModuleUpdateState _state;
  QPointer<PacketProtocol> _protocol;
  std::function<void()> _afterUpdate;
  bool _dismissed = false;
};

}  // namespace communication
