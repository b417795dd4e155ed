#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "state/app_state.h"

namespace ui {

// What the connection page says about the printer's port, in this order.
enum class ConnectionStatus {
  silent,              // no serial ports are listed
  initializing,        // the port is open, the printer not connected yet
  connected,           // the port is open and the printer connected
  portClosed,          // the port is not open and no problem is recorded
  openFailed,          // the port could not be opened
  noResponse,          // the module does not answer
  moduleInBootloader,  // the module waits for firmware
  portNotAvailable,    // the chosen port is not listed
  selectPort,          // no port chosen and none saved
  portBusy,            // another program holds the port
};

// The status line of the connection page.
struct ConnectionStatusViewModel {
  ConnectionStatus status = ConnectionStatus::silent;
  // The port chosen in this run, else the last connected port, else "".
  std::string portName{};
  bool busy = false;

  bool operator==(const ConnectionStatusViewModel&) const = default;
  static ConnectionStatusViewModel from(const app_state::AppState& state);
};

// The status text in the current language ("" for silent).
QString connectionStatusMessage(const ConnectionStatusViewModel& model);

// The port selector of the connection page.
struct PortSelectorViewModel {
  std::vector<std::string> ports{};            // in listing order
  std::optional<std::string> selectedPort{};   // none when absent or empty

  bool operator==(const PortSelectorViewModel&) const = default;
  static PortSelectorViewModel from(const app_state::AppState& state);
};

}  // namespace ui
