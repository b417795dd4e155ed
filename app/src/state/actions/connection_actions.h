#pragma once

// The connection's actions: the port poll and what the module reported.

#include <memory>
#include <optional>
#include <string>

#include "state/actions/action_declaration.h"
#include "state/slices/connection_state.h"

namespace communication {
class SerialPrinterService;
}

namespace app_state {

// Dispatched once by the store at start; starts the port poll.
struct ConnectionInitAction {
  APP_STATE_ACTION(ConnectionInitAction);
};
struct ConnectionUserSelectedPortAction {
  std::string portName{};
  APP_STATE_ACTION(ConnectionUserSelectedPortAction);
};
struct ConnectionAvailablePortsAction {
  serialport::PortInfoList ports{};
  APP_STATE_ACTION_NAMED(ConnectionAvailablePortsAction, "ConnectionListAvailablePortsResult");
};
struct ConnectionPortConnectionStateAction {
  PortConnectionState portConnectionState = PortConnectionState::closed;
  APP_STATE_ACTION_NAMED(ConnectionPortConnectionStateAction, "ConnectionPortConnectionState");
};
struct ConnectionPortErrorStateAction {
  PortErrorState portErrorState = PortErrorState::none;
  APP_STATE_ACTION_NAMED(ConnectionPortErrorStateAction, "ConnectionPortErrorState");
};
struct ConnectionXbeeIdentityReadAction {
  std::optional<communication::XbeeIdentity> xbee{};
  APP_STATE_ACTION_NAMED(ConnectionXbeeIdentityReadAction, "ConnectionXbeeIdentityRead");
};
struct ConnectionModuleFirmwareReadAction {
  communication::ModuleFirmware firmware{};
  APP_STATE_ACTION_NAMED(ConnectionModuleFirmwareReadAction, "ConnectionModuleFirmwareRead");
};
struct ConnectionModuleDiagnosticsReadAction {
  communication::ModuleDiagnostics diagnostics{};
  APP_STATE_ACTION_NAMED(ConnectionModuleDiagnosticsReadAction, "ConnectionModuleDiagnosticsRead");
};
// None keeps the arm valve held.
struct ConnectionModuleArmValveReadAction {
  std::optional<communication::ModuleArmValve> armValve{};
  APP_STATE_ACTION_NAMED(ConnectionModuleArmValveReadAction, "ConnectionModuleArmValveRead");
};
// The module on the open port is identified; the printer chain serves it.
struct ConnectionPrinterConnectedAction {
  std::shared_ptr<communication::SerialPrinterService> service{};
  APP_STATE_ACTION_NAMED(ConnectionPrinterConnectedAction, "ConnectionPrinterConnectedEvent");
};
// Only written to the log.
struct ConnectionAutoConnectAction {
  APP_STATE_ACTION(ConnectionAutoConnectAction);
};

}  // namespace app_state
