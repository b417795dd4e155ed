#pragma once

#include "program/program.h"

namespace services {

// The forwarding service's step; nothing to start in this build.
void installForwarding(program::Program& program);

}  // namespace services
