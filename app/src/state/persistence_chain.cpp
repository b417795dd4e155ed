/*
 * Writes the filtered state to the preferences when its text has changed: at once for a new
 * marking ID, otherwise when the window timer fires. start() records the text and ID to compare
 * with before it subscribes, and published states then run through onState() to write(). stop()
 * cuts the subscription and the timer before a last write, then clears the store pointer, so a
 * second stop() from the destructor writes nothing.
 */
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

// The fresh log is not part of the saved form, so the clock's time never reaches the text and an
// unchanged state compares equal.
std::string PersistenceChain::textOf(const AppStatePtr& state) const {
  return filterState(state, _clock.nowLocal())->toJson();
}

void PersistenceChain::start(Store& store) {
  _store = &store;
  _startText = textOf(store.state());
  _markingId = store.state()->printer->marking->id;
  _window = _timers.createTimer(this);
  _window->setSingleShot(true);
  connect(_window.get(), &foundation::Timer::timeout, this, &PersistenceChain::onWindowClosed);
  _subscription = connect(&store, &Store::stateChanged, this, &PersistenceChain::onState);
}

void PersistenceChain::stop() {
  disconnect(_subscription);
  if (_window) _window->stop();
  if (!_store) return;
  // A quit inside a window, or after a failed write: save what is pending.
  if (textOf(_store->state()) != _lastWritten.value_or(_startText)) write();
  _store = nullptr;
}

void PersistenceChain::onState(const AppStatePtr& state) {
  if (!_store) return;
  const std::string& id = state->printer->marking->id;
  if (id != _markingId) {
    _markingId = id;
    write();
    return;
  }
  // An open window is not restarted: changes at 0, 2 and 4 s are all saved by the write at 5 s.
  if (!_window->isActive()) _window->start(kWindow);
}

void PersistenceChain::onWindowClosed() {
  if (_store) write();
}

void PersistenceChain::write() {
  // The store's state is at least as new as the last one published.
  std::string text = textOf(_store->state());
  // Before the first write `_lastWritten` is none, which equals no text.
  if (_lastWritten == text) {
    _window->stop();
    return;
  }
  try {
    _preferences.setString(kSavedStateKey, text);
  } catch (const std::exception& e) {
    if (!_failing) _log.e("persistence: could not save the application state; trying again every 5 s", e.what());
    _failing = true;
    if (!_window->isActive()) _window->start(kWindow);
    return;
  }
  _lastWritten = std::move(text);
  _window->stop();
  if (_failing) _log.i("persistence: the application state is saved again");
  _failing = false;
}

}  // namespace app_state
