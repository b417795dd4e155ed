#pragma once

// The saved settings' actions: the ink counter, the move-head values, the
// last port and the service settings.

#include <optional>
#include <string>

#include "state/actions/action_declaration.h"
#include "state/record_support.h"

namespace app_state {

struct PersistenceSetAutoIncrementAction {
  bool value = false;
  APP_STATE_ACTION(PersistenceSetAutoIncrementAction);
};
// Each value is brought into its range (step 500..4000 ms, count 1..10);
// none keeps a value.
struct PersistenceSetMoveHeadMultipleAction {
  std::optional<Int> stepMs{};
  std::optional<Int> count{};
  APP_STATE_ACTION(PersistenceSetMoveHeadMultipleAction);
};
struct PersistenceSetLastConnectedPortAction {
  std::string portName{};
  APP_STATE_ACTION(PersistenceSetLastConnectedPortAction);
};
// A new cartridge: the counter back to the capacity, the level to 100 %.
struct PersistenceClearPrintCountAction {
  APP_STATE_ACTION(PersistenceClearPrintCountAction);
};
// One print made: the counter down by one and the level computed anew.
struct PersistenceIncreasePrintCountAction {
  APP_STATE_ACTION(PersistenceIncreasePrintCountAction);
};
struct ChangePressureSensorActiveAction {
  bool value = false;
  APP_STATE_ACTION_NAMED(ChangePressureSensorActiveAction, "ChangePressureSensorActive");
};
struct PasswordSuccessAction {
  bool value = false;
  APP_STATE_ACTION(PasswordSuccessAction);
};
struct ShowMoreSettingsAction {
  bool showMoreSettings = false;
  APP_STATE_ACTION(ShowMoreSettingsAction);
};

}  // namespace app_state
