/*
 * Runs the two-way exchange between store and catalog. A store change starts a reconciliation
 * pass, which records differing values and then runs a tick to contact the backend; a published
 * catalog list goes the other way through applyFromCatalog. _known and the text comparisons keep
 * the two directions from echoing each other, and _held keeps style values back until the printer
 * is connected. Passes never overlap: requests made during one are merged into a rerun. Since the
 * bridge can be gone when a co_await resumes, coroutines take a lifetime token first and check it
 * before touching members again.
 */
#include "settings/settings_bridge.h"

#include <algorithm>

#include "foundation/async.h"
#include "foundation/error_hooks.h"
#include "foundation/waiter.h"
#include "settings/printer_settings_catalog.h"

namespace app_settings {

using quorvane_api::SettingProposal;
using quorvane_api::SettingWithValue;

// ---------------------------------------------------------------- watch

void AcceptedChangeWatch::record(Time now, const std::string& path, std::string proposalId, std::string value) {
  _accepted[path] = Accepted{std::move(proposalId), std::move(value), now};
}

// Any call uses up the path's acceptance, whatever the answer, so one acceptance is reported at
// most once. With the 60 s window, an acceptance seen at 100 s still counts at 160 s but no longer
// at 161 s.
std::optional<std::string> AcceptedChangeWatch::judge(Time now, const std::string& path, const std::string& value) {
  const auto it = _accepted.find(path);
  if (it == _accepted.end()) return std::nullopt;
  const Accepted accepted = std::move(it->second);
  _accepted.erase(it);
  if (now - accepted.seenAt > _window) return std::nullopt;
  if (value == accepted.value) return std::nullopt;
  return accepted.proposalId;
}

// ---------------------------------------------------------------- bridge

SettingsBridge::SettingsBridge(app_state::Store& store, SettingsBackend& backend, foundation::Clock& clock,
                               foundation::TimerFactory& timers, foundation::Logger& log, QObject* parent)
    : QObject(parent), _store(store), _backend(backend), _clock(clock), _timers(timers), _log(log) {}

// Turns the tokens held by suspended coroutines false, so they return without touching the
// destroyed members.
SettingsBridge::~SettingsBridge() { _lifetime.end(); }

// A failure is thrown on to the caller: it fails start(), while in a later pass pushToCatalog
// catches and logs it.
QCoro::Task<> SettingsBridge::declare() {
  co_await _backend.initializeForApplication();
  co_await _backend.declareCatalog(printerSettings());
}

QCoro::Task<> SettingsBridge::start() {
  const auto alive = _lifetime.token();
  co_await declare();
  if (!alive) co_return;
  co_await pushToCatalog();
  if (!alive) co_return;

  connect(&_store, &app_state::Store::stateChanged, this,
          [this] { foundation::startDetached(pushToCatalog(), "settings: reconciliation"); });
  connect(&_backend, &SettingsBackend::settingsChanged, this,
          [this](const std::vector<SettingWithValue>& settings) { applyFromCatalog(settings); });
  // The signal only brings later lists, so the current one is applied by hand. Values the first
  // pass recorded or found equal are in _known and are skipped.
  applyFromCatalog(_backend.currentSettings());
  // onAccepted starts _pushTimer, so nothing may suspend between this connection and the timer's
  // creation just below.
  connect(&_backend, &SettingsBackend::proposalAccepted, this, &SettingsBridge::onAccepted);

  _pushTimer = _timers.createTimer(this);
  _pushTimer->setSingleShot(true);
  connect(_pushTimer.get(), &foundation::Timer::timeout, this,
          [this] { foundation::startDetached(pushValues(), "settings: push"); });

  _startupTimer = _timers.createTimer(this);
  _startupTimer->setSingleShot(true);
  connect(_startupTimer.get(), &foundation::Timer::timeout, this, [this] {
    // The first tick runs at once and each failed one restarts the timer, so twelve ticks start at
    // about 0, 10, ... 110 s and the timeout near 120 s ends the series.
    if (_startupTicksRun >= kStartupTicks) {
      _log.d("settings: no session in the first two minutes - the ordinary poll takes over");
      return;
    }
    foundation::startDetached(startupTick(), "settings: start-up tick");
  });
  foundation::startDetached(startupTick(), "settings: start-up tick");

  _pollTimer = _timers.createTimer(this);
  connect(_pollTimer.get(), &foundation::Timer::timeout, this, [this] {
    // The bridge is passed as a parameter because a coroutine copies its parameters into its
    // frame, whereas a capture would vanish with the temporary lambda. The wrapper also drops
    // tick's result.
    foundation::startDetached([](SettingsBridge* self) -> QCoro::Task<> { co_await self->tick(); }(this),
                              "settings: tick");
  });
  _pollTimer->start(kPollInterval);
}

QCoro::Task<> SettingsBridge::startupTick() {
  const auto alive = _lifetime.token();
  const bool fetched = co_await tick();
  // One successful fetch ends the start-up series. The _stopping check keeps a tick that was under
  // way during shutDown from starting the timer again.
  if (!alive || fetched || _stopping) co_return;
  ++_startupTicksRun;
  _startupTimer->start(kStartupTickInterval);
}

QCoro::Task<> SettingsBridge::shutDown() {
  // Set before anything else, so that store changes during the wait below cannot start a pass or
  // ask for a rerun.
  _stopping = true;
  for (auto* timer : {_pushTimer.get(), _startupTimer.get(), _pollTimer.get()}) {
    if (timer) timer->stop();
  }
  _rerunRequested = false;
  if (_reconciling) {
    foundation::Waiter passEnded(_lifetime);
    connect(this, &SettingsBridge::reconciled, passEnded.context(), [&passEnded] { passEnded.finish(); });
    // A pass is local work, yet the program's end does not wait on it
    // without bound.
    const auto bound = _timers.createTimer(passEnded.context());
    bound->setSingleShot(true);
    connect(bound.get(), &foundation::Timer::timeout, passEnded.context(), [&passEnded] { passEnded.finish(); });
    bound->start(kShutDownWait);
    co_await passEnded;
  }
  // Has to come after the wait: a pass whose token has ended returns without emitting reconciled,
  // and the wait would then run to its full bound.
  _lifetime.end();
}

QCoro::Task<> SettingsBridge::pushToCatalog() {
  if (_stopping) co_return;
  if (_reconciling) {
    // A flag rather than a counter: three store changes during one pass lead to a single further
    // pass, which reads the newest state anyway.
    _rerunRequested = true;
    co_return;
  }
  const auto alive = _lifetime.token();
  _reconciling = true;
  try {
    co_await reconcile();
    while (alive && _rerunRequested) {
      _rerunRequested = false;
      co_await reconcile();
    }
  } catch (...) {
    if (alive) _log.w("settings: reconciliation failed: " + foundation::errorText(std::current_exception()));
  }
  if (!alive) co_return;
  // Cleared before the signal, so a listener that changes the store can start a new pass.
  _reconciling = false;
  emit reconciled();
}

QCoro::Task<> SettingsBridge::reconcile() {
  const auto alive = _lifetime.token();
  if (!_held.empty() && _store.state()->printer->connected) {
    // Emptied before the writes, so that the store changes they cause no longer find these paths
    // held. Each path has a binding, because applyFromCatalog holds only values it found one for.
    // The pass stops here, and recording is left to the pass those changes ask for.
    const auto held = std::exchange(_held, {});
    for (const auto& [path, value] : held) bindingFor(path)->write(_store, value);
    co_return;
  }

  auto reloading = _backend.reloadIfUserChanged();
  const bool userChanged = co_await std::move(reloading);
  if (userChanged) {
    if (!alive) co_return;
    co_await declare();
  }
  if (!alive || !_backend.currentUserId()) co_return;
  if (_backend.currentSettings().empty()) {
    _log.w("settings: the local catalog is empty - nothing can be recorded until it is declared again");
    co_return;
  }

  bool changed = false;
  for (const auto& binding : printerSettingBindings()) {
    // A value waiting for the printer is newer than the state's: the
    // state's would overwrite it (and undo the change that brought it).
    if (isHeld(binding.path)) continue;
    const std::string text = binding.read(*_store.state());
    // Fetched anew for each binding, because the awaits further down let the list change between
    // two rounds.
    const auto& settings = _backend.currentSettings();
    const auto it = std::find_if(settings.begin(), settings.end(),
                                 [&](const SettingWithValue& s) { return s.metadata.path == binding.path; });
    if (it == settings.end()) {
      _log.w("settings: " + binding.path + " is not in the catalog - the path may have been renamed");
      continue;
    }
    if (it->value == text) {
      _known[binding.path] = text;
      continue;
    }
    // Copied before the awaits, since the list that the iterator points into may be replaced
    // meanwhile and the warning below still needs the bounds.
    const std::string min = it->metadata.minValue;
    const std::string max = it->metadata.maxValue;
    co_await noteIfReverted(binding.path, text);
    if (!alive) co_return;
    auto updating = _backend.updateSettingByPath(binding.path, text);
    const bool updated = co_await std::move(updating);
    if (updated) {
      if (!alive) co_return;
      _known[binding.path] = text;
      changed = true;
    } else {
      _log.w("settings: " + binding.path + " = " + text + " was refused - it is outside the declared " + min + "-" +
             max);
    }
    if (!alive) co_return;
  }
  // One tick after the loop sends everything the pass recorded, instead of one per value.
  if (changed) co_await tick();
}

void SettingsBridge::applyFromCatalog(const std::vector<SettingWithValue>& settings) {
  for (const auto& setting : settings) {
    const auto* binding = bindingFor(setting.metadata.path);
    // Paths without a binding are not ours to apply, and an empty value means none has been set
    // yet.
    if (!binding || setting.value.empty()) continue;
    const auto known = _known.find(binding->path);
    // Say the state has just changed two settings, and recording the first publishes a list with
    // the second still at its old "1". _known also says "1", so the state's new value survives
    // until the loop reaches it.
    if (known != _known.end() && known->second == setting.value) continue;
    // Noted before the checks below, so a value that cannot be applied is warned about once and
    // not with each list that repeats it.
    _known[binding->path] = setting.value;
    if (binding->read(*_store.state()) == setting.value) continue;
    if (!isApplicable(*definitionFor(binding->path), setting.value)) {
      _log.w("settings: " + binding->path + " = " + setting.value +
             " cannot be applied - it is not a value of the setting; the current value stays");
      continue;
    }
    if (binding->style && !_store.state()->printer->connected) {
      hold(binding->path, setting.value);
    } else {
      binding->write(_store, setting.value);
    }
  }
}

void SettingsBridge::hold(const std::string& path, const std::string& value) {
  const auto it = std::find_if(_held.begin(), _held.end(), [&](const auto& entry) { return entry.first == path; });
  if (it != _held.end()) {
    // A newer value replaces the waiting one in its place: holding bold "3", font "2", then bold
    // "5" leaves bold "5" before font "2".
    it->second = value;
  } else {
    _held.emplace_back(path, value);
  }
}

bool SettingsBridge::isHeld(const std::string& path) const {
  return std::any_of(_held.begin(), _held.end(), [&](const auto& entry) { return entry.first == path; });
}

void SettingsBridge::onAccepted(const SettingProposal& proposal) {
  _pushTimer->start(kPushDelay);
  const std::string& path = proposal.setting.metadata.path;
  // The monotonic clock keeps a change of the system time from stretching or cutting the revert
  // window.
  if (bindingFor(path)) _watch.record(_clock.monotonic(), path, proposal.id, proposal.proposedValue);
}

QCoro::Task<> SettingsBridge::noteIfReverted(const std::string& path, const std::string& text) {
  // The acceptance is already forgotten when the report goes out, so a failed report is logged and
  // not repeated.
  const auto proposalId = _watch.judge(_clock.monotonic(), path, text);
  if (!proposalId) co_return;
  const auto alive = _lifetime.token();
  try {
    co_await _backend.reportReverted(*proposalId);
  } catch (...) {
    if (alive) _log.d("settings: could not report a reverted change: " + foundation::errorText(std::current_exception()));
  }
}

// The result says whether proposals were fetched, which decides if the start-up ticks go on. A
// failed renewal does not end the tick, since the checks after it decide whether the backend can
// be used. Values are pushed even when the fetch failed.
QCoro::Task<bool> SettingsBridge::tick() {
  const auto alive = _lifetime.token();
  try {
    co_await _backend.renewSessionIfNeeded();
  } catch (...) {
    if (!alive) co_return false;
    _log.d("settings: could not renew the session: " + foundation::errorText(std::current_exception()));
  }
  if (!alive || !_backend.currentUserId()) co_return false;
  if (_backend.isRunningOnStoredIdentity()) {
    _log.w("settings: the machine is signed out - values stay in the outbox until it is paired again");
    co_return false;
  }
  const bool fetched = co_await syncProposals();
  if (!alive) co_return fetched;
  co_await pushValues();
  co_return fetched;
}

QCoro::Task<> SettingsBridge::pushValues() {
  const auto alive = _lifetime.token();
  try {
    const int sent = co_await _backend.pushUnsyncedSettings();
    if (alive && sent > 0) _log.d("settings: pushed " + std::to_string(sent) + " values");
  } catch (...) {
    if (alive) _log.d("settings: could not push values: " + foundation::errorText(std::current_exception()));
  }
}

QCoro::Task<bool> SettingsBridge::syncProposals() {
  const auto alive = _lifetime.token();
  try {
    const int waiting = co_await _backend.syncProposals();
    if (alive && waiting > 0) _log.d("settings: " + std::to_string(waiting) + " proposal(s) waiting");
    // True also when no proposal is waiting: what counts is that the backend answered.
    co_return true;
  } catch (...) {
    if (alive) _log.d("settings: could not fetch proposals: " + foundation::errorText(std::current_exception()));
    co_return false;
  }
}

}  // namespace app_settings
