#pragma once

#include "program/program.h"

namespace app_chains {

// The store's effect chains before persistence, in their order: the
// connection chain (with the module firmware update, the arm valve over the
// backend and the printer's port for the GPS detection), the app chain (hot
// keys and the desktop window) and the printer chain (unique-log prints
// recorded through the backend).
void installChains(program::Program& program);

}  // namespace app_chains
