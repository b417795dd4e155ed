#pragma once

#include "program/program.h"

namespace services {

// The saved language and lightweight-mode choices ("language", "lightweight
// mode").
void installPreferences(program::Program& program);

}  // namespace services
