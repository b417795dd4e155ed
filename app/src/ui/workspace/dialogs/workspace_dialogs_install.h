#pragma once

#include "program/program.h"

namespace ui::workspace {

// The two app bar buttons of the product workspace, built where the
// dashboard places them.
struct WorkspaceToolButtons {
  program::WidgetFactory softwareUpdate;
  program::WidgetFactory databaseHandler;
};

// The setting-proposal banner in the shell, and the software update and
// database handler dialogs behind the buttons of WorkspaceToolButtons
// (provided to the program).
void installWorkspaceDialogs(program::Program& program);

}  // namespace ui::workspace
