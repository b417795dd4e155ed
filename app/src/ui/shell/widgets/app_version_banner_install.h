#pragma once

#include "program/program.h"

namespace ui::shell {

// The app version banner in the shell, over the backend client.
void installAppVersionBanner(program::Program& program);

}  // namespace ui::shell
