#pragma once

#include "program/program.h"

namespace ui {

// The machine pairing page ("/pairing").
void installPairing(program::Program& program);

}  // namespace ui
