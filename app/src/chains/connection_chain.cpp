/*
 * Finds the printer module on a serial port, sets the link up and keeps it until the port closes,
 * telling the store of the stages. A single poll loop lists ports and awaits tryConnect, which
 * awaits connectPort for the whole life of a connection, so the loop sleeps while a printer is
 * connected. Closing the provider is how a connection is ended from elsewhere: connectPort wakes,
 * cleans up and reports closed, and the loop tries again. The long steps hold a lifetime token and
 * check it after waking, since stop() may have run meanwhile.
 */
#include "chains/connection_chain.h"

#include <atomic>

#include <qcoro/qcorosignal.h>

#include "communication/protocol/serial_printer_service.h"
#include "communication/xbee/xbee_at_reader.h"
#include "foundation/async.h"
#include "serialport/lib_serial_port.h"
#include "serialport/usb_serial_data_provider.h"

namespace app_chains {

using namespace app_state;
using communication::ModuleDiagnostics;
using communication::ModuleFirmware;
using communication::ModuleResetReason;
using shared_kernel::MachineEventData;
using shared_kernel::MachineEventSeverity;
using shared_kernel::MachineEventSource;
using shared_kernel::PrinterModuleProblem;

namespace {

// Counted by the constructor and destructor of Connection, across chains; atomic, so it can be
// read from another thread.
std::atomic<int> gLiveConnections{0};

constexpr std::int64_t kFirstFirmwareAcknowledgingEvents = 2701;  // above 2700
constexpr std::int64_t kFirstFirmwareWithDiagnostics = 2702;      // above 2701
// 120 seconds, in microseconds to match microsecondsSince().
constexpr std::int64_t kSameStartWindowMicros = 120'000'000;

// An unread or unstated version counts as 0, which is below both thresholds, so such a module is
// treated as having neither acknowledgements nor diagnostics.
std::int64_t versionOf(const std::optional<ModuleFirmware>& firmware) {
  return firmware && firmware->version ? *firmware->version : 0;
}

// These names must match those restartEventOf() gives: report() holds such an event back and
// relies on recordReset() to write it under the same name.
bool isRestartReport(const std::string& type) {
  return type == "module_watchdog_reset" || type == "module_firmware_fault" || type == "module_stack_overflow";
}

std::optional<std::string> restartEventOf(ModuleResetReason reason) {
  switch (reason) {
    case ModuleResetReason::watchdog: return "module_watchdog_reset";
    case ModuleResetReason::fault: return "module_firmware_fault";
    case ModuleResetReason::stackOverflow: return "module_stack_overflow";
    // No event: recordReset() returns at once for this reason.
    case ModuleResetReason::external: break;
  }
  return std::nullopt;
}

// Hands what the printer link records to a function of the chain, which
// applies its own rules (restart reports, merge keys) before recording.
class ProblemRelay final : public foundation::MachineEventLog {
 public:
  // While this is empty, records are dropped without an error. For a connection, connectPort()
  // sets it once the link is ready and clears it when the input ends, as does stop().
  std::function<void(const PrinterModuleProblem&)> target;

  QCoro::Task<> record(MachineEventData data, MachineEventSeverity severity, MachineEventSource source,
                       std::string type, std::optional<std::vector<std::string>> mergeOn,
                       std::optional<shared_kernel::DateTime> /*occurredAt*/) override {
    if (target) target(PrinterModuleProblem{std::move(type), severity, source, std::move(data), std::move(mergeOn)});
    co_return;
  }
};

// The log of a port tried again after it failed to open: the provider's
// lines go on to the chain's log, except the line that closes a port that
// never opened, so that the repeated failure is one repeated line (which the
// log collapses) rather than two alternating ones. Once the port is open,
// every line goes on. Runs under the loggers' common lock, so it hands the
// event straight to the chain's log output.
class QuietRetryOutput final : public foundation::LogOutput {
 public:
  explicit QuietRetryOutput(foundation::Logger& target) : _target(target) {}
  void output(const foundation::LogEvent& event) override {
    // Both tests go by the wording of the provider's lines; if that changes, the filter here has
    // to follow.
    if (!_opened && event.message.find(": Port open:") != std::string::npos) _opened = true;
    if (!_opened && event.message.ends_with(" closed")) return;
    _target.output().output(event);
  }

