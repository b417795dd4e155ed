#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "remote_db/remote_database.h"
#include "settings/ink_pressure.h"
#include "settings/telemetry_sink.h"
#include "shared_kernel/geo.h"
#include "state/store.h"

namespace gps {
class Gps;
}

namespace app_settings {

// When the machine's readings are worth sending: always the first time and
// after the heartbeat, never sooner than the minimum gap after the last
// send, and in between when a reading moved (numbers with a threshold by
// at least it, everything else by any change, a key coming or going).
// Attempts that fail are held to the same pace: after a failed attempt the
// next one waits until the readings moved against the failed ones or the
// heartbeat has passed since it, so a machine that cannot report (signed
// out, offline) tries once per heartbeat while nothing changes. What counts
// as moved for a send is still measured against the last successful one.
class TelemetryReportRule {
 public:
  using Time = std::chrono::steady_clock::duration;
  static constexpr std::chrono::seconds kHeartbeat{300};
  static constexpr std::chrono::seconds kMinimumInterval{5};

  bool shouldSend(const remote_db::Json& readings, Time now) const;
  void markSent(remote_db::Json readings, Time now);
  void markFailed(remote_db::Json readings, Time now);

  // The smallest change of a numeric reading that counts; none for keys
  // where any change counts.
  static std::optional<double> threshold(const std::string& key);
  static bool moved(const remote_db::Json& last, const remote_db::Json& readings);

 private:
  std::optional<remote_db::Json> _lastSent;
  Time _lastSentAt{};
  // The last attempt, when it failed after the last successful send.
  std::optional<remote_db::Json> _lastFailed;
  Time _lastFailedAt{};
};

// Where the readings that the state does not hold come from.
struct TelemetrySources {
  // The machine's current position (the process-wide device position), or
  // none when unknown.
  std::function<std::optional<shared_kernel::Position>()> position;
  // The GPS receiver's port: the connected one, else the saved one, else none.
  std::function<std::optional<std::string>()> gpsPort;
};

// The GPS port as the readings report it, from the GPS service.
std::function<std::optional<std::string>()> gpsPortOf(gps::Gps& gps);

// The machine's readings from the state, keys in their reporting order.
// With no module connected, nothing is said of the power plane or the ink
// pressure: the state's values are the last ones the module gave.
remote_db::Json telemetryReadings(const app_state::AppState& state,
                                  const std::optional<shared_kernel::Position>& position,
                                  const std::optional<std::string>& gpsPort);

// Keeps the backend's status record of this machine current and records
// the ink-pressure excursions ("ink_pressure_high", revised at each higher
// peak) and a change of the radio modem's destination
// ("xbee_pairing_changed", the last one kept in the preferences).
class MachineTelemetryReporter : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kTickInterval{300};
  static constexpr const char* kLastXbeeDlKey = "machine-telemetry-last-xbee-dl";

  MachineTelemetryReporter(app_state::Store& store, TelemetrySink& sink, TelemetrySources sources,
                           foundation::Preferences& preferences = foundation::Preferences::system(),
                           foundation::Clock& clock = foundation::Clock::system(),
                           foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                           foundation::Logger& log = foundation::logger(), QObject* parent = nullptr);
  ~MachineTelemetryReporter() override;

  // Subscribes to the store, starts the 300 s tick, and checks the pairing
  // and reports once; completes after that first report attempt.
  QCoro::Task<> start();

 private:
  QCoro::Task<> reportReadings(bool force = false);
  void onReading();
  QCoro::Task<> write(shared_kernel::DateTime peakTime, double peakPercent, std::uint64_t generation);
  QCoro::Task<> revise(std::string id, shared_kernel::DateTime peakTime, double peakPercent);
  QCoro::Task<> noticePairingChange();
  remote_db::Json readings() const;

  app_state::Store& _store;
  TelemetrySink& _sink;
  TelemetrySources _sources;
  foundation::Preferences& _preferences;
  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  foundation::Logger& _log;

  TelemetryReportRule _rule;
  InkPressureExcursion _excursion;
  bool _sending = false;
  bool _writing = false;
  std::optional<std::string> _eventId;
  std::unique_ptr<foundation::Timer> _tickTimer;
  foundation::Lifetime _lifetime;
};

}  // namespace app_settings
