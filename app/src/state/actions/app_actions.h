#pragma once

// The application's actions: start-up information and the window.

#include "state/actions/action_declaration.h"
#include "state/slices/system_state.h"

namespace app_state {

// Start-up, once, with the package information.
struct SystemInformationAction {
  SystemStatePtr systemState{};
  APP_STATE_ACTION(SystemInformationAction);
};
// The mini view is entered (true) or left (false).
struct AppSetWindowStateAction {
  bool minimized = false;
  APP_STATE_ACTION(AppSetWindowStateAction);
};
// The mini view's expand button; the app chain restores the normal window.
struct AppExpandToNormalAction {
  APP_STATE_ACTION(AppExpandToNormalAction);
};

}  // namespace app_state
