#pragma once

#include "program/program.h"
#include "services/backend_connection.h"
#include "startup/main_window.h"

namespace runner {

// Installs every feature of the program, in the order of their start-up
// steps. A new feature adds its one line here.
void installFeatures(program::Program& program, services::BackendConnection::Setup backend = {});

// Gives the program what the features build on: the main window, the
// platform services (registered into the program's registry), the window
// service and the preference store.
void provideBasics(program::Program& program, startup::MainWindow& window);

}  // namespace runner
