#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "state/actions.h"
#include "state/app_state.h"
#include "state/edits_in_progress.h"

namespace app_state {

class Store;

// An effect chain: reacts to dispatched actions by doing work (serial
// traffic, timers, hot keys, saving) and dispatching actions of its own. It
// never changes the state itself.
//
// The store starts a chain with the first action dispatched into it, before
// that action goes on; from then on it hands the chain every dispatched
// action after the reducers applied it and after `dispatch` returned, in
// dispatch order, so `store.state()` read in `onAction` is the state after
// that action (or a later one). A chain emits actions with
// `store.dispatch`; they are logged, reduced and handed to every chain, the
// emitting one included. The store stops its started chains when it goes.
class Chain {
 public:
  virtual ~Chain() = default;

  // Called once, with the store the chain serves for the rest of its life.
  virtual void start(Store& store) = 0;
  // One dispatched action.
  virtual void onAction(const Action& action) = 0;
  // Called once by the store before it goes, for a started chain: end
  // timers, subscriptions and running work.
  virtual void stop() {}
};

// Passes an action on to the rest of the middleware list (and in the end to
// the reducer).
class Next {
 public:
  void operator()(const ActionPtr& action) const;

 private:
  friend class Store;
  Next(Store* store, std::size_t index) : _store(store), _index(index) {}
  Store* _store;
  std::size_t _index;
};

// A middleware step: sees every action before the reducer and passes it on
// with `next` (or drops it by not calling it).
using MiddlewareFunction = std::function<void(Store& store, const ActionPtr& action, Next next)>;

// One entry of the store's middleware list: an effect chain (wrapped in the
// store's chain runner) or a plain middleware function.
struct Middleware {
  std::unique_ptr<Chain> chain;
  MiddlewareFunction function;

  static Middleware ofChain(std::unique_ptr<Chain> chain);
  static Middleware ofFunction(MiddlewareFunction function);
};

using Reducer = std::function<AppStatePtr(const AppStatePtr& state, const Action& action)>;

// The one store of the application state.
//
// `dispatch` runs the middleware list in order and ends in the reducer;
// the store then publishes the new state with `stateChanged` (after every
// action, also when the state stayed the same) and hands the action to the
// chains. Both happen from the event loop after `dispatch` returned, in
// dispatch order: first the publication, then the chains, the later chains
// of the list first. A listener receives only states published after it
// connected.
//
// Everything runs on the thread that owns the store. An action dispatched
// while a dispatch is under way (from a middleware or a starting chain) is
// run right after the current one, before the outer `dispatch` returns.
class Store : public QObject {
  Q_OBJECT

 public:
  Store(AppStatePtr initial, Reducer reducer, std::vector<Middleware> middleware, QObject* parent = nullptr);
  ~Store() override;

  const AppStatePtr& state() const { return _state; }

  void dispatch(Action action);
  void dispatch(ActionPtr action);

  // The fields whose typed text the state does not hold yet; the print keys
  // commit them before they read the state.
  EditsInProgress& editsInProgress() { return _edits; }

  // The program's store, as the composition root (its "store" start-up
  // step, or initStore) set it; null before then and once it is gone.
  static Store* instance();
  static void setInstance(Store* store);

 signals:
  // The state after each dispatched action.
  void stateChanged(const app_state::AppStatePtr& state);

 private:
  friend class Next;

  struct QueuedDelivery {
    AppStatePtr state;   // a state to publish, or
    ActionPtr action;    // an action to hand to `chain`
    Chain* chain = nullptr;
  };

  void run(std::size_t index, const ActionPtr& action);
  void runOne(const ActionPtr& action);
  void schedule(QueuedDelivery delivery);
  void deliverQueued();

  AppStatePtr _state;
  Reducer _reducer;
  std::vector<Middleware> _middleware;
  std::vector<bool> _started;
  std::deque<QueuedDelivery> _queued;
  std::deque<ActionPtr> _deferred;
  bool _deliveryPosted = false;
  bool _dispatching = false;
  bool _stopping = false;
  EditsInProgress _edits;
};

}  // namespace app_state

Q_DECLARE_METATYPE(app_state::AppStatePtr)
