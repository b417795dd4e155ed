/*
 * Runs a series of head moves from one button press, paced by a repeating timer. The press reads
 * count and step time from the store and sends the first move itself; each tick then sends the
 * next, its direction given by whether the number sent so far is odd. The icon's colour follows
 * the head position in the store, not the steps sent here.
 */
#include "ui/shell/widgets/move_head_multiple.h"

#include <chrono>

#include "i18n/texts.h"
#include "ui/shell/shell_style.h"
#include "ui/view_model_connector.h"
#include "ui/common/icon_button_name.h"

namespace ui::shell {

MoveHeadMultiple::MoveHeadMultiple(app_state::Store& store, foundation::TimerFactory& timers, QWidget* parent)
    : QToolButton(parent), _store(store), _timer(timers.createTimer(this)) {
  setObjectName(QStringLiteral("moveHeadMultiple"));
  setAutoRaise(true);
  // As large as the other icons of the app bar.
  setIconSize(QSize(24, 24));
  _timer->setSingleShot(false);
  connect(_timer.get(), &foundation::Timer::timeout, this, &MoveHeadMultiple::tick);
  connect(this, &QToolButton::clicked, this, &MoveHeadMultiple::begin);
  connectViewModel<bool>(
      store, this, [](const app_state::AppState& state) { return state.printer->moveHeadInOut; },
      [this](bool out) {
        _out = out;
        render();
      });
  i18n::relabelOnLanguageChange(this, [this] { render(); });
}

MoveHeadMultiple::~MoveHeadMultiple() {
  if (_timer->isActive()) {
    _timer->stop();
    _store.dispatch(app_state::PrinterMoveHeadInOutAction{0});
  }
}

void MoveHeadMultiple::begin() {
  if (_timer->isActive()) return;
  const auto persistence = viewModelNow<app_state::PersistenceStatePtr>(
      _store, [](const app_state::AppState& state) { return state.persistenceState; });
  _steps = 2 * persistence->moveHeadCount;
  // A step time of zero or less becomes 1 ms.
  const auto stepMs = std::chrono::milliseconds(std::max<app_state::Int>(1, persistence->moveHeadStepMs));
  _sent = 1;
  _store.dispatch(app_state::PrinterMoveHeadInOutAction{1});
  setEnabled(false);
  _timer->start(stepMs);
}

void MoveHeadMultiple::tick() {
  // With a count of 2 there are 4 steps: out at the press, then in, out, in on three ticks. The
  // fourth tick sends nothing and only ends the cycle, so the last move also gets its full step
  // time before the button is enabled again.
  if (_sent < _steps) {
    _store.dispatch(app_state::PrinterMoveHeadInOutAction{_sent % 2 == 1 ? 0 : 1});
    ++_sent;
    return;
  }
  _timer->stop();
  setEnabled(true);
}

void MoveHeadMultiple::render() {
  const auto colors = ShellColors::current();
  setIcon(_icons.icon(IconKind::timer, _out ? colors.primary : colors.muted));
  // Not the name of the app bar's single move: this one runs the head out
  // and in several times.
  nameIconButton(*this, i18n::t("printer.moveHeadRepeatedly"));
}

}  // namespace ui::shell
