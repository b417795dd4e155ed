#pragma once

#include "program/program.h"

namespace ui {

// The HPR page at "/hpr": its grid cells hold the workspace's object map
// cards (the map-card place of WorkspaceSlots), its map takes the program's
// tile services and sets the device position from "Set as current
// location".
void installHprPage(program::Program& program);

}  // namespace ui
