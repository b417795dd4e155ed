#pragma once

#include "program/program.h"

namespace app_state {

// The application store: "package information" read, then "store" built
// (saved or initial state, the program's effect chains, persistence) with
// the system information dispatched. The store is the program's from then
// on.
void installStore(program::Program& program);

}  // namespace app_state
