/*
 * Lays out the shell's main controls in one row and ties them to the store. boundButton() turns
 * the state into a ButtonLook, draws the button from it and hands a click to a callback; where
 * that callback dispatches an action, the button changes only once the new state comes back.
 * Toggles read the state again at the press instead of keeping a copy of their own. The store is
 * captured by reference, so it must outlive the buttons.
 */
#include "ui/shell/widgets/app_bar.h"

#include <memory>

#include <QHBoxLayout>

#include "i18n/texts.h"
#include "ui/shell/widgets/connection_indicator.h"
#include "ui/shell/widgets/move_head_multiple.h"
#include "ui/view_model_connector.h"
#include "ui/common/icon_button_name.h"

namespace ui::shell {

using app_state::AppState;
using app_state::Store;

namespace {

// The printer's state as it stands at a press: a toggle sends the opposite.
app_state::PrinterState printerNow(const Store& store) {
  return viewModelNow<app_state::PrinterState>(store, [](const AppState& state) { return *state.printer; });
}

}  // namespace

// `look` must depend on nothing but the state it is given: the button is drawn again when the
// resulting ButtonLook differs, so a change in anything else it read would go unnoticed.
QToolButton* boundButton(Store& store, QWidget* parent, const QString& name,
                         std::function<ButtonLook(const AppState&)> look, std::function<void(Store&)> press) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  // Held through a shared pointer so that copies of the render callback use the same icon object,
  // which lives as long as the last of them.
  auto icons = std::make_shared<KeptShellIcons>();
  connectViewModel<ButtonLook>(store, button, std::move(look), [button, icons](const ButtonLook& shown) {
    const auto colors = ShellColors::current();
    button->setIcon(icons->icon(shown.icon, shown.active ? colors.primary : colors.muted));
    button->setEnabled(shown.enabled);
    // The look carries only the text's id. A language change leaves the look equal, so the
    // connection has to ask for that extra render itself.
    nameIconButton(*button, i18n::t(shown.tooltip));
  })->rerenderOnLanguageChange();
  QObject::connect(button, &QToolButton::clicked, button, [&store, press = std::move(press)] { press(store); });
  return button;
}

AppBar::AppBar(Store& store, foundation::TimerFactory& timers, std::function<QWidget*(QWidget*)> gpsIndicators,
               std::function<void()> showLog, QWidget* parent)
    : QScrollArea(parent) {
  setObjectName(QStringLiteral("appBar"));
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFixedHeight(52);
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->setSpacing(4);
  // The stretch comes first, so spare width gathers before the controls; in a narrow window it
  // shrinks to nothing and the row scrolls.
  layout->addStretch();
  // The GPS fix indicator and the NMEA status hold the bar's first places;
  // their slot stays in the row (empty, taking no room) until the GPS
  // feature gives them.
  auto* gpsSlot = new QWidget(row);
  gpsSlot->setObjectName(QStringLiteral("gpsIndicatorsSlot"));
  auto* gpsLayout = new QHBoxLayout(gpsSlot);
  gpsLayout->setContentsMargins(0, 0, 0, 0);
  gpsLayout->setSpacing(4);
  if (gpsIndicators) gpsLayout->addWidget(gpsIndicators(gpsSlot));
  layout->addWidget(gpsSlot);

  layout->addWidget(boundButton(
      store, row, QStringLiteral("logButton"),
      [](const AppState&) { return ButtonLook{IconKind::list, false, true, "log.show"}; },
      [showLog](Store&) {
        if (showLog) showLog();
      }));
  layout->addWidget(boundButton(
      store, row, QStringLiteral("restartButton"),
      [](const AppState& state) {
        return ButtonLook{IconKind::restart, false, state.printer->connected, "printer.restart"};
      },
      [](Store& s) { s.dispatch(app_state::PrinterResetAction{}); }));
  layout->addWidget(boundButton(
      store, row, QStringLiteral("headHomeIndicator"),
      [](const AppState& state) {
        // The press does nothing, but the button stays enabled so that its icon keeps the active
        // or muted colour instead of the disabled look.
        const bool home = state.printer->headHome != 0;
        return ButtonLook{IconKind::home, home, true, home ? "printer.headHome" : "printer.headOut"};
      },
      [](Store&) {}));
  layout->addWidget(new MoveHeadMultiple(store, timers, row));
  layout->addWidget(boundButton(
      store, row, QStringLiteral("radiatorButton"),
      [](const AppState& state) {
        // The tooltip names what a press will do, not the present state: while the radiator is on
        // it reads "printer.radiatorOff", and the press sends 0.
        const bool on = state.printer->radiatorActive;
        return ButtonLook{IconKind::flame, on, true, on ? "printer.radiatorOff" : "printer.radiatorOn"};
      },
      [](Store& s) { s.dispatch(app_state::PrinterRadiatorActiveAction{printerNow(s).radiatorActive ? 0 : 1}); }));
  layout->addWidget(boundButton(
      store, row, QStringLiteral("moveHeadButton"),
      [](const AppState& state) {
        const bool out = state.printer->moveHeadInOut;
        return ButtonLook{IconKind::arrowUp, out, true, out ? "printer.moveHeadIn" : "printer.moveHeadOut"};
      },
      [](Store& s) { s.dispatch(app_state::PrinterMoveHeadInOutAction{printerNow(s).moveHeadInOut ? 0 : 1}); }));
  layout->addWidget(boundButton(
      store, row, QStringLiteral("powerPlaneButton"),
      [](const AppState& state) {
        const bool on = state.printer->powerPlaneActive;
        const bool connected = state.printer->connected;
        // The active colour needs both flags. With the plane on but the printer disconnected, the
        // button is muted and disabled, while its tooltip still follows `on` alone.
        return ButtonLook{IconKind::power, on && connected, connected,
                          on ? "printer.powerPlaneOff" : "printer.powerPlaneOn"};
      },
      [](Store& s) {
        s.dispatch(app_state::PrinterPowerPlaneSetStateAction{!printerNow(s).powerPlaneActive});
      }));
  layout->addWidget(new ConnectionIndicator(store, row));
  layout->addWidget(boundButton(
      store, row, QStringLiteral("miniViewButton"),
      [](const AppState&) { return ButtonLook{IconKind::collapse, false, true, "printer.miniView"}; },
      [](Store& s) { s.dispatch(app_state::AppSetWindowStateAction{true}); }));
  // Set last because a scroll area needs the widget's layout in place beforehand; it also takes
  // ownership of the row.
  setWidget(row);
}

}  // namespace ui::shell
