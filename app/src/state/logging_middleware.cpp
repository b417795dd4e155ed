/*
 * Builds a middleware that logs the text of selected actions and hands every action on, logged or
 * not.
 */
#include "state/logging_middleware.h"

namespace app_state {
namespace {

bool isLoggedAction(const Action& action) {
  return !std::holds_alternative<InkPressureAction>(action) && !std::holds_alternative<PrinterHeadHomeAction>(action) &&
         !std::holds_alternative<PrinterPowerPlaneSetStateAction>(action) &&
         !std::holds_alternative<ConnectionPortErrorStateAction>(action);
}

void loggingMiddleware(foundation::Logger& log, Store&, const ActionPtr& action, Next next) {
  // The level is tested before the text is built, which spares that work when info lines are off.
  if (isLoggedAction(*action) && foundation::logLevel() <= foundation::Level::info) {
    log.i("Action: " + toString(*action));
  }
  next(action);
}

}  // namespace

Middleware loggingMiddlewareFor(foundation::Logger& log) {
  // `log` is captured by reference and must outlive the middleware.
  return Middleware::ofFunction(
      [&log](Store& store, const ActionPtr& action, Next next) { loggingMiddleware(log, store, action, next); });
}

}  // namespace app_state
