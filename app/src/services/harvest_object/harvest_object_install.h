#pragma once

#include "program/program.h"

namespace services {

// The harvest-object services over the backend client, made once the
// client is ("harvest object"): the active harvest-object session, the
// marking work (with the program's preferences) and the harvest mirror.
void installHarvestObject(program::Program& program);

}  // namespace services
