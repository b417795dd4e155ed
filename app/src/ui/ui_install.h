#pragma once

#include "program/program.h"

namespace ui {

// The user interface ("ui"): the router with every page the features
// registered, the home shell with their drawer entries and strips, the
// navigation listeners, and the app root in the main window.
void installUi(program::Program& program);

}  // namespace ui
