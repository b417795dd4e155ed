#pragma once

#include "program/program.h"

namespace ui::workspace {

// The workspace page at "/quorvane" (in place of the router's placeholder),
// the printer font registered with the page's first build, and the page's slots
// (WorkspaceSlots) for the features that fill them.
void installWorkspace(program::Program& program);

}  // namespace ui::workspace
