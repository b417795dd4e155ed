#pragma once

#include "program/program.h"

namespace ui::workspace {

// The object map card in the workspace page's map place (WorkspaceSlots):
// each card reads through the backend client, follows the forwarding
// service and the device position, and keeps its switches in the
// preferences.
void installObjectMapCard(program::Program& program);

}  // namespace ui::workspace
