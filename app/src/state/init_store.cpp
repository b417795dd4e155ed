/*
 * Turns the saved preferences into a running store. Loading has two steps, reading the saved JSON
 * and building a tree from it, and a standard exception in either is logged and answered with the
 * initial tree, so a bad saved state does not stop the start. The store is made with its full
 * middleware list before the two init actions are dispatched, so those actions pass through every
 * chain.
 */
#include "state/init_store.h"

#include <QCoreApplication>

#include "state/logging_middleware.h"
#include "state/persistence_chain.h"
#include "state/reducers.h"
#include "state/saved_state.h"

namespace app_state {

AppStatePtr loadInitialState(foundation::Preferences& preferences, foundation::Clock& clock,
                             foundation::Logger& log) {
  log.i("Init store");
  std::optional<Json> saved;
  try {
    saved = SavedState::load(preferences);
  } catch (const std::exception& e) {
    log.e(std::string("Error loading state, creating new state: ") + e.what());
    return AppState::initial(clock.nowLocal());
  }
  if (!saved) {
    log.e("No saved state found, creating new state");
    return AppState::initial(clock.nowLocal());
  }
  try {
    AppStatePtr state = AppState::fromMap(*saved, clock.nowLocal());
    log.i("Loaded state:");
    // Still inside the try, so an exception while writing this dump also ends in the initial tree.
    log.i(state->toMap().dump(2, ' ', false, Json::error_handler_t::replace));
    return state;
  } catch (const std::exception& e) {
    log.e(std::string("Error loading state, creating new state: ") + e.what());
    return AppState::initial(clock.nowLocal());
  }
}

std::unique_ptr<Store> createStore(StoreSetup setup, QObject* parent) {
  AppStatePtr state = loadInitialState(setup.preferences, setup.clock, setup.log);

  std::vector<Middleware> middleware;
  for (auto& chain : setup.chains) middleware.push_back(Middleware::ofChain(std::move(chain)));
  middleware.push_back(Middleware::ofChain(
      std::make_unique<PersistenceChain>(setup.preferences, setup.clock, setup.timers, setup.log)));
  middleware.push_back(loggingMiddlewareFor(setup.log));

  auto store = std::make_unique<Store>(std::move(state), appReducer, std::move(middleware), parent);
  store->dispatch(PrinterInitAction{});
  store->dispatch(ConnectionInitAction{});
  return store;
}

Store& initStore(StoreSetup setup) {
  // The unique_ptr must let go here: the application object, when there is one, deletes the store
  // as its child.
  Store* store = createStore(std::move(setup), QCoreApplication::instance()).release();
  Store::setInstance(store);
  return *store;
}

}  // namespace app_state
