/*
 * Watches the app state and sends the backend a record of the machine's readings, plus events for
 * pressure spells and pairing changes. A state change first feeds the pressure spell and then
 * offers a report; a timer tick checks the pairing and then offers one too. An offered report
 * passes through the rule, which compares fresh readings with the last sent and last failed ones.
 * Sink calls are coroutines, so flags keep reports and event writes to one at a time, and a
 * lifetime token is checked before members are touched after a wait.
 */
#include "settings/machine_telemetry_reporter.h"

#include <charconv>
#include <cmath>

#include "foundation/async.h"
#include "foundation/error_hooks.h"
#include "gps/gps.h"

namespace app_settings {
namespace {

using remote_db::Json;

// Two decimals, as a number (2.622 -> 2.62).
double roundedToHundredths(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  double result = value;
  std::from_chars(text, written.ptr, result);
  return result;
}

}  // namespace

// ---------------------------------------------------------------- rule

std::optional<double> TelemetryReportRule::threshold(const std::string& key) {
  static const std::map<std::string, double, std::less<>> thresholds = {
      {"ink_pressure_percent", 2}, {"ink_pressure_bar", 0.05}, {"latitude", 0.0002}, {"longitude", 0.0002}};
  const auto it = thresholds.find(key);
  if (it == thresholds.end()) return std::nullopt;
  return it->second;
}

bool TelemetryReportRule::moved(const Json& last, const Json& readings) {
  const auto keyMoved = [](const std::string& key, const Json* a, const Json* b) {
    if (a && b && a->is_number() && b->is_number()) {
      // Readings are decimal texts at heart: 1.90 - 1.85 must count as 0.05.
      if (const auto limit = threshold(key)) {
        return std::abs(b->get<double>() - a->get<double>()) >= *limit * (1 - 1e-9);
      }
    }
    if (!a || !b) return true;
    return *a != *b;
  };
  for (const auto& [key, value] : last.items()) {
    const auto it = readings.find(key);
    if (keyMoved(key, &value, it == readings.end() ? nullptr : &*it)) return true;
  }
  for (const auto& [key, value] : readings.items()) {
    if (!last.contains(key)) return true;
  }
  return false;
}

bool TelemetryReportRule::shouldSend(const Json& readings, Time now) const {
  // Tested before the first-time case: with nothing sent yet, a failed first attempt would
  // otherwise be repeated at every state change.
  if (_lastFailed && now - _lastFailedAt < kHeartbeat && !moved(*_lastFailed, readings)) return false;
  if (!_lastSent) return true;
  const auto since = now - _lastSentAt;
  if (since >= kHeartbeat) return true;
  // After a send at 0 s, a reading that moved at 3 s is held back and can go out from 5 s on;
  // unmoved readings wait until 300 s.
  if (since < kMinimumInterval) return false;
  return moved(*_lastSent, readings);
}

void TelemetryReportRule::markSent(Json readings, Time now) {
  _lastSent = std::move(readings);
  _lastSentAt = now;
  _lastFailed.reset();
}

void TelemetryReportRule::markFailed(Json readings, Time now) {
  _lastFailed = std::move(readings);
  _lastFailedAt = now;
}

// ---------------------------------------------------------------- readings

std::function<std::optional<std::string>()> gpsPortOf(gps::Gps& gps) {
  // The returned function keeps a reference to gps, which must outlive it, and looks the port up
  // anew on each call.
  return [&gps]() -> std::optional<std::string> {
    const auto& connection = gps.serialPortConnectionCubit().current();
    if (connection.is(gps::SerialPortConnectionState::Kind::connected) && !connection.portName.empty()) {
      return connection.portName;
    }
    return gps.portConfigRepository().portName();
  };
}

Json telemetryReadings(const app_state::AppState& state, const std::optional<shared_kernel::Position>& position,
                       const std::optional<std::string>& gpsPort) {
  const auto& printer = *state.printer;
  const auto& connection = *state.connectionState;
  // An unknown value leaves its key out instead of being null. The rule counts a key that comes or
  // goes as a move, so losing the module makes the readings differ.
  Json readings = Json::object();
  if (printer.connected) {
    const InkPressureReading ink(printer.inkPressure);
    if (ink.isPlausible()) {
      // Whole percents meet a threshold of 2: 81 to 82 is no move by this key, 81 to 83 is.
      readings["ink_pressure_percent"] = static_cast<std::int64_t>(std::round(ink.percent()));
      readings["ink_pressure_bar"] = roundedToHundredths(ink.bar());
    }
    readings["power_plane_active"] = printer.powerPlaneActive;
  }
  readings["font"] = printer.style->textFormat->font;
  if (!printer.marking->contractor.empty()) readings["marking_contractor"] = printer.marking->contractor;
  if (!printer.marking->id.empty()) readings["marking_id"] = printer.marking->id;
  readings["head_home"] = printer.headHome != 0;
  readings["radiator_active"] = printer.radiatorActive;
  if (connection.userSelectedPort && !connection.userSelectedPort->empty()) {
    readings["printer_port"] = *connection.userSelectedPort;
  } else if (const auto& saved = state.persistenceState->lastConnectedPort; saved && !saved->empty()) {
    readings["printer_port"] = *saved;
  }
  if (gpsPort) readings["gps_port"] = *gpsPort;
  if (position) {
    readings["latitude"] = position->latitude;
    readings["longitude"] = position->longitude;
  }
  if (connection.xbee) {
    readings["xbee_dl"] = connection.xbee->label();
    if (connection.xbee->my) readings["xbee_my"] = *connection.xbee->my;
  }
  if (connection.moduleFirmware && connection.moduleFirmware->version) {
    readings["module_firmware_version"] = *connection.moduleFirmware->version;
  }
  if (connection.moduleDiagnostics) readings.update(connection.moduleDiagnostics->toReadings());
  if (connection.moduleArmValve) readings.update(connection.moduleArmValve->toReadings());
  if (!state.systemState->version.empty()) {
    readings["app_version"] = state.systemState->version + "+" + state.systemState->buildNumber;
  }
  return readings;
}

// ---------------------------------------------------------------- reporter

MachineTelemetryReporter::MachineTelemetryReporter(app_state::Store& store, TelemetrySink& sink,
                                                   TelemetrySources sources, foundation::Preferences& preferences,
                                                   foundation::Clock& clock, foundation::TimerFactory& timers,
                                                   foundation::Logger& log, QObject* parent)
    : QObject(parent),
      _store(store),
      _sink(sink),
      _sources(std::move(sources)),
      _preferences(preferences),
      _clock(clock),
      _timers(timers),
      _log(log) {}

// Tells the tokens held by waiting coroutines that the object is gone, so that they stop before
// using its members.
MachineTelemetryReporter::~MachineTelemetryReporter() { _lifetime.end(); }

Json MachineTelemetryReporter::readings() const {
  return telemetryReadings(*_store.state(), _sources.position ? _sources.position() : std::nullopt,
                           _sources.gpsPort ? _sources.gpsPort() : std::nullopt);
}

QCoro::Task<> MachineTelemetryReporter::start() {
  connect(&_store, &app_state::Store::stateChanged, this, [this] {
    onReading();
    foundation::startDetached(reportReadings(), "telemetry: report");
  });
  _tickTimer = _timers.createTimer(this);
  connect(_tickTimer.get(), &foundation::Timer::timeout, this, [this] {
    // The lambda captures nothing and takes self as a parameter: parameters live in the coroutine
    // frame, while captures would die with the temporary closure as the coroutine still waits.
    foundation::startDetached(
        [](MachineTelemetryReporter* self) -> QCoro::Task<> {
          const auto alive = self->_lifetime.token();
          co_await self->noticePairingChange();
          if (alive) co_await self->reportReadings();
        }(this),
        "telemetry: tick");
  });
  _tickTimer->start(kTickInterval);

  const auto alive = _lifetime.token();
  co_await noticePairingChange();
  if (alive) co_await reportReadings();
}

QCoro::Task<> MachineTelemetryReporter::reportReadings(bool force) {
  // A call during a running report is dropped, not queued; the next state change or tick compares
  // the readings afresh. No wait lies between this test and setting the flag, so two reports
  // cannot overlap.
  if (_sending) co_return;
  Json current = readings();
  const auto now = _clock.monotonic();
  if (!force && !_rule.shouldSend(current, now)) co_return;
  const auto alive = _lifetime.token();
  _sending = true;
  try {
    co_await _sink.reportReadings(current);
    // Marked with the readings and time taken before the wait, so changes made meanwhile still
    // count against what was sent.
    if (alive) _rule.markSent(std::move(current), now);
  } catch (...) {
    if (alive) {
      _rule.markFailed(std::move(current), now);
      _log.d("telemetry: could not report readings: " + foundation::errorText(std::current_exception()));
    }
  }
  if (alive) _sending = false;
}

void MachineTelemetryReporter::onReading() {
  const auto& printer = *_store.state()->printer;
  // The saved power plane and pressure are the module's last word, not the
  // present: without a module there is no excursion.
  const bool powered = printer.connected && printer.powerPlaneActive;
  switch (_excursion.observe(_clock.monotonic(), _clock.nowLocal(), powered, InkPressureReading(printer.inkPressure))) {
    case InkPressureAction::revise:
      // The id is set together with markWritten, so a revision finds the id of its own spell; the
      // none case drops it once the peak is gone, before another spell can open.
      if (_eventId) foundation::startDetached(revise(*_eventId, _excursion.peakTime(), *_excursion.peak()), "ink pressure");
      break;
    case InkPressureAction::write:
      // The spell can ask for a write at reading after reading until it is marked written, so
      // without this flag it would get several events while the first is on its way.
      if (!_writing) {
        _writing = true;
        foundation::startDetached(write(_excursion.peakTime(), *_excursion.peak(), _excursion.generation()),
                                  "telemetry: ink pressure event");
      }
      break;
    case InkPressureAction::none:
      if (!_excursion.peak()) _eventId.reset();
      break;
  }
}

QCoro::Task<> MachineTelemetryReporter::write(shared_kernel::DateTime peakTime, double peakPercent,
                                              std::uint64_t generation) {
  const auto alive = _lifetime.token();
  try {
    std::string id = co_await _sink.recordEvent(peakTime, "ink_pressure_high", peakPercent);
    if (!alive) co_return;
    _writing = false;
    // The spell may have ended while the event was on its way; its id
    // then belongs to no spell that can still be revised.
    if (_excursion.generation() == generation && _excursion.peak()) {
      _eventId = std::move(id);
      _excursion.markWritten();
    }
    // Forced past the rule, so the status record follows the event even inside the 5 s gap, unless
    // a report is already under way.
    co_await reportReadings(true);
  } catch (...) {
    if (!alive) co_return;
    // The spell stays unmarked, so a later state change that still finds it asks for the write
    // again.
    _writing = false;
    _log.d("telemetry: could not record the event: " + foundation::errorText(std::current_exception()));
  }
}

// The id is taken by value because _eventId may be reset during the wait. A failed revision is
// only logged; the next higher peak sends a new one.
QCoro::Task<> MachineTelemetryReporter::revise(std::string id, shared_kernel::DateTime peakTime, double peakPercent) {
  const auto alive = _lifetime.token();
  try {
    co_await _sink.reviseEvent(std::move(id), peakTime, peakPercent);
  } catch (...) {
    if (alive) _log.d("ink pressure: " + foundation::errorText(std::current_exception()));
  }
}

QCoro::Task<> MachineTelemetryReporter::noticePairingChange() {
  const auto xbee = _store.state()->connectionState->xbee;
  if (!xbee) co_return;
  const auto alive = _lifetime.token();
  try {
    const std::string current = xbee->label();
    const auto previous = _preferences.getString(kLastXbeeDlKey);
    if (previous == current) co_return;
    // With no label stored yet there is nothing to compare against, so the first one is kept
    // without an event.
    if (previous) {
      co_await _sink.recordEvent(_clock.nowLocal(), "xbee_pairing_changed", std::nullopt);
      if (!alive) co_return;
    }
    // Stored only after the event went through: if recording fails, the old label stays and the
    // next tick tries again. With A stored and B seen, the event is recorded, B is kept, and the
    // next check returns early.
    _preferences.setString(kLastXbeeDlKey, current);
  } catch (...) {
    if (alive) _log.d("telemetry: could not check the pairing: " + foundation::errorText(std::current_exception()));
  }
}

}  // namespace app_settings
