#pragma once

#include <functional>

#include <QMetaObject>

#include "foundation/logger.h"
#include "state/store.h"

namespace ui {

// Calls `onChange(store, current)` for each published state for which
// `changed(previous, current)` holds, `previous` being the state published
// before it. The state held when the listener subscribes is the first
// `previous`, so the first change after subscribing counts as well.
// Returns the subscription (disconnect to cancel).
QMetaObject::Connection updateListener(
    app_state::Store& store, std::function<void(app_state::Store&, const app_state::AppState&)> onChange,
    std::function<bool(const app_state::AppState& previous, const app_state::AppState& current)> changed,
    QObject* context = nullptr);

class Router;

// The navigation listeners: a port that closes leads to "/connection"; a
// printer that connects leads to "/dashboard", one that is lost to
// "/connection" with a warning in the log. Never cancelled.
void registerNavigationListeners(app_state::Store& store, Router& router,
                                 foundation::Logger& log = foundation::logger());

}  // namespace ui
