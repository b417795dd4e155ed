#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <QObject>

#include "i18n/texts.h"
#include "state/store.h"

namespace ui {

// A holder of the core: a QObject with `current()` and a signal
// `changed(value)` emitted when the value differs.
template <typename Source>
concept Holder = std::is_base_of_v<QObject, Source> && requires(const Source& source) {
  source.current();
  &Source::changed;
};

// The value a holder holds.
template <Holder Source>
using HeldValue = std::remove_cvref_t<decltype(std::declval<const Source&>().current())>;

// Keeps a widget in step with a source through a view model: a plain struct
// with operator== computed from what the source holds. The source is the
// store (the view model is computed from each published state) or a holder
// (the view model is computed from its value). `render` runs once at once
// and then only when a new value gives a view model that differs from the
// last one rendered, so a page re-renders only when what it shows changed.
// The connector is a child of `owner` and ends with it.
template <typename ViewModel>
class ViewModelConnector : public QObject {
 public:
  using Compute = std::function<ViewModel(const app_state::AppState&)>;
  using Render = std::function<void(const ViewModel&)>;

  ViewModelConnector(app_state::Store& store, QObject* owner, Compute compute, Render render)
      : QObject(owner), _render(std::move(render)), _fresh([&store, compute] { return compute(*store.state()); }) {
    update(compute(*store.state()));
    connect(&store, &app_state::Store::stateChanged, this,
            [this, compute = std::move(compute)](const app_state::AppStatePtr& state) { update(compute(*state)); });
  }

  template <Holder Source, typename HolderCompute>
    requires std::is_invocable_r_v<ViewModel, HolderCompute&, const HeldValue<Source>&>
  ViewModelConnector(Source& holder, QObject* owner, HolderCompute compute, Render render)
      : QObject(owner),
        _render(std::move(render)),
        _fresh([&holder, compute] { return std::invoke(compute, holder.current()); }) {
    update(std::invoke(compute, holder.current()));
    connect(&holder, &Source::changed, this,
            [this, compute = std::move(compute)](const HeldValue<Source>& value) {
              update(std::invoke(compute, value));
            });
  }

  // The view model last rendered.
  const ViewModel& current() const { return *_last; }

  // The view model of the source as it stands now, which may be newer than
  // the one last rendered (a state reduced but not yet published): for a
  // control that acts on the latest value rather than on what is drawn.
  ViewModel fresh() const { return _fresh(); }

  // Renders the last view model again after every language switch, for a
  // view whose `render` looks its texts up.
  ViewModelConnector* rerenderOnLanguageChange() {
    i18n::onLanguageChange(this, [this] { _render(*_last); });
    return this;
  }

 private:
  void update(ViewModel next) {
    if (_last && *_last == next) return;
    _last = std::move(next);
    _render(*_last);
  }

  Render _render;
  std::function<ViewModel()> _fresh;
  std::optional<ViewModel> _last;
};

// The view model of the store's state as it stands now, for a widget that
// takes what it shows once (when it is made, or at one press) and does not
// follow the state afterwards.
template <typename ViewModel, typename Compute>
ViewModel viewModelNow(const app_state::Store& store, Compute compute) {
  return std::invoke(compute, *store.state());
}

// connectViewModel(store, this, &DashboardViewModel::from, [this](const auto& vm) { show(vm); });
template <typename ViewModel, typename Compute, typename Render>
ViewModelConnector<ViewModel>* connectViewModel(app_state::Store& store, QObject* owner, Compute compute,
                                                Render render) {
  return new ViewModelConnector<ViewModel>(store, owner, std::move(compute), std::move(render));
}

// connectViewModel(session, this, &AccountViewModel::from, [this](const auto& vm) { show(vm); }) for a
// holder: `compute` takes the held value.
template <typename ViewModel, Holder Source, typename Compute, typename Render>
ViewModelConnector<ViewModel>* connectViewModel(Source& holder, QObject* owner, Compute compute, Render render) {
  return new ViewModelConnector<ViewModel>(holder, owner, std::move(compute), std::move(render));
}

}  // namespace ui
