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

// Saves the state under "appStateQuorvane".
//
// Most changes are saved at most once per window of 5 s: a state published
// while no window is open opens one, and when it closes the store's state
// is filtered, encoded as compact JSON and written, unless the text equals
// the last text written. A change of the marking ID (typed, or increased by
// a print) is written at once, so a power cut right after a print never
// prints that ID again after a restart.
//
// A failed write leaves the last text as it was and opens the next window,
// which writes again, until a write succeeds. The failure is reported once
// (one error line), not at every retry; the first success after it is
// logged. When the chain stops (the store goes as the program quits) it
// writes what is still pending. The chain ignores the actions and emits
// none.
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
  // Writes the store's current state unless its text was written last.
  void write();
  std::string textOf(const AppStatePtr& state) const;

  foundation::Preferences& _preferences;
  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  foundation::Logger& _log;
  Store* _store = nullptr;
  std::unique_ptr<foundation::Timer> _window;
  std::optional<std::string> _lastWritten;
  // The text of the state the store started from (what a quit compares
  // with before anything was written).
  std::string _startText;
  // The marking ID of the last state seen.
  std::string _markingId;
  // The last write failed (and was reported).
  bool _failing = false;
  QMetaObject::Connection _subscription;
};

}  // namespace app_state
