#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "state/store.h"

namespace app_state {

// The state as it is saved: the printer not connected, the normal window,
// and a fresh log (stamped `now`).
AppStatePtr filterState(const AppStatePtr& state, shared_kernel::DateTime now);

// Saves the state under "appStateQuorvane" at most once per window of 5 s.
//
// A state published while no window is open opens one; every state
// published until it closes replaces the one held; when it closes the last
// state held is filtered, encoded as compact JSON and written, unless the
// text equals the last text written. A failed write is logged and leaves
// the last text as it was, so the next window writes again. The chain
// ignores the actions and emits none.
class PersistenceChain final : public QObject, public Chain {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kWindow{5000};

  PersistenceChain(foundation::Preferences& preferences, foundation::Clock& clock = foundation::Clock::system(),
                   foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                   foundation::Logger& log = foundation::logger());
  ~PersistenceChain() override;

  void start(Store& store) override;
  void onAction(const Action&) override {}
  void stop() override;

  // The last text written, none before the first write.
  const std::optional<std::string>& lastWritten() const { return _lastWritten; }

 private:
  void onState(const AppStatePtr& state);
  void onWindowClosed();

  foundation::Preferences& _preferences;
  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  foundation::Logger& _log;
  std::unique_ptr<foundation::Timer> _window;
  AppStatePtr _held;
  std::optional<std::string> _lastWritten;
  QMetaObject::Connection _subscription;
};

}  // namespace app_state
