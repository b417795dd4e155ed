/*
 * Gives each text-format value a type of its own. The records share one shape, a single whole
 * number starting at 0, so only the type held in `Action` tells them apart. The number is carried
 * as given, without a range check.
 */
#pragma once

// The style's actions: one per text-format value.

#include "state/actions/action_declaration.h"
#include "state/record_support.h"

namespace app_state {

struct SetFontAction {
  Int value = 0;
  APP_STATE_ACTION(SetFontAction);
};
struct SetBoldLevelAction {
  Int value = 0;
  APP_STATE_ACTION(SetBoldLevelAction);
};
struct SetPixelWidthAction {
  Int value = 0;
  APP_STATE_ACTION(SetPixelWidthAction);
};
struct SetSpaceWidthAction {
  Int value = 0;
  APP_STATE_ACTION(SetSpaceWidthAction);
};
struct SetColumnWidthAction {
  Int value = 0;
  APP_STATE_ACTION(SetColumnWidthAction);
};
struct SetPrintSpeedAction {
  Int value = 0;
  APP_STATE_ACTION(SetPrintSpeedAction);
};
struct SetTiltHeadAction {
  Int value = 0;
  APP_STATE_ACTION(SetTiltHeadAction);
};

}  // namespace app_state
