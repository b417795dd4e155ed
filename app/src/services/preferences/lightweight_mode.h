#pragma once

#include <QObject>

#include "foundation/preferences.h"
#include "services/preferences/preference_cache.h"

namespace services {

// Lightweight mode, for computers without a graphics card: no press
// feedback, no page transitions, no shadows, the map follows the machine in
// jumps. Kept under the preference "lightweightMode"; false until restored.
class LightweightMode : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kKey = "lightweightMode";

  // The root's notifier (services::ProcessWide): `changed` on a real change only.
  static LightweightMode& notifier();
  static bool on() { return notifier()._on; }
  // 0 in lightweight mode (no shadows), else 2.
  static int elevation() { return on() ? 0 : 2; }

  // Stores the choice, then sets the notifier.
  static void set(bool on, foundation::Preferences& prefs);
  // Sets the notifier from the store; absent or unreadable: false.
  static void restore(foundation::Preferences& prefs);

 signals:
  void changed(bool on);

 private:
  void setValue(bool on);
  bool _on = false;
};

}  // namespace services
