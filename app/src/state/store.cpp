/*
 * Passes each dispatched action through the middleware in order and on to the reducer, then
 * delivers the results from the Qt event loop. The state is replaced during the run, while
 * stateChanged signals and the chains' onAction calls wait in one queue that deliverQueued works
 * off in order. An action dispatched during a run is deferred until that run has ended.
 */
#include "state/store.h"

#include "foundation/logger.h"

namespace app_state {
namespace {

// The store the composition root made (none before it and after it goes).
Store* installedStore = nullptr;

}  // namespace

// A function middleware that does not call this ends the action's way there, before the reducer.
void Next::operator()(const ActionPtr& action) const { _store->run(_index, action); }

Middleware Middleware::ofChain(std::unique_ptr<Chain> chain) {
  Middleware m;
  m.chain = std::move(chain);
  return m;
}

Middleware Middleware::ofFunction(MiddlewareFunction function) {
  Middleware m;
  m.function = std::move(function);
  return m;
}

Store::Store(AppStatePtr initial, Reducer reducer, std::vector<Middleware> middleware, QObject* parent)
    : QObject(parent),
      _state(std::move(initial)),
      _reducer(std::move(reducer)),
      _middleware(std::move(middleware)),
      _started(_middleware.size(), false) {
  qRegisterMetaType<AppStatePtr>();
}

Store::~Store() {
  // Set first, so that whatever a stopping chain dispatches is dropped.
  _stopping = true;
  _queued.clear();
  // Stops in reverse order, and only chains that were started.
  for (std::size_t i = _middleware.size(); i-- > 0;) {
    if (_middleware[i].chain && _started[i]) _middleware[i].chain->stop();
  }
  // Chains go before the rest of the store, so their last work still finds it.
  for (auto it = _middleware.rbegin(); it != _middleware.rend(); ++it) it->chain.reset();
  if (installedStore == this) installedStore = nullptr;
}

Store* Store::instance() { return installedStore; }
void Store::setInstance(Store* store) { installedStore = store; }

void Store::dispatch(Action action) { dispatch(std::make_shared<const Action>(std::move(action))); }

void Store::dispatch(ActionPtr action) {
  if (_stopping || !action) return;
  if (_dispatching) {
    _deferred.push_back(std::move(action));
    return;
  }
  _dispatching = true;
  try {
    runOne(action);
    while (!_deferred.empty()) {
      ActionPtr next = std::move(_deferred.front());
      _deferred.pop_front();
      runOne(next);
    }
  } catch (...) {
    // Without resetting the flag, every later dispatch would only be deferred and never run.
    _deferred.clear();
    _dispatching = false;
    throw;
  }
  _dispatching = false;
}

void Store::runOne(const ActionPtr& action) { run(0, action); }

void Store::run(std::size_t index, const ActionPtr& action) {
  if (index == _middleware.size()) {
    _state = _reducer(_state, *action);
    // Holds the state of this very action, so listeners get one signal per reduced action, even
    // when the state stayed the same.
    schedule(QueuedDelivery{_state, nullptr, nullptr});
    return;
  }
  Middleware& step = _middleware[index];
  if (step.chain) {
    // A chain starts when the first action reaches it, before that action is reduced.
    if (!_started[index]) {
      _started[index] = true;
      step.chain->start(*this);
    }
    // The rest runs first, so the chain's delivery is queued behind the new state's signal; of two
    // chains, the later one gets the action first.
    run(index + 1, action);
    schedule(QueuedDelivery{nullptr, action, step.chain.get()});
    return;
  }
  step.function(*this, action, Next(this, index + 1));
}

void Store::schedule(QueuedDelivery delivery) {
  _queued.push_back(std::move(delivery));
  // One posted call serves everything queued until it runs.
  if (!_deliveryPosted) {
    _deliveryPosted = true;
    QMetaObject::invokeMethod(this, &Store::deliverQueued, Qt::QueuedConnection);
  }
}

void Store::deliverQueued() {
  _deliveryPosted = false;
  // What is scheduled while delivering waits for the next turn of the event
  // loop, so a busy chain cannot starve the loop.
  std::size_t count = _queued.size();
  // The queue is checked as well as the count, since a handler that runs a nested event loop can
  // empty it meanwhile.
  while (count-- > 0 && !_queued.empty() && !_stopping) {
    QueuedDelivery next = std::move(_queued.front());
    _queued.pop_front();
    if (next.state) {
      emit stateChanged(next.state);
      continue;
    }
    try {
      // A failure is logged per chain, so the remaining deliveries still go out.
      next.chain->onAction(*next.action);
    } catch (const std::exception& e) {
      foundation::logger().e("Store: a chain failed on " + std::string(actionName(*next.action)), e.what());
    } catch (...) {
      foundation::logger().e("Store: a chain failed on " + std::string(actionName(*next.action)), "unknown failure");
    }
  }
  if (!_queued.empty() && !_deliveryPosted && !_stopping) {
    _deliveryPosted = true;
    QMetaObject::invokeMethod(this, &Store::deliverQueued, Qt::QueuedConnection);
  }
}

}  // namespace app_state
