#pragma once

namespace ui::workspace {

// Registers the printer's font (family "quarnel", carried under
// ":/assets/fonts/quarnel") with the font database, once; false when it
// could not be loaded (the rows then fall back to the default family).
bool registerPrinterFont();

}  // namespace ui::workspace
