#pragma once

// The print head's actions: cleaning and nozzle adjusting.

#include <vector>

#include "state/actions/action_declaration.h"
#include "state/record_support.h"

namespace app_state {

struct PrintHeadNozzleAction {
  Int nozzle = 0;
  APP_STATE_ACTION(PrintHeadNozzleAction);
};
// Toggles `moveHead`; the field is not read.
struct PrintHeadMoveHeadAction {
  Int moveHead = 0;
  APP_STATE_ACTION(PrintHeadMoveHeadAction);
};
// Toggles `cleanOneTime`; the field is not read.
struct PrintHeadCleanOneTimeAction {
  bool cleanOneTime = false;
  APP_STATE_ACTION(PrintHeadCleanOneTimeAction);
};
// Nozzle and movement (0 or 1) of one cleaning.
struct PrintHeadCleanNozzlesAction {
  std::vector<Int> payLoad{};
  APP_STATE_ACTION(PrintHeadCleanNozzlesAction);
};
struct NozzlesToAdjustAction {
  Int nozzleOne = 0;
  Int nozzleTwo = 0;
  APP_STATE_ACTION(NozzlesToAdjustAction);
};
// Toggles `adjust`; the field is not read.
struct AdjustNozzleAction {
  Int adjust = 0;
  APP_STATE_ACTION(AdjustNozzleAction);
};

}  // namespace app_state
