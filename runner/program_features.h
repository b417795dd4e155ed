#pragma once

#include "program/program.h"
#include "services/backend/backend_connection.h"
#include "services/process/process_wide.h"
#include "startup/main_window.h"

namespace runner {

// Installs every feature of the program, in the order of their start-up
// steps. A new feature adds its one line here.
void installFeatures(program::Program& program, services::BackendConnection::Setup backend = {});

// Makes the objects the whole program reaches through an accessor (the
// error reporter, the carried files' folder, the preference cache, the
// language and its texts, the lightweight mode: services::ProcessWide; then
// the user interface's: ui::ProcessWideUi) as the program's first parts, so
// they go last, and provides them. Call before anything else is made, the
// main window included. The preference cache reads and writes `store`.
services::ProcessWide& provideProcessWide(program::Program& program,
                                          foundation::Preferences& store = foundation::Preferences::system());

// Gives the program what the features build on: the main window, the
// platform services (registered into the program's registry), the window
// service and the preference store (the cache of provideProcessWide).
void provideBasics(program::Program& program, startup::MainWindow& window);

}  // namespace runner
