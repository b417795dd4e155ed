/*
 * Overrides the one call through which Qt delivers events, so an exception from a handler is
 * caught there and its event counts as unhandled.
 */
#include "startup/brannoc_application.h"

#include "foundation/error_hooks.h"
#include "foundation/logger.h"

namespace startup {

BrannocApplication::BrannocApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool BrannocApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    foundation::reportFrameworkError(std::current_exception(), foundation::currentStackTrace());
    return false;
  }
}

}  // namespace startup
