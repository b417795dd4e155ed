/*
 * Turns the store's stream of published states into callbacks on chosen changes, and uses that to
 * steer the router. Each subscription keeps its own last state, compares it with the newly
 * published one and calls back only if its predicate holds. The navigation rules are two such
 * subscriptions, tied to the router, so Qt drops them when the router is destroyed.
 */
#include "ui/router/update_listener.h"

#include <memory>

#include "ui/router/router.h"

namespace ui {

QMetaObject::Connection updateListener(
    app_state::Store& store, std::function<void(app_state::Store&, const app_state::AppState&)> onChange,
    std::function<bool(const app_state::AppState&, const app_state::AppState&)> changed, QObject* context) {
  // Held through a shared pointer because the lambda's captures are const: the pointer stays fixed
  // while the state it leads to is replaced at each signal.
  auto previous = std::make_shared<app_state::AppStatePtr>(store.state());
  return QObject::connect(&store, &app_state::Store::stateChanged, context ? context : &store,
                          [&store, previous, onChange = std::move(onChange), changed = std::move(changed)](
                              const app_state::AppStatePtr& current) {
                            // The new state is stored before onChange runs, so if the callback
                            // publishes another state, that one is compared with this state and
                            // not with an older one.
                            app_state::AppStatePtr before = std::exchange(*previous, current);
                            if (before && current && changed(*before, *current)) onChange(store, *current);
                          });
}

void registerNavigationListeners(app_state::Store& store, Router& router, foundation::Logger& log) {
  using app_state::AppState;
  using app_state::PortConnectionState;
  updateListener(
      store,
      [&router](app_state::Store&, const AppState&) { router.go(QStringLiteral("/connection")); },
      [](const AppState& previous, const AppState& current) {
        // Only the step into closed counts: closed to closed does nothing, and so does leaving
        // closed.
        return previous.connectionState->portConnectionState != current.connectionState->portConnectionState &&
               current.connectionState->portConnectionState == PortConnectionState::closed;
      },
      &router);
  updateListener(
      store,
      [&router, &log](app_state::Store&, const AppState& current) {
        if (current.printer->connected) {
          router.go(QStringLiteral("/dashboard"));
        } else {
          router.go(QStringLiteral("/connection"));
          log.w("Printer Not Connecter ??");
        }
      },
      [](const AppState& previous, const AppState& current) {
        return previous.printer->connected != current.printer->connected;
      },
      &router);
}

}  // namespace ui
