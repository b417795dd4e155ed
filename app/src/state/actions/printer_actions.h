#pragma once

// The printer's actions: the module's reports and the commands to it.

#include "state/actions/action_declaration.h"
#include "state/record_support.h"
#include "state/slices/printer_state.h"

namespace app_state {

// Dispatched once by the store at start; only written to the log.
struct PrinterInitAction {
  APP_STATE_ACTION(PrinterInitAction);
};
struct PrinterConnectedAction {
  APP_STATE_ACTION_NAMED(PrinterConnectedAction, "PrinterConnected");
};
struct PrinterDisconnectedAction {
  APP_STATE_ACTION_NAMED(PrinterDisconnectedAction, "PrinterDisconnected");
};
// The whole printer slice as read from the module at connect.
struct PrinterInitialStateAction {
  PrinterStatePtr state{};
  APP_STATE_ACTION(PrinterInitialStateAction);
};
struct PrinterPowerPlaneSetStateAction {
  bool value = false;
  APP_STATE_ACTION_NAMED(PrinterPowerPlaneSetStateAction, "PrinterPowerPlaneSetStateCommand");
};
// 0 or 1; any value but 0 means on.
struct PrinterRadiatorActiveAction {
  Int value = 0;
  APP_STATE_ACTION_NAMED(PrinterRadiatorActiveAction, "PrinterRadiatorActive");
};
// 0 or 1; any value but 0 means out.
struct PrinterMoveHeadInOutAction {
  Int value = 0;
  APP_STATE_ACTION_NAMED(PrinterMoveHeadInOutAction, "PrinterMoveHeadInOut");
};
struct PrinterHeadHomeAction {
  Int value = 0;
  APP_STATE_ACTION_NAMED(PrinterHeadHomeAction, "PrinterHeadHome");
};
struct InkPressureAction {
  Int value = 0;
  APP_STATE_ACTION_NAMED(InkPressureAction, "InkPressure");
};
struct PrinterResetAction {
  APP_STATE_ACTION(PrinterResetAction);
};
// A press of the print key. `questionShowing`: an assortment question was
// showing as the key went down; only then may the press answer it.
struct PrinterPrintAction {
  bool questionShowing = false;
  APP_STATE_ACTION(PrinterPrintAction);
};
struct PrinterSecondPrintAction {
  APP_STATE_ACTION(PrinterSecondPrintAction);
};

}  // namespace app_state
