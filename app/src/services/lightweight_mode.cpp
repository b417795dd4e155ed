#include "services/lightweight_mode.h"

#include "foundation/logger.h"

namespace services {

LightweightMode& LightweightMode::notifier() {
  static LightweightMode* mode = new LightweightMode;  // lives for the process
  return *mode;
}

void LightweightMode::setValue(bool on) {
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
  notifier().setValue(prefs.getString(kKey) == "true");
}

}  // namespace services
