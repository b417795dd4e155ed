#pragma once

#include "program/program.h"

namespace app_settings {

// The printer settings mirrored to the backend ("settings bridge") and the
// machine's readings ("telemetry reporter"); both started, a failure to
// start is one warning line.
void installSettings(program::Program& program);

}  // namespace app_settings
