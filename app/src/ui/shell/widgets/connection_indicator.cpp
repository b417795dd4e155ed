/*
 * Shows the printer link as a 24-pixel icon centred in a fixed 32-pixel square. The connected flag
 * taken from the store is kept in the widget, so that a language change can renew icon and wording
 * from it without reading the store again.
 */
#include "ui/shell/widgets/connection_indicator.h"

#include "i18n/texts.h"
#include "ui/shell/shell_style.h"
#include "ui/view_model_connector.h"
#include "ui/common/icon_button_name.h"

namespace ui::shell {

ConnectionIndicator::ConnectionIndicator(app_state::Store& store, QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("connectionIndicator"));
  setFixedSize(32, 32);
  setAlignment(Qt::AlignCenter);
  connectViewModel<bool>(
      store, this, [](const app_state::AppState& state) { return state.printer->connected; },
      [this](bool connected) {
        _connected = connected;
        render();
      });
  i18n::relabelOnLanguageChange(this, [this] { render(); });
}

void ConnectionIndicator::render() {
  const auto colors = ShellColors::current();
  setPixmap(shellIcon(IconKind::link, _connected ? colors.primary : colors.muted).pixmap(24, 24));
  nameIconButton(*this, i18n::t(_connected ? "printer.connected" : "printer.notConnected"));
}

}  // namespace ui::shell
