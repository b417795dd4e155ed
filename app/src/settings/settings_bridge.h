#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"
#include "quorvane_api/features/user_settings/setting_definition.h"
#include "settings/settings_backend.h"
#include "state/store.h"

namespace app_settings {

// Remembers, per path, the last accepted proposal for a while, to tell
// whether a later local change undid it.
class AcceptedChangeWatch {
 public:
  using Time = std::chrono::steady_clock::duration;

  explicit AcceptedChangeWatch(std::chrono::seconds window = std::chrono::seconds(60)) : _window(window) {}

  // Remembers the acceptance for the path, replacing an earlier one.
  void record(Time now, const std::string& path, std::string proposalId, std::string value);
  // A value seen for the path: forgets the path's acceptance and gives its
  // proposal id when the acceptance is at most the window old and the value
  // differs from the accepted one; otherwise none.
  std::optional<std::string> judge(Time now, const std::string& path, const std::string& value);

 private:
  struct Accepted {
    std::string proposalId;
    std::string value;
    Time seenAt{};
  };
  std::chrono::seconds _window;
  std::map<std::string, Accepted> _accepted;
};

// Keeps the printer's settings in the application state and the backend's
// user settings of this machine in step.
//
// Every store change records the state's values in the catalog; values
// that arrive from the catalog (accepted proposals, another user's
// settings) are applied to the state. Style values, which belong to the
// printer module, wait while it is disconnected and are applied at the
// first store change with it connected; while one waits, the state's value
// of that path is not recorded. A catalog value the state cannot take
// (not a number, out of range) is not applied, with a warning. Only catalog
// values that changed since the bridge last recorded or applied them are
// applied, so the catalog lists published while a pass records several
// state changes do not undo the ones not yet recorded.
//
// Proposals are fetched and values pushed every 10 s from the start until
// proposals could be fetched (at most 12 times), and every 300 s; an
// accepted proposal pushes 1 s later. A local change within 60 s of an
// acceptance that undoes it reports the proposal as reverted.
class SettingsBridge : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kStartupTickInterval{10};
  static constexpr int kStartupTicks = 12;
  static constexpr std::chrono::seconds kPollInterval{300};
  static constexpr std::chrono::seconds kPushDelay{1};
  static constexpr std::chrono::seconds kRevertWindow{60};
  // The longest a shut-down waits for the pass under way.
  static constexpr std::chrono::seconds kShutDownWait{5};

  SettingsBridge(app_state::Store& store, SettingsBackend& backend,
                 foundation::Clock& clock = foundation::Clock::system(),
                 foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                 foundation::Logger& log = foundation::logger(), QObject* parent = nullptr);
  ~SettingsBridge() override;

  // Declares the catalog, records the state's values once and sets up the
  // subscriptions and timers. A failed declaration fails the start, with
  // nothing set up.
  QCoro::Task<> start();
  // Sends the locally changed values; never fails.
  QCoro::Task<> pushValues();
  // Fetches the pending proposals; false when that failed.
  QCoro::Task<bool> syncProposals();
  // Stops the polls and the reconciliations, after waiting for the one
  // under way (it writes the local catalog, which closes after this) at
  // most kShutDownWait; nothing starts after it.
  QCoro::Task<> shutDown();

 signals:
  // A pass of reconciliation ended (done or failed).
  void reconciled();

 private:
  QCoro::Task<> declare();
  QCoro::Task<> pushToCatalog();
  QCoro::Task<> reconcile();
  void applyFromCatalog(const std::vector<quorvane_api::SettingWithValue>& settings);
  void onAccepted(const quorvane_api::SettingProposal& proposal);
  QCoro::Task<> noteIfReverted(const std::string& path, const std::string& text);
  QCoro::Task<bool> tick();
  QCoro::Task<> startupTick();
  void hold(const std::string& path, const std::string& value);
  bool isHeld(const std::string& path) const;

  app_state::Store& _store;
  SettingsBackend& _backend;
  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  foundation::Logger& _log;

  // Style values waiting for the printer, in the order their paths were
  // first held.
  std::vector<std::pair<std::string, std::string>> _held;
  // Per path, the catalog value last recorded from the state or taken from
  // the catalog. A catalog list that still shows it brings nothing new for
  // the path, whatever the state holds now (the state's newer value is
  // recorded by the next pass instead of being undone).
  std::map<std::string, std::string> _known;
  AcceptedChangeWatch _watch{kRevertWindow};
  bool _reconciling = false;
  bool _rerunRequested = false;
  // Shutting down: no pass starts.
  bool _stopping = false;
  int _startupTicksRun = 0;
  std::unique_ptr<foundation::Timer> _pushTimer;
  std::unique_ptr<foundation::Timer> _startupTimer;
  std::unique_ptr<foundation::Timer> _pollTimer;
  // Lets work that outlives the bridge (a backend call under way) end quietly.
  foundation::Lifetime _lifetime;
};

}  // namespace app_settings
