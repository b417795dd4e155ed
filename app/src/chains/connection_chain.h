#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "chains/chain_wait.h"
#include "communication/bootloader/module_flasher.h"
#include "communication/module_firmware.h"
#include "communication/protocol/packet_protocol.h"
#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/machine_event_log.h"
#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "communication/module_arm_valve_sync.h"
#include "communication/module_firmware_update.h"
#include "state/store.h"

namespace app_chains {

// Timings of the connection chain; the defaults are the product's.
struct ConnectionChainOptions {
  std::chrono::milliseconds pollPause{250};
  // The mirror configuration is read again when older than this.
  std::chrono::milliseconds mirrorPortsMaxAge{5000};
  std::chrono::milliseconds xbeeGuardTime{1100};
  std::chrono::milliseconds xbeeLineTimeout{2500};
  communication::PacketProtocolOptions protocol{};
  communication::ModuleFlasherOptions flasher{};
  // A module in its bootloader is left alone this long before its port is
  // closed and tried again, when no flash is running.
  std::chrono::milliseconds bootloaderWait{30000};
  std::chrono::milliseconds diagnosticsPeriod{std::chrono::seconds(1800)};
  int baudRate = 57600;
};

// What the connection chain needs of the rest of the system.
struct ConnectionChainCollaborators {
  foundation::Preferences& preferences = foundation::Preferences::system();
  // The machine's event log; null records nothing.
  foundation::MachineEventLog* eventLog = nullptr;
  // The machine's arm-valve setting from the backend; empty: none held.
  communication::ModuleArmValveSync::Fetch armValveForThisMachine = {};
  // The GPS mirror's ports (its source, and the read and hub side of each
  // output), none without a mirror configuration. May throw.
  std::function<std::optional<std::set<std::string>>()> mirrorPorts = {};
  // Told the port the printer has open or is opening, none when it has none
  // (the GPS detection keeps away from it).
  std::function<void(std::optional<std::string>)> printerPortChanged = {};
  // Null: one of the chain's own, tied to no machine.
  communication::ModuleFirmwareUpdate* firmwareUpdate = nullptr;
  foundation::Clock& clock = foundation::Clock::system();
  foundation::TimerFactory& timers = foundation::TimerFactory::system();
  foundation::Logger& log = foundation::logger();
};

// The effect chain that owns the serial link to the printer module.
//
// From ConnectionInitAction on it polls the serial ports every 250 ms while
// the printer port is closed, keeps the GPS mirror's ports away, and
// connects the selected port: radio identity, packet protocol and printer
// service, a ping (else the bootloader test), firmware version, event
// acknowledgement above 2700, the arm-valve sync, diagnostics above 2701 at
// connect and every 1800 s, the firmware update offer, and then
// ConnectionPrinterConnectedAction for the printer chain. It waits there
// until the port's input ends, and reports a lost connection unless it
// closed the port itself. Module restarts are reported once per start,
// also across program restarts.
class ConnectionChain final : public QObject, public app_state::Chain {
  Q_OBJECT

 public:
  static constexpr const char* kLastReportedStartKey = "module_last_reported_start";

  explicit ConnectionChain(ConnectionChainCollaborators collaborators = {}, ConnectionChainOptions options = {});
  ~ConnectionChain() override;

  void start(app_state::Store& store) override;
  void onAction(const app_state::Action& action) override;
  void stop() override;

  // Connections (provider, protocol, service) not yet released; a test's
  // way to see that everything of a stopped chain has ended.
  static int liveConnections();

 signals:
  void stopping();

 private:
  struct Connection;
  using ConnectionPtr = std::shared_ptr<Connection>;

  QCoro::Task<> poll();
  std::set<std::string> currentMirrorPorts();
  QCoro::Task<> tryConnect(std::string port);
  QCoro::Task<> connectPort(std::string port);
  QCoro::Task<> bootloaderTest(ConnectionPtr conn);
  QCoro::Task<communication::ModuleFirmware> readFirmware(ConnectionPtr conn);
  QCoro::Task<> syncArmValve(ConnectionPtr conn, communication::ModuleFirmware firmware);
  QCoro::Task<> readDiagnostics(ConnectionPtr conn);
  void recordReset(const communication::ModuleDiagnostics& diagnostics);
  void report(const shared_kernel::PrinterModuleProblem& problem);
  void reconnect();
  QCoro::Task<> userSelectedPort(std::string port);
  // Waits until the connection's input ends, the chain stops or `timeout`
  // (when given) passes. `update` also ends it when a flash fails.
  QCoro::Task<> waitForInputEnd(ConnectionPtr conn, std::optional<std::chrono::milliseconds> timeout,
                                bool endOnFailedFlash = false);
  QCoro::Task<> pause(std::chrono::milliseconds duration);
  static QCoro::Task<> closeProvider(ConnectionPtr conn);
  void setCurrentPort(std::optional<std::string> port);
  void record(shared_kernel::MachineEventData data, shared_kernel::MachineEventSeverity severity,
              shared_kernel::MachineEventSource source, std::string type,
              std::optional<std::vector<std::string>> mergeOn,
              std::optional<shared_kernel::DateTime> occurredAt = std::nullopt);
  void emitAction(app_state::Action action);
  communication::ModuleFirmwareUpdate& firmwareUpdate();

  ConnectionChainCollaborators _c;
  ConnectionChainOptions _options;
  foundation::Lifetime _lifetime;
  app_state::Store* _store = nullptr;
  bool _polling = false;

  ConnectionPtr _connection;  // the current or last connection (its provider stays until the next attempt)
  std::optional<std::string> _currentPort;
  // The port whose last opening failed: the poll tries it again quietly.
  std::optional<std::string> _failedOpenPort;
  bool _expectedClose = false;
  std::optional<communication::ModuleFirmware> _firmware;
  bool _armValveReadable = false;
  std::set<std::string> _mirrorPorts;
  std::optional<std::chrono::steady_clock::duration> _mirrorPortsReadAt;
  std::unique_ptr<communication::ModuleFirmwareUpdate> _ownFirmwareUpdate;
};

}  // namespace app_chains
