#pragma once

#include "program/program.h"

namespace services {

// The GPS component over the program's preference store, its positions into
// the device position, the printer's port kept away from its detection and
// its texts in the chosen language ("gps").
void installGps(program::Program& program);

}  // namespace services
