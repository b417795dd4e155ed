#pragma once

#include "program/program.h"

namespace ui {

// The printer pages: connection, dashboard, text format, the two
// collections, ink, support and settings.
void installPrinterPages(program::Program& program);

}  // namespace ui
