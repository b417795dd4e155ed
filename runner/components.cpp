#include "components.h"

#include <exception>
#include <memory>
#include <string>

#include "gps/gps.h"
#include "gps/port_preferences.h"
#include "services/preference_cache.h"
#include "state/store.h"

namespace runner {
namespace {

// The GPS port settings in the program's preference store; numbers are
// kept as their decimal text.
class GpsPortPreferences final : public gps::PortPreferences {
 public:
  explicit GpsPortPreferences(foundation::Preferences& store) : _store(store) {}

  std::optional<std::string> getString(const std::string& key) override { return _store.getString(key); }
  std::optional<int> getInt(const std::string& key) override {
    const auto text = _store.getString(key);
    if (!text) return std::nullopt;
    try {
      std::size_t used = 0;
      const int value = std::stoi(*text, &used);
      if (used == text->size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
  void setString(const std::string& key, const std::string& value) override { _store.setString(key, value); }
  void setInt(const std::string& key, int value) override { _store.setString(key, std::to_string(value)); }
  void remove(const std::string& key) override { _store.remove(key); }

 private:
  foundation::Preferences& _store;
};

}  // namespace

void plugEnvironment(startup::StartupEnvironment& /*env*/) {
  // Each component fills its own part here as it lands:
  //   env.storeBuildNumber         the machine events' build
  //   env.makeChains               the connection, app and printer chains
}

void plugParts(startup::StartupEnvironment& env, startup::StartupParts& parts) {
  // The GPS component, kept by the main window; it leaves the printer's
  // remembered port alone.
  QObject* owner = env.window;
  parts.createGps = [owner] {
    static GpsPortPreferences preferences(services::PreferenceCache::instance());
    auto* component = new gps::Gps([] { return startup::portsInUse(app_state::Store::instance()); },
                                   gps::Gps::Collaborators{.preferences = preferences}, owner);
    Q_UNUSED(component);
    // The device position follows component->currentPositionCubit() once it exists.
  };
  // Each other component fills its own part here as it lands:
  //   parts.createBackend          the backend accessor's first use
  //   parts.restoreSession         startup::restoreSessionThen<User>(restore, publish, drain, sync)
  //   parts.attachErrorReporter    app_version::ErrorReporter::instance()->attach(client)
  //   parts.startForwarding        the forwarding service
  //   parts.startSettingsBridge    the settings bridge's start
  //   parts.startTelemetryReporter the telemetry reporter's start (with the GPS component)
  //   parts.startUi                the router and shell (first page "/connection")
  //   parts.startPerformanceLog    the performance log
}

}  // namespace runner
