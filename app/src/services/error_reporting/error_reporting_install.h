#pragma once

#include "program/program.h"

namespace services {

// The error reporter: installed in front of the error hooks before the
// backend client exists ("error reporter"), attached to the backend once
// the session restore has started ("error reporter attach").
void installErrorReporting(program::Program& program);

}  // namespace services
