/*
 * Turns a change of the print completion time in the store into a message bar. The subscription
 * compares the time before and after each store update and calls onPrint only when they differ;
 * onPrint then picks the bar by whether the marking carries an error. The widget itself only hosts
 * the body it is given.
 */
#include "ui/shell/widgets/print_completed_listener.h"

#include <QVBoxLayout>

#include "foundation/logger.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "ui/router/update_listener.h"
#include "ui/shell/widgets/message_bars.h"

namespace ui::shell {

PrintCompletedListener::PrintCompletedListener(app_state::Store& store, MessageBars& bars, QWidget* body,
                                               QWidget* parent)
    : QWidget(parent), _bars(bars) {
  setObjectName(QStringLiteral("printCompletedListener"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  body->setParent(this);
  column->addWidget(body);
  foundation::logger().d("PrintCompletedListener: subscribing to print completions");
  _subscription = updateListener(
      store, [this](app_state::Store&, const app_state::AppState& state) { onPrint(state); },
      [](const app_state::AppState& previous, const app_state::AppState& current) {
        return previous.printer->marking->completedAt != current.printer->marking->completedAt;
      },
      this);
}

// The subscribed callback uses this object, so it is cut off before the members go.
PrintCompletedListener::~PrintCompletedListener() { QObject::disconnect(_subscription); }

void PrintCompletedListener::onPrint(const app_state::AppState& state) {
  const auto& marking = *state.printer->marking;
  // Clearing the time is a change too, but no print has ended then.
  if (!marking.completedAt) return;
  if (!marking.error) {
    // Without this the success would wait its turn, for instance behind an error bar that shows
    // for at least 10 s.
    _bars.removeAll();
    _bars.show({i18n::t("printer.printCompleted",
                        {QString::fromStdString(marking.row1), QString::fromStdString(marking.row2)}),
                MessageKind::success, std::chrono::seconds(2)});
  } else {
    // The failure's code, read as its text in the operator's language.
    _bars.show({i18n::t("printer.printError", {i18n::errorText(*marking.error)}), MessageKind::error,
                MessageBar::kDefaultDuration});
  }
}

}  // namespace ui::shell
