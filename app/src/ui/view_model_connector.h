#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QObject>

#include "i18n/locale_settings.h"
#include "state/store.h"

namespace ui {

// Keeps a widget in step with the application state through a view model: a
// plain struct with operator== computed from the state. `render` runs once
// at once and then only when a published state gives a view model that
// differs from the last one rendered, so a page re-renders only when what it
// shows changed. The connector is a child of `owner` and ends with it.
template <typename ViewModel>
class ViewModelConnector : public QObject {
 public:
  using Compute = std::function<ViewModel(const app_state::AppState&)>;
  using Render = std::function<void(const ViewModel&)>;

  ViewModelConnector(app_state::Store& store, QObject* owner, Compute compute, Render render)
      : QObject(owner), _compute(std::move(compute)), _render(std::move(render)) {
    update(*store.state());
    connect(&store, &app_state::Store::stateChanged, this,
            [this](const app_state::AppStatePtr& state) { update(*state); });
  }

  // The view model last rendered.
  const ViewModel& current() const { return *_last; }

  // Renders the last view model again after every language switch, for a
  // view whose `render` looks its texts up.
  ViewModelConnector* rerenderOnLanguageChange() {
    connect(&i18n::LocaleSettings::instance(), &i18n::LocaleSettings::localeChanged, this,
            [this] { _render(*_last); });
    return this;
  }

 private:
  void update(const app_state::AppState& state) {
    ViewModel next = _compute(state);
    if (_last && *_last == next) return;
    _last = std::move(next);
    _render(*_last);
  }

  Compute _compute;
  Render _render;
  std::optional<ViewModel> _last;
};

// connectViewModel(store, this, &DashboardViewModel::from, [this](const auto& vm) { show(vm); });
template <typename ViewModel, typename Compute, typename Render>
ViewModelConnector<ViewModel>* connectViewModel(app_state::Store& store, QObject* owner, Compute compute,
                                                Render render) {
  return new ViewModelConnector<ViewModel>(store, owner, std::move(compute), std::move(render));
}

}  // namespace ui
