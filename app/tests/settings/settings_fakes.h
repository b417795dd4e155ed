/*
 * Lets tests run settings and telemetry code in memory, with no database or network. The settings
 * fake works on one list: declareCatalog fills it, updateSettingByPath and setValue change values
 * in it, and settingsChanged then hands the whole list to listeners. The fail flags throw inside
 * the coroutines, so a caller meets the error where it awaits the task, not where it makes the
 * call. StoreTest adds a real store on a manual clock and runs the event loop after each action or
 * time step, so that a test can check results on its next line.
 */
#pragma once

// Small stand-ins for the backend side of the settings bridge and the
// telemetry reporter: they answer at once (or when a gate opens), keep what
// they were asked, and can be made to fail.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QObject>
#include <qcoro/qcorosignal.h>

#include "settings/settings_backend.h"
#include "settings/telemetry_sink.h"
#include "state/reducers.h"
#include "state/store.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"

namespace settings_test {

using quorvane_api::SettingDefinition;
using quorvane_api::SettingProposal;
using quorvane_api::SettingWithValue;

// Holds its calls until opened.
class Gate : public QObject {
  Q_OBJECT
 public:
  bool closed = false;
  QCoro::Task<> pass() {
    if (closed) co_await qCoro(this, &Gate::opened);
  }
  // The flag is cleared before the signal goes out, so a coroutine that resumes and calls pass()
  // again goes straight through instead of waiting for a second opening.
  void open() {
    closed = false;
    emit opened();
  }
 signals:
  void opened();
};

class FakeSettingsBackend : public app_settings::SettingsBackend {
  Q_OBJECT
 public:
  // The settings as a declaration makes them (no values).
  static SettingWithValue settingOf(const SettingDefinition& d) {
    SettingWithValue s;
    s.metadata.path = d.path;
    s.metadata.name = d.label;
    s.metadata.type = std::string(quorvane_api::typeText(d.type));
    s.metadata.minValue = d.minValue;
    s.metadata.maxValue = d.maxValue;
    s.metadata.defaultValue = d.defaultValue;
    s.metadata.scope = std::string(quorvane_api::scopeText(d.scope));
    return s;
  }

  QCoro::Task<> initializeForApplication() override {
    ++initializations;
    if (failDeclare) throw std::runtime_error("no application row");
    co_return;
  }
  QCoro::Task<int> declareCatalog(std::vector<SettingDefinition> definitions) override {
    // The call is kept even when the list below stays as it is, so tests can count repeated
    // declarations and compare their contents.
    declared.push_back(definitions);
    // Only an empty list is filled. A second declaration therefore keeps the values set so far,
    // and clearSettings() makes the next one start afresh.
    if (_settings.empty()) {
      for (const auto& d : definitions) _settings.push_back(settingOf(d));
      emit settingsChanged(_settings);
    }
    co_return static_cast<int>(definitions.size());
  }
  QCoro::Task<bool> reloadIfUserChanged() override {
    // Counted before the gate, so a test can see that a check has begun while it is still held.
    ++reloadChecks;
    co_await gate.pass();
    // The flag is read after the gate and reset in the same step: setting userChanged once yields
    // true for one check and false for the next.
    co_return std::exchange(userChanged, false);
  }
  const std::vector<SettingWithValue>& currentSettings() const override { return _settings; }
  // Path and value are taken by value because the coroutine may be suspended at the gate after the
  // caller's own strings are gone. An unknown path or an invalid value gives false, with nothing
  // recorded or published.
  QCoro::Task<bool> updateSettingByPath(std::string path, std::string value) override {
    co_await gate.pass();
    for (auto& s : _settings) {
      if (s.metadata.path != path) continue;
      if (!s.isValueValid(value)) co_return false;
      updates.push_back(path + "=" + value);
      s.value = value;
      emit settingsChanged(_settings);
      // Returning right after the signal means the loop does not go on over a list that a listener
      // may have changed.
      co_return true;
    }
    co_return false;
  }
  QCoro::Task<int> pushUnsyncedSettings() override {
    ++pushes;
    if (failPush) throw std::runtime_error("push refused");
    // The count covers every update so far, since a push does not empty the list: after two
    // updates, two pushes in a row both return 2.
    co_return static_cast<int>(updates.size());
  }
  QCoro::Task<int> syncProposals() override {
    ++syncs;
    if (failSync) throw std::runtime_error("proposals unreachable");
    co_return waitingProposals;
  }
  QCoro::Task<> reportReverted(std::string proposalId) override {
    reverted.push_back(proposalId);
    co_return;
  }
  std::optional<std::string> currentUserId() const override { return userId; }
  bool isRunningOnStoredIdentity() const override { return storedIdentityOnly; }
  QCoro::Task<> renewSessionIfNeeded() override {
    ++renewals;
    if (failRenew) throw std::runtime_error("renewal refused");
    co_return;
  }

