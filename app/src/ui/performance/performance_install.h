#pragma once

#include "program/program.h"

namespace ui {

// The performance log over the main window ("performance log").
void installPerformanceLog(program::Program& program);

}  // namespace ui