 private:
  foundation::Logger& _target;
  bool _opened = false;
};

}  // namespace

// One connection attempt and, when it succeeds, the connection: everything
// that belongs to one opening of the port. Held by the steps that use it,
// so a step that wakes after the chain went still finds it.
struct ConnectionChain::Connection {
  std::string port;
  ProblemRelay problems;
  // The provider's log on a quiet retry (it outlives the provider).
  std::unique_ptr<foundation::Logger> quietLog;
  std::unique_ptr<serialport::UsbSerialDataProvider> provider;
  // Members are destroyed in reverse order of declaration: the service before the protocol it
  // uses, the protocol before the provider and problems it refers to. Keep this order when adding
  // one.
  std::unique_ptr<communication::PacketProtocol> protocol;
  std::unique_ptr<communication::SerialPrinterService> service;
  std::unique_ptr<foundation::Timer> diagnosticsTimer;

  Connection() { ++gLiveConnections; }
  ~Connection() { --gLiveConnections; }
};

int ConnectionChain::liveConnections() { return gLiveConnections.load(); }

ConnectionChain::ConnectionChain(ConnectionChainCollaborators collaborators, ConnectionChainOptions options)
    : _c(std::move(collaborators)), _options(options) {}

ConnectionChain::~ConnectionChain() { stop(); }

communication::ModuleFirmwareUpdate& ConnectionChain::firmwareUpdate() {
  // The same object comes back at each call, so a detach() reaches the update that was attached.
  if (_c.firmwareUpdate) return *_c.firmwareUpdate;
  // None given: one of the chain's own, not tied to a machine or its events.
  if (!_ownFirmwareUpdate) _ownFirmwareUpdate = std::make_unique<communication::ModuleFirmwareUpdate>(nullptr, nullptr);
  return *_ownFirmwareUpdate;
}

void ConnectionChain::start(Store& store) { _store = &store; }

void ConnectionChain::stop() {
  // A second call, such as the destructor's after an explicit stop, does nothing.
  if (!_lifetime.alive()) return;
  // Ended before anything else, so a step woken by the closing port or by stopping() sees it and
  // returns without using the chain.
  _lifetime.end();
  if (_connection) {
    _connection->problems.target = nullptr;
    if (_connection->diagnosticsTimer) _connection->diagnosticsTimer->stop();
    // Done here for the coroutines that wake later and return at their lifetime check before
    // reaching their own detach().
    if (_connection->protocol && _currentPort) firmwareUpdate().detach();
    // The task holds the connection itself and uses no state of the chain, so the port can still
    // finish closing after the chain is gone.
    foundation::startDetached(closeProvider(_connection), "Connection: closing the port");
  }
  _connection.reset();
  // Ends the pauses and input waits still pending, which would otherwise sleep until their timer
  // or the port ended them.
  emit stopping();
  if (_currentPort && _c.printerPortChanged) _c.printerPortChanged(std::nullopt);
  _store = nullptr;
}

// Actions are dropped before start() and after stop().
void ConnectionChain::emitAction(Action action) {
  if (_lifetime.alive() && _store) _store->dispatch(std::move(action));
}

void ConnectionChain::onAction(const Action& action) {
  if (!_lifetime.alive()) return;
  if (std::holds_alternative<ConnectionInitAction>(action)) {
    // A second loop would open ports alongside the first.
    if (_polling) return;
    _polling = true;
    foundation::startDetached(poll(), "Connection: port poll");
  } else if (const auto* selected = std::get_if<ConnectionUserSelectedPortAction>(&action)) {
    foundation::startDetached(userSelectedPort(selected->portName), "Connection: port selection");
  }
}

QCoro::Task<> ConnectionChain::pause(std::chrono::milliseconds duration) {
  // A pause cut short by stop() looks the same to the caller as one that ran out, so callers check
  // their token after it.
  WaitEnd wait;
  connect(this, &ConnectionChain::stopping, &wait, &WaitEnd::end);
  wait.endAfter(_c.timers, duration);
  auto waiting = wait.wait();
  co_await std::move(waiting);
}

QCoro::Task<> ConnectionChain::closeProvider(ConnectionPtr conn) {
  if (!conn || !conn->provider) co_return;
  auto closing = conn->provider->close();
  co_await std::move(closing);
}

void ConnectionChain::setCurrentPort(std::optional<std::string> port) {
  if (_currentPort == port) return;
  _currentPort = std::move(port);
  if (_c.printerPortChanged) _c.printerPortChanged(_currentPort);
}

void ConnectionChain::record(MachineEventData data, MachineEventSeverity severity, MachineEventSource source,
                             std::string type, std::optional<std::vector<std::string>> mergeOn,
                             std::optional<shared_kernel::DateTime> occurredAt) {
  if (!_c.eventLog) return;
  // Built first, as type is moved away in the call below.
  const std::string what = "Connection: recording " + type;
  foundation::startDetached(
      _c.eventLog->record(std::move(data), severity, source, std::move(type), std::move(mergeOn), occurredAt), what);
}

// ---------------------------------------------------------------- poll

std::set<std::string> ConnectionChain::currentMirrorPorts() {
  const auto now = _c.clock.monotonic();
  if (_mirrorPortsReadAt && now - *_mirrorPortsReadAt <= _options.mirrorPortsMaxAge) return _mirrorPorts;
  // Stamped before the read, so a missing or unreadable config is not read again either until
  // mirrorPortsMaxAge has passed; the set is empty for that time.
  _mirrorPortsReadAt = now;
  _mirrorPorts.clear();
  if (!_c.mirrorPorts) return _mirrorPorts;
  try {
    if (auto ports = _c.mirrorPorts()) _mirrorPorts = std::move(*ports);
  } catch (const std::exception& e) {
    _c.log.w(std::string("Connection: could not read the GPS mirror's ports: ") + e.what());
  }
  return _mirrorPorts;
}

QCoro::Task<> ConnectionChain::poll() {
  const auto life = _lifetime.token();
  while (life) {
    const AppStatePtr state = _store->state();
    if (state->connectionState->portConnectionState == PortConnectionState::closed) {
      const std::optional<std::string> saved = state->persistenceState->lastConnectedPort;
      const std::set<std::string> mirror = currentMirrorPorts();
      serialport::PortInfoList listed;
      try {
        auto listing = serialport::UsbSerialDataProvider::listPortsInfo(mirror);
        listed = co_await std::move(listing);
      } catch (const std::exception& e) {
        if (!life) co_return;
        // listed stays empty, so a failed listing is handled below like no ports at all.
        _c.log.w(std::string("Connection: could not list the serial ports: ") + e.what());
      }
      if (!life) co_return;
      // A port the mirror uses is neither offered nor opened, even when it is the saved one.
      std::erase_if(listed, [&](const auto& entry) { return mirror.contains(entry.first); });
      const auto isListed = [&](const std::string& name) {
        return std::any_of(listed.begin(), listed.end(), [&](const auto& entry) { return entry.first == name; });
      };

      bool selectedSaved = false;
      if (listed != _store->state()->connectionState->availablePorts) {
        emitAction(ConnectionAvailablePortsAction{listed});
        // The saved port is selected when the list of ports changes, not on every round. That
        // action starts userSelectedPort(), and the attempt itself is left to a later round.
        if (saved && !saved->empty() && isListed(*saved)) {
          emitAction(ConnectionUserSelectedPortAction{*saved});
          selectedSaved = true;
        }
      }
      if (!selectedSaved) {
        // Read from the store again, as the actions above may have changed it.
        const std::optional<std::string> selected = _store->state()->connectionState->userSelectedPort;
        if (selected && isListed(*selected)) {
          // Returns when the attempt has failed or, after a success, when that connection has
          // ended.
          auto attempt = tryConnect(*selected);
          co_await std::move(attempt);
          if (!life) co_return;
        } else {
          // A port that comes back is opened in view again.
          _failedOpenPort.reset();
          emitAction(ConnectionPortErrorStateAction{saved ? PortErrorState::portNotAvailable : PortErrorState::noSavedPort});
        }
      }
    }
    auto pausing = pause(_options.pollPause);
    co_await std::move(pausing);
  }
}

QCoro::Task<> ConnectionChain::userSelectedPort(std::string port) {
  const auto life = _lifetime.token();
  if (_currentPort == port) co_return;
  // A port chosen by hand shows its opening again, even one that failed.
  _failedOpenPort.reset();
  // Marks the close below as wanted, so connectPort() does not record printer_connection_lost.
  _expectedClose = true;
  if (_connection) {
    auto closing = closeProvider(_connection);
    co_await std::move(closing);
    if (!life) co_return;
  }
  emitAction(ConnectionPortConnectionStateAction{PortConnectionState::closed});
  emitAction(ConnectionAutoConnectAction{});
}

// ---------------------------------------------------------------- connect

QCoro::Task<> ConnectionChain::tryConnect(std::string port) {
  const auto life = _lifetime.token();
  // C++ allows no co_await inside a catch handler, so the handlers just note what failed and the
  // port is closed after them.
  std::string failure;
  bool busy = false;
  try {
    // Also completes normally when open() returned false or the module gave no answer; the code
    // below handles exceptions.
    auto connecting = connectPort(port);
    co_await std::move(connecting);
    co_return;
  } catch (const foundation::CodedError& e) {
    failure = e.what();
    busy = e.code() == serialport::SerialPortException::kBusy;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown failure";
  }
  if (!life) co_return;
  _c.log.e("Connection: attempt on " + port + " failed: " + failure, failure, foundation::currentStackTrace());
  if (_connection) {
    ConnectionPtr conn = _connection;
    // A close that fails must not keep the state from being set to closed below.
    try {
      auto closing = closeProvider(conn);
      co_await std::move(closing);
    } catch (...) {
    }
    if (!life) co_return;
  }
  setCurrentPort(std::nullopt);
  emitAction(ConnectionPortErrorStateAction{busy ? PortErrorState::portBusy : PortErrorState::failedToOpen});
  emitAction(ConnectionPortConnectionStateAction{PortConnectionState::closed});
}

QCoro::Task<> ConnectionChain::connectPort(std::string port) {
  const auto life = _lifetime.token();
  // 1. A new provider in place of the last one.
  if (ConnectionPtr previous = _connection) {
    auto closing = closeProvider(previous);
    co_await std::move(closing);
    if (!life) co_return;
  }
  // Set before the opening, so userSelectedPort() ignores a second choice of the same port while
  // it is being opened.
  setCurrentPort(port);
  auto conn = std::make_shared<Connection>();
  conn->port = port;
  // True when an earlier attempt on this port got false from open() and nothing has cleared the
  // mark since. A failure that comes as an exception does not set the mark.
  const bool quietRetry = _failedOpenPort == port;
  if (quietRetry) {
    conn->quietLog = std::make_unique<foundation::Logger>(
        std::make_unique<QuietRetryOutput>(_c.log), [](const std::string&) {},
        [&clock = _c.clock] { return clock.nowLocal(); });
  }
  conn->provider = std::make_unique<serialport::UsbSerialDataProvider>(quietRetry ? *conn->quietLog : _c.log);
  _connection = conn;

  // 2, 3. Open. A port that failed to open last time (listed, but its device
  // gone) is tried again on every poll without going through the opening
  // states: the state keeps saying "failed to open, closed" until an opening
  // succeeds, and the provider's repeated failure line collapses in the log
  // instead of three lines four times a second. A port another program holds
  // stays told as busy while it is tried again.
  if (!quietRetry) {
    if (!_store || _store->state()->connectionState->portErrorState != PortErrorState::portBusy) {
      emitAction(ConnectionPortErrorStateAction{PortErrorState::none});
    }
    emitAction(ConnectionPortConnectionStateAction{PortConnectionState::tryOpen});
  }
  auto opening = conn->provider->open(port, _options.baudRate);
  const bool opened = co_await std::move(opening);
  if (!life) co_return;
  if (!opened) {
    _failedOpenPort = port;
    if (quietRetry) {
      setCurrentPort(std::nullopt);
      co_return;
    }
    emitAction(ConnectionPortErrorStateAction{PortErrorState::failedToOpen});
  } else {
    _failedOpenPort.reset();
    // Not sent before the opening on a quiet retry, so the old error is cleared now.
    if (quietRetry) emitAction(ConnectionPortErrorStateAction{PortErrorState::none});
    // 4. The radio modem's identity.
    emitAction(ConnectionPortConnectionStateAction{PortConnectionState::open});
    // Runs on the bare provider, so it has to finish before the protocol below takes over the same
    // port.
    communication::XbeeAtReader reader(*conn->provider, _options.xbeeGuardTime, _options.xbeeLineTimeout, _c.log);
    auto reading = reader.read();
    std::optional<communication::XbeeIdentity> xbee = co_await std::move(reading);
    if (!life) co_return;
    emitAction(ConnectionXbeeIdentityReadAction{xbee});

    // 5. Protocol, service and a ping.
    conn->protocol =
        std::make_unique<communication::PacketProtocol>(*conn->provider, _options.protocol, &conn->problems, _c.log);
    conn->service = std::make_unique<communication::SerialPrinterService>(*conn->protocol, _c.log);
    auto testing = conn->service->testConnection();
    const bool answered = co_await std::move(testing);
    if (!life) co_return;
    if (!answered) {
      auto test = bootloaderTest(conn);
      co_await std::move(test);
      if (!life) co_return;
    } else {
      // 6. Firmware.
      auto firmwareRead = readFirmware(conn);
      const ModuleFirmware firmware = co_await std::move(firmwareRead);
      if (!life) co_return;
      // Must be stored before readDiagnostics(), which does nothing while the version is unknown.
      _firmware = firmware;
      _c.log.i("Connection: printer module firmware " +
               (firmware.version ? std::to_string(*firmware.version) : std::string("null")));
      emitAction(ConnectionModuleFirmwareReadAction{firmware});
      // Version 2701 switches acknowledging on; 2700 or an unknown version leaves it off.
      conn->protocol->setAcknowledgeEvents(versionOf(firmware) >= kFirstFirmwareAcknowledgingEvents);
      _armValveReadable = false;

      // 7. Arm valve and diagnostics.
      auto syncing = syncArmValve(conn, firmware);
      co_await std::move(syncing);
      if (!life) co_return;
      auto diagnostics = readDiagnostics(conn);
      co_await std::move(diagnostics);
      if (!life) co_return;
      conn->diagnosticsTimer = _c.timers.createTimer();
      // The connection owns this timer, so a strong pointer in its callback would keep both alive
      // for good.
      connect(conn->diagnosticsTimer.get(), &foundation::Timer::timeout, this, [this, weak = std::weak_ptr(conn)] {
        if (ConnectionPtr c = weak.lock()) foundation::startDetached(readDiagnostics(c), "Connection: diagnostics");
      });
      conn->diagnosticsTimer->start(_options.diagnosticsPeriod);

      // 8. Ready.
      firmwareUpdate().attach(firmware, *conn->protocol, [this, life] {
        if (life) reconnect();
      });
      conn->problems.target = [this, life](const PrinterModuleProblem& problem) {
        if (life) report(problem);
      };
      // From here an end of input counts as a lost connection unless userSelectedPort() or
      // reconnect() sets this again.
      _expectedClose = false;
      // The action's service keeps the whole connection alive.
      emitAction(ConnectionPrinterConnectedAction{
          std::shared_ptr<communication::SerialPrinterService>(conn, conn->service.get())});
      emitAction(PersistenceSetLastConnectedPortAction{port});
      emitAction(ConnectionAutoConnectAction{});

      // 9. Until the port's input ends.
      auto waiting = waitForInputEnd(conn, std::nullopt);
      co_await std::move(waiting);
      if (!life) co_return;
      // Cleared first, so nothing the link still records reaches report() for a connection that
      // has ended.
      conn->problems.target = nullptr;
      firmwareUpdate().detach();
      conn->diagnosticsTimer.reset();
      // Kept aside because report() adds the version from _firmware, which is empty by then; the
      // lost event gets it by hand.
      const std::optional<std::int64_t> version = _firmware ? _firmware->version : std::nullopt;
      _firmware.reset();
      if (!_expectedClose) {
        PrinterModuleProblem lost;
        lost.type = "printer_connection_lost";
        lost.severity = MachineEventSeverity::warning;
        lost.source = MachineEventSource::app;
        lost.data["port"] = port;
        if (version) lost.data["module_firmware"] = *version;
        // The port alone is the merge key, so the firmware version has no part in whether two
        // losses merge.
        lost.mergeOn = std::vector<std::string>{"port"};
        report(lost);
      }
    }
  }
  // 10.
  setCurrentPort(std::nullopt);
  emitAction(ConnectionPortConnectionStateAction{PortConnectionState::closed});
}

QCoro::Task<> ConnectionChain::waitForInputEnd(ConnectionPtr conn, std::optional<std::chrono::milliseconds> timeout,
                                               bool endOnFailedFlash) {
  WaitEnd wait;
  // A provider that is closed already would not wake the wait, which without a timeout would then
  // last until stop().
  if (conn->provider->isClosed()) co_return;
  connect(conn->provider.get(), &foundation::SerialDataProvider::closed, &wait, &WaitEnd::end);
  connect(this, &ConnectionChain::stopping, &wait, &WaitEnd::end);
  if (endOnFailedFlash) {
    // wait is the context object, so this connection goes with it and the captured reference is
    // not used after the frame ends.
    connect(&firmwareUpdate(), &communication::ModuleFirmwareUpdate::changed, &wait,
            [&wait](const communication::ModuleUpdateState& state) {
              if (state.stage == communication::ModuleUpdateStage::failed) wait.end();
            });
  }
  if (timeout) wait.endAfter(_c.timers, *timeout);
  auto waiting = wait.wait();
  co_await std::move(waiting);
}

QCoro::Task<> ConnectionChain::bootloaderTest(ConnectionPtr conn) {
  const auto life = _lifetime.token();
  communication::ModuleFlasher flasher(*conn->protocol, _options.flasher);
  auto testing = flasher.isInBootloader();
  const bool inBootloader = co_await std::move(testing);
  if (!life) co_return;
  if (!inBootloader) {
    // Not awaited, so the state tells of the missing answer without waiting for the port to close.
    foundation::startDetached(closeProvider(conn), "Connection: closing the port");
    emitAction(ConnectionPortErrorStateAction{PortErrorState::noResponse});
    co_return;
  }
  _c.log.w("Connection: the printer module waits in its bootloader");
  emitAction(ConnectionPortErrorStateAction{PortErrorState::moduleInBootloader});
  auto& update = firmwareUpdate();
  if (update.hasFirmwareFor()) {
    update.attachInBootloader(*conn->protocol, [this, life] {
      if (life) reconnect();
    });
    // The flash ends with the port closed (reconnect). A flash that fails,
    // or an offer nobody takes, must not keep the port open for good.
    while (!conn->provider->isClosed()) {
      auto waiting = waitForInputEnd(conn, _options.bootloaderWait, true);
      co_await std::move(waiting);
      if (!life) co_return;
      if (conn->provider->isClosed()) break;
      const auto stage = update.current().stage;
      // A load in progress gets another full wait, as often as needed; in other stages the port is
      // closed, which also ends the loop.
      if (stage == communication::ModuleUpdateStage::loading) continue;
      _c.log.w("Connection: no firmware was loaded into the waiting module; closing the port");
      auto closing = closeProvider(conn);
      co_await std::move(closing);
      if (!life) co_return;
    }
    update.detach();
  } else {
    // With no firmware to offer, the port is held for the same length of time, with the bootloader
    // state told, before the poll loop can try it again.
    auto pausing = pause(_options.bootloaderWait);
    co_await std::move(pausing);
    if (!life) co_return;
    auto closing = closeProvider(conn);
    co_await std::move(closing);
  }
}

QCoro::Task<ModuleFirmware> ConnectionChain::readFirmware(ConnectionPtr conn) {
  try {
    auto reading = conn->service->meta().firmwareVersion.get();
    const std::int64_t version = co_await std::move(reading);
    co_return ModuleFirmware{version};
  } catch (const std::exception& e) {
    _c.log.w(std::string("Connection: the module did not say its firmware: ") + e.what());
  }
  // The connection goes on without a version, which versionOf() counts as 0.
  co_return ModuleFirmware{};
}

QCoro::Task<> ConnectionChain::syncArmValve(ConnectionPtr conn, ModuleFirmware firmware) {
  const auto life = _lifetime.token();
  communication::SerialPrinterService* service = conn->service.get();
  auto fetch = _c.armValveForThisMachine;
  if (!fetch) fetch = []() -> QCoro::Task<std::optional<communication::MachineArmValve>> { co_return std::nullopt; };
  // Lives in this coroutine's frame, like sync, so the pointer handed to sync stays good until the
  // run is over. Its events go straight to record(), past the rules of report(), with source app
  // whatever they came with.
  ProblemRelay events;
  events.target = [this, life](const PrinterModuleProblem& problem) {
    if (life) record(problem.data, problem.severity, MachineEventSource::app, problem.type, std::nullopt);
  };
  // The callbacks hold conn, which keeps the raw service pointer valid.
  communication::ModuleArmValveSync sync(
      fetch, [conn, service]() { return service->meta().armValve.get(); },
      [conn, service](communication::MachineArmValve valve) { return service->meta().setArmValve(valve); }, &events,
      _c.log);
  auto running = sync.run(firmware);
  const std::optional<communication::ModuleArmValve> valve = co_await std::move(running);
  if (!life) co_return;
  // Decides whether readDiagnostics() asks for the valve again later.
  _armValveReadable = valve.has_value();
  if (valve) emitAction(ConnectionModuleArmValveReadAction{valve});
}

// The two reads are independent: a failed diagnostics read is logged and the valve is still asked
// for. Below version 2702 neither is done.
QCoro::Task<> ConnectionChain::readDiagnostics(ConnectionPtr conn) {
  const auto life = _lifetime.token();
  if (!conn->service || versionOf(_firmware) < kFirstFirmwareWithDiagnostics) co_return;
  try {
    auto reading = conn->service->meta().diagnostics.get();
    const ModuleDiagnostics diagnostics = co_await std::move(reading);
    if (!life) co_return;
    emitAction(ConnectionModuleDiagnosticsReadAction{diagnostics});
    recordReset(diagnostics);
  } catch (const std::exception& e) {
    if (!life) co_return;
    _c.log.w(std::string("Connection: the module did not give its diagnostics: ") + e.what());
  }
  if (!_armValveReadable) co_return;
  try {
    auto reading = conn->service->meta().armValve.get();
    const communication::ModuleArmValve valve = co_await std::move(reading);
    if (!life) co_return;
    emitAction(ConnectionModuleArmValveReadAction{valve});
  } catch (const std::exception& e) {
    if (!life) co_return;
    _c.log.w(std::string("Connection: the module did not say its arm valve: ") + e.what());
  }
}

void ConnectionChain::recordReset(const ModuleDiagnostics& diagnostics) {
  const std::optional<std::string> type = restartEventOf(diagnostics.resetReason);
  if (!type) return;
  // Worked out from the present time at each reading, so one start can come out slightly
  // different; hence the window below.
  const shared_kernel::DateTime startedAt = diagnostics.startedAt(_c.clock.nowUtc()).toUtc();
  try {
    if (auto last = _c.preferences.getString(kLastReportedStartKey)) {
      try {
        const auto reported = shared_kernel::DateTime::parse(*last);
        // A start reported as 10:00:00 and now reckoned as 10:01:30 is 90 seconds apart and counts
        // as the same; at 120 seconds it is a new one.
        if (std::llabs(reported.microsecondsSince(startedAt)) < kSameStartWindowMicros) return;
      } catch (const std::exception&) {
        // An unreadable mark counts as none.
      }
    }
    // Marked before the event is recorded, so later periodic readings of the same start stay
    // silent. If the preferences throw, the event is still recorded.
    _c.preferences.setString(kLastReportedStartKey, startedAt.toIso8601());
  } catch (const std::exception& e) {
    _c.log.w(std::string("Connection: could not check the module start: ") + e.what());
  }
  MachineEventData data = MachineEventData::object();
  if (_firmware && _firmware->version) data["module_firmware"] = *_firmware->version;
  if (diagnostics.fault) {
    data["exception"] = diagnostics.fault->exception;
    data["pc"] = communication::ModuleFault::hex(diagnostics.fault->pc);
    data["lr"] = communication::ModuleFault::hex(diagnostics.fault->lr);
    data["cfsr"] = communication::ModuleFault::hex(diagnostics.fault->cfsr);
  }
  // Dated at the module's start, not at the reading.
  record(std::move(data), MachineEventSeverity::error, MachineEventSource::module, *type,
         std::vector<std::string>{}, startedAt);
}

void ConnectionChain::report(const PrinterModuleProblem& problem) {
  // From version 2702 the diagnostics describe a restart, so they are read and recordReset()
  // writes the event. With 2701 or an unknown version the report itself is recorded below.
  if (problem.source == MachineEventSource::module && isRestartReport(problem.type) &&
      versionOf(_firmware) >= kFirstFirmwareWithDiagnostics) {
    if (_connection && _connection->service)
      foundation::startDetached(readDiagnostics(_connection), "Connection: diagnostics");
    return;
  }
  MachineEventData data = problem.data.is_object() ? problem.data : MachineEventData::object();
  std::vector<std::string> mergeOn;
  if (problem.mergeOn) {
    mergeOn = *problem.mergeOn;
  } else {
    // Collected before the version is added below: data with the keys port and code merges on
    // those two and not on module_firmware.
    for (const auto& item : data.items()) mergeOn.push_back(item.key());
  }
  if (_firmware && _firmware->version) data["module_firmware"] = *_firmware->version;
  record(std::move(data), problem.severity, problem.source, problem.type, std::move(mergeOn));
}

void ConnectionChain::reconnect() {
  // A wanted close: connectPort() ends without a lost-connection event and the poll loop can open
  // the port anew.
  _expectedClose = true;
  if (_connection) foundation::startDetached(closeProvider(_connection), "Connection: closing the port");
}

}  // namespace app_chains