  // A value arriving from the catalog's side (a proposal applied, another
  // user's values): changes the list and publishes it.
  void setValue(const std::string& path, const std::string& value) {
    for (auto& s : _settings) {
      if (s.metadata.path == path) s.value = value;
    }
    emit settingsChanged(_settings);
  }
  std::string valueOf(const std::string& path) const {
    for (const auto& s : _settings) {
      if (s.metadata.path == path) return s.value;
    }
    // Tells a path that is not in the list from a setting whose value is empty.
    return "<missing>";
  }
  // Only announces the acceptance. The stored value stays as it was, so a test that needs both
  // calls setValue as well.
  void accept(const std::string& id, const std::string& path, const std::string& value) {
    SettingProposal p;
    p.id = id;
    p.setting.metadata.path = path;
    p.proposedValue = value;
    emit proposalAccepted(p);
  }
  void clearSettings() { _settings.clear(); }
  // Like clearSettings, this changes the list without emitting settingsChanged, so listeners are
  // not told.
  void removeSetting(const std::string& path) {
    std::erase_if(_settings, [&](const SettingWithValue& s) { return s.metadata.path == path; });
  }

  std::optional<std::string> userId = "u1";
  bool storedIdentityOnly = false;
  bool userChanged = false;
  bool failDeclare = false, failPush = false, failSync = false, failRenew = false;
  int waitingProposals = 0;
  int initializations = 0, reloadChecks = 0, pushes = 0, syncs = 0, renewals = 0;
  std::vector<std::vector<SettingDefinition>> declared;
  std::vector<std::string> updates;
  std::vector<std::string> reverted;
  // Shared by reloadIfUserChanged and updateSettingByPath: closing it holds both, and one opening
  // releases all the calls that wait.
  Gate gate;

 private:
  std::vector<SettingWithValue> _settings;
};

class FakeTelemetrySink : public app_settings::TelemetrySink {
 public:
  struct Event {
    std::string id;
    shared_kernel::DateTime occurredAt;
    std::string type;
    std::optional<double> value;
  };
  struct Revision {
    std::string id;
    shared_kernel::DateTime occurredAt;
    std::optional<double> value;
  };

  QCoro::Task<> reportReadings(remote_db::Json readings) override {
    // Thrown before anything is stored, so reports holds accepted readings only; the backend fake
    // above counts failed attempts too.
    if (failReports) throw std::runtime_error("cannot report readings while signed out");
    reports.push_back(std::move(readings));
    co_return;
  }
  QCoro::Task<std::string> recordEvent(shared_kernel::DateTime occurredAt, std::string type,
                                       std::optional<double> value) override {
    if (failEvents) throw std::runtime_error("cannot record an event while signed out");
    // Ids follow the number of events kept: the first is "e1", the second "e2". Emptying events in
    // the middle of a test would hand out the same ids again.
    const std::string id = "e" + std::to_string(events.size() + 1);
    events.push_back({id, occurredAt, std::move(type), value});
    co_return id;
  }
  QCoro::Task<> reviseEvent(std::string id, shared_kernel::DateTime occurredAt,
                            std::optional<double> value) override {
    // The id is not looked up and the recorded event keeps its first value, so a test compares
    // events with revisions itself.
    revisions.push_back({std::move(id), occurredAt, value});
    co_return;
  }

  bool failReports = false, failEvents = false;
  std::vector<remote_db::Json> reports;
  std::vector<Event> events;
  std::vector<Revision> revisions;
};

// The application's store with its reducers and no chains.
inline std::unique_ptr<app_state::Store> makeStore(shared_kernel::DateTime now) {
  return std::make_unique<app_state::Store>(app_state::AppState::initial(now), app_state::appReducer,
                                            std::vector<app_state::Middleware>{});
}

// Lets the store publish and the started work run.
inline void settle() {
  // Work run in one pass may queue more, hence several passes. None of them waits for something
  // still to come, so tests with real input or output need a timed wait instead.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A store on a manual clock; changes and time are moved on and then let
// settle, as the event loop would.
class StoreTest : public ::testing::Test {
 protected:
  // A change made on the machine (a page, a chain).
  void dispatch(app_state::Action action) {
    store->dispatch(std::move(action));
    settle();
  }
  void advance(std::chrono::microseconds by) {
    clock.advance(by);
    settle();
  }

  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  testing_support::LogCapture logs;
  // Built from the clock's time, so it must stay declared after clock.
  std::unique_ptr<app_state::Store> store = makeStore(clock.nowLocal());
};

}  // namespace settings_test
