#pragma once

// A store for page tests: the real reducers with a middleware that records
// every dispatched action, so a test asserts on what a page dispatched.

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QWidget>

#include "state/actions.h"
#include "state/reducers.h"
#include "state/store.h"
#include "testing/manual_clock.h"

namespace page_tests {

class RecordingStore {
 public:
  explicit RecordingStore(app_state::AppStatePtr initial = nullptr) {
    if (!initial) initial = app_state::AppState::initial(clock.nowLocal());
    std::vector<app_state::Middleware> middleware;
    middleware.push_back(app_state::Middleware::ofFunction(
        [this](app_state::Store&, const app_state::ActionPtr& action, app_state::Next next) {
          actions.push_back(*action);
          next(action);
        }));
    store = std::make_unique<app_state::Store>(std::move(initial), &app_state::appReducer, std::move(middleware));
  }

  // Dispatches (recorded too) and lets the pages see the new state.
  void dispatch(app_state::Action action) {
    store->dispatch(std::move(action));
    settle();
  }
  static void settle() { QCoreApplication::processEvents(); }

  template <typename A>
  std::vector<A> sent() const {
    std::vector<A> found;
    for (const auto& action : actions) {
      if (const auto* a = std::get_if<A>(&action)) found.push_back(*a);
    }
    return found;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& action : actions) found.emplace_back(app_state::actionName(action));
    return found;
  }
  void clear() { actions.clear(); }

  const app_state::AppState& state() const { return *store->state(); }

  testing_support::ManualClock clock;
  std::vector<app_state::Action> actions;
  std::unique_ptr<app_state::Store> store;
};

// Shows a page at the size of the program's window, so layouts and focus
// behave as on screen.
inline void showPage(QWidget& page) {
  page.resize(1045, 640);
  page.show();
  page.activateWindow();
  QCoreApplication::processEvents();
}

}  // namespace page_tests
