/*
 * Derives what the connection page shows from the application state. The two from() functions read
 * the state and fill plain, comparable values without changing it, and connectionStatusMessage()
 * turns a status into text in a separate step, so the models hold no translated strings.
 */
#include "ui/pages/connection/connection_view_model.h"

#include "i18n/texts.h"

namespace ui {

using app_state::PortConnectionState;
using app_state::PortErrorState;

ConnectionStatusViewModel ConnectionStatusViewModel::from(const app_state::AppState& state) {
  const auto& connection = *state.connectionState;
  ConnectionStatusViewModel model;
  // Tested first, so a module in its bootloader is reported even while the port is open.
  if (connection.portErrorState == PortErrorState::moduleInBootloader) {
    model.status = ConnectionStatus::moduleInBootloader;
  } else if (connection.portConnectionState == PortConnectionState::open) {
    // An open port is not enough: until the printer slice says connected, the page shows
    // initializing with the spinner on.
    const bool connected = state.printer->connected;
    model.status = connected ? ConnectionStatus::connected : ConnectionStatus::initializing;
    model.busy = !connected;
  } else {
    // Without a default label a compiler can warn when a new error state has no case here.
    switch (connection.portErrorState) {
      case PortErrorState::none: model.status = ConnectionStatus::portClosed; break;
      case PortErrorState::failedToOpen: model.status = ConnectionStatus::openFailed; model.busy = true; break;
      case PortErrorState::noResponse: model.status = ConnectionStatus::noResponse; model.busy = true; break;
      case PortErrorState::portNotAvailable: model.status = ConnectionStatus::portNotAvailable; break;
      case PortErrorState::noSavedPort: model.status = ConnectionStatus::selectPort; break;
      case PortErrorState::portBusy: model.status = ConnectionStatus::portBusy; break;
      case PortErrorState::moduleInBootloader: break;  // handled above
    }
  }
  // With nothing listed there is nothing to say; the spinner stays as set.
  if (connection.availablePorts.empty()) model.status = ConnectionStatus::silent;

  // A chosen port wins over the saved one even when it is an empty string; the saved port counts
  // just when no choice is set.
  if (connection.userSelectedPort) {
    model.portName = *connection.userSelectedPort;
  } else if (state.persistenceState->lastConnectedPort) {
    model.portName = *state.persistenceState->lastConnectedPort;
  }
  return model;
}

QString connectionStatusMessage(const ConnectionStatusViewModel& model) {
  switch (model.status) {
    case ConnectionStatus::silent: return {};
    case ConnectionStatus::initializing: return i18n::t("connection.initializing");
    case ConnectionStatus::connected: return i18n::t("connection.connected");
    case ConnectionStatus::portClosed: return i18n::t("connection.portClosed");
    case ConnectionStatus::openFailed: return i18n::t("connection.openFailed");
    case ConnectionStatus::noResponse: return i18n::t("connection.noResponse");
    case ConnectionStatus::moduleInBootloader: return i18n::t("connection.moduleInBootloader");
    case ConnectionStatus::portNotAvailable:
      return i18n::t("connection.portNotAvailable", {QString::fromStdString(model.portName)});
    case ConnectionStatus::selectPort: return i18n::t("connection.selectPort");
    case ConnectionStatus::portBusy: return i18n::t("connection.portBusy", {QString::fromStdString(model.portName)});
  }
  // Reached for a value outside the enum; the switch returns for every named status.
  return {};
}

PortSelectorViewModel PortSelectorViewModel::from(const app_state::AppState& state) {
  const auto& connection = *state.connectionState;
  PortSelectorViewModel model;
  model.ports.reserve(connection.availablePorts.size());
  for (const auto& entry : connection.availablePorts) model.ports.push_back(entry.first);
  // An empty choice is treated as none, so the drop-down shows no entry as selected.
  if (connection.userSelectedPort && !connection.userSelectedPort->empty()) {
    model.selectedPort = connection.userSelectedPort;
  }
  return model;
}

}  // namespace ui
