#pragma once

#include <memory>
#include <vector>

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "state/store.h"

namespace app_state {

// What the store is built from.
struct StoreSetup {
  foundation::Preferences& preferences = foundation::Preferences::system();
  foundation::Clock& clock = foundation::Clock::system();
  foundation::TimerFactory& timers = foundation::TimerFactory::system();
  foundation::Logger& log = foundation::logger();
  // The effect chains that come before the persistence chain, in their
  // order: the connection chain, the app chain and the printer chain.
  std::vector<std::unique_ptr<Chain>> chains;
};

// The state to start from: the saved state when there is a readable one,
// else the initial tree. Logs "Init store" and what it found.
AppStatePtr loadInitialState(foundation::Preferences& preferences, foundation::Clock& clock,
                             foundation::Logger& log);

// Builds the store: the loaded state, the middleware list (the given chains,
// the persistence chain, the logging middleware) and appReducer; then
// dispatches PrinterInitAction and ConnectionInitAction, which start the
// chains. Returns once both are reduced; it waits for no chain.
std::unique_ptr<Store> createStore(StoreSetup setup, QObject* parent = nullptr);

// Start-up's call: createStore, kept for the rest of the process (owned by
// the application object when there is one) and reachable through
// Store::instance().
Store& initStore(StoreSetup setup);

}  // namespace app_state
