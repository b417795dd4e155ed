#pragma once

#include "foundation/logger.h"
#include "state/store.h"

namespace app_state {

// Whether the logging middleware writes a line for `action`: every action
// but the module's reports (InkPressure, PrinterHeadHome,
// PrinterPowerPlaneSetStateCommand) and the poll's ConnectionPortErrorState.
bool isLoggedAction(const Action& action);

// Writes "Action: " and the action's text form at info level, then passes
// the action on. Last in the list, so its line comes right before the
// reducer runs.
void loggingMiddleware(foundation::Logger& log, Store& store, const ActionPtr& action, Next next);

// The logging middleware as a list entry writing to `log`.
Middleware loggingMiddlewareFor(foundation::Logger& log);

}  // namespace app_state
