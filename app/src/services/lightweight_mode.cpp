#include "services/lightweight_mode.h"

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
  prefs.setString(kKey, on ? "true" : "false");
  notifier().setValue(on);
}

void LightweightMode::restore(foundation::Preferences& prefs) {
  notifier().setValue(prefs.getString(kKey) == "true");
}

}  // namespace services
