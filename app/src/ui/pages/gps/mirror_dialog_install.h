#pragma once

#include "program/program.h"

namespace ui {

// The mirror set-up dialog, opened from the GPS page's mirror panel: provides
// the launcher the page looks for, running the set-up program beside this one
// through the machine's elevation.
void installGpsMirrorSetup(program::Program& program);

}  // namespace ui
