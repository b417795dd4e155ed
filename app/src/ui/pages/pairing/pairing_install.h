#pragma once

#include "program/program.h"

namespace ui {

// The machine pairing page ("/pairing"), also the settings page's pairing
// tab ("pairing").
void installPairing(program::Program& program);

}  // namespace ui
