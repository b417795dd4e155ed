/*
 * Holds an on/off flag in the installed notifier and mirrors it to the preference store. Both
 * `set` and `restore` end in `setValue`, so a notifier must be installed before either is called.
 */
#include "services/preferences/lightweight_mode.h"

#include <utility>

#include "foundation/logger.h"
#include "services/process/accessor_install.h"

namespace services {
namespace {

LightweightMode* installedMode = nullptr;

}  // namespace

LightweightMode* installLightweightMode(LightweightMode* mode) { return std::exchange(installedMode, mode); }

LightweightMode& LightweightMode::notifier() {
  if (!installedMode) qFatal("LightweightMode: none installed by the program");
  return *installedMode;
}

void LightweightMode::setValue(bool on) {
  // Setting the same value again stays silent, so listeners need no check of their own.
  if (_on == on) return;
  _on = on;
  emit changed(on);
}

void LightweightMode::set(bool on, foundation::Preferences& prefs) {
  // The choice holds for this run even when it cannot be saved.
  try {
    prefs.setString(kKey, on ? "true" : "false");
  } catch (const foundation::PreferencesError& e) {
    foundation::logger().w("lightweight mode: the choice could not be saved", e.what());
  }
  notifier().setValue(on);
}

void LightweightMode::restore(foundation::Preferences& prefs) {
  // Only the exact text "true" switches it on; "True" or "1" gives false.
  notifier().setValue(prefs.getString(kKey) == "true");
}

}  // namespace services
