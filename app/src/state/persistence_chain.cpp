#include "state/persistence_chain.h"

#include "state/saved_state.h"

namespace app_state {

AppStatePtr filterState(const AppStatePtr& state, shared_kernel::DateTime now) {
  PrinterStatePtr printer = state->printer;
  if (printer->connected) printer = printer->copyWith({.connected = false});
  return state->copyWith({.printer = std::move(printer), .minimized = false, .logState = LogState::initial(now)});
}

PersistenceChain::PersistenceChain(foundation::Preferences& preferences, foundation::Clock& clock,
                                   foundation::TimerFactory& timers, foundation::Logger& log)
    : _preferences(preferences), _clock(clock), _timers(timers), _log(log) {
  _log.t("persistence: chain created");
}

PersistenceChain::~PersistenceChain() { stop(); }

void PersistenceChain::start(Store& store) {
  _window = _timers.createTimer(this);
  _window->setSingleShot(true);
  connect(_window.get(), &foundation::Timer::timeout, this, &PersistenceChain::onWindowClosed);
  _subscription = connect(&store, &Store::stateChanged, this, &PersistenceChain::onState);
}

void PersistenceChain::stop() {
  disconnect(_subscription);
  if (_window) _window->stop();
  _held.reset();
}

void PersistenceChain::onState(const AppStatePtr& state) {
  const bool windowOpen = _held != nullptr;
  _held = state;
  if (!windowOpen) _window->start(kWindow);
}

void PersistenceChain::onWindowClosed() {
  const AppStatePtr state = std::move(_held);
  _held.reset();
  if (!state) return;
  std::string text = filterState(state, _clock.nowLocal())->toJson();
  if (_lastWritten == text) return;
  try {
    _preferences.setString(kSavedStateKey, text);
    _lastWritten = std::move(text);
  } catch (const std::exception& e) {
    _log.e("persistence: could not save the application state", e.what());
  }
}

}  // namespace app_state
