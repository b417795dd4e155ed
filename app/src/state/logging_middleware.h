#pragma once

#include "foundation/logger.h"
#include "state/store.h"

namespace app_state {

// The logging middleware as a list entry writing to `log`: writes "Action: "
// and the action's text form at info level, then passes the action on. Last
// in the list, so its line comes right before the reducer runs. Every action
// is written but the module's reports (InkPressureAction, PrinterHeadHomeAction,
// PrinterPowerPlaneSetStateAction) and the poll's ConnectionPortErrorStateAction.
Middleware loggingMiddlewareFor(foundation::Logger& log);

}  // namespace app_state
