#pragma once

#include <functional>

#include <QScrollArea>
#include <QToolButton>

#include "foundation/timer.h"
#include "state/store.h"
#include "ui/shell/shell_style.h"

namespace ui::shell {

// How one app-bar control looks for a state: its icon, whether it shows the
// active colour, whether it can be pressed, and the id of its tooltip.
struct ButtonLook {
  IconKind icon = IconKind::list;
  bool active = false;
  bool enabled = true;
  const char* tooltip = "";
  bool operator==(const ButtonLook& other) const {
    return icon == other.icon && active == other.active && enabled == other.enabled &&
           QByteArrayView(tooltip) == QByteArrayView(other.tooltip);
  }
};

// A tool button bound to the store: re-rendered only when its look changes;
// a press calls `press` with the state of that moment.
QToolButton* boundButton(app_state::Store& store, QWidget* parent, const QString& name,
                         std::function<ButtonLook(const app_state::AppState&)> look,
                         std::function<void(app_state::Store&)> press);

// The app bar's actions in one row that scrolls sideways when the window is
// narrow: the slot of the GPS indicators ("gpsIndicatorsSlot", empty when
// none are given), log, restart, head home, move
// head several times, radiator, move head, power plane, connection, and the
// mini view.
class AppBar : public QScrollArea {
  Q_OBJECT

 public:
  AppBar(app_state::Store& store, foundation::TimerFactory& timers, std::function<QWidget*(QWidget*)> gpsIndicators,
         std::function<void()> showLog, QWidget* parent = nullptr);
};

}  // namespace ui::shell
