/*
 * Starts the version strings from their built-in texts.
 */
#include "ui/process_wide_ui.h"

namespace ui {

ProcessWideUi::ProcessWideUi() : _appVersionStrings(shell::AppVersionStrings::builtIn()) {}

}  // namespace ui
