#pragma once

// The connection slice: the serial port and what was read from the module.

#include <memory>
#include <optional>
#include <string>

#include "communication/module_arm_valve.h"
#include "communication/module_diagnostics.h"
#include "communication/module_firmware.h"
#include "communication/xbee/xbee_identity.h"
#include "serialport/usb_port_info.h"

namespace app_state {

struct ComportConnectionState;

using ComportConnectionStatePtr = std::shared_ptr<const ComportConnectionState>;

enum class PortConnectionState { closed, tryOpen, open };
// portBusy: another program holds the port.
enum class PortErrorState { none, failedToOpen, noResponse, moduleInBootloader, portNotAvailable, noSavedPort, portBusy };

// "PortConnectionState.tryOpen", "PortErrorState.noSavedPort"
std::string toString(PortConnectionState value);
std::string toString(PortErrorState value);

// The serial port and what was read from the module over it. Not saved.
struct ComportConnectionState {
  serialport::PortInfoList availablePorts{};  // port name to its USB description, in listing order
  std::optional<std::string> userSelectedPort{};
  PortConnectionState portConnectionState = PortConnectionState::closed;
  PortErrorState portErrorState = PortErrorState::none;
  std::optional<communication::XbeeIdentity> xbee{};
  std::optional<communication::ModuleFirmware> moduleFirmware{};
  std::optional<communication::ModuleDiagnostics> moduleDiagnostics{};
  std::optional<communication::ModuleArmValve> moduleArmValve{};

  struct Changes {
    std::optional<serialport::PortInfoList> availablePorts{};
    std::optional<std::string> userSelectedPort{};
    std::optional<PortConnectionState> portConnectionState{};
    std::optional<PortErrorState> portErrorState{};
    std::optional<communication::XbeeIdentity> xbee{};
    std::optional<communication::ModuleFirmware> moduleFirmware{};
    std::optional<communication::ModuleDiagnostics> moduleDiagnostics{};
    std::optional<communication::ModuleArmValve> moduleArmValve{};
    // Empties the XBee identity and the three module values, whatever else
    // is given.
    bool clearXbee = false;
  };
  ComportConnectionStatePtr copyWith(Changes changes) const;
};

}  // namespace app_state
