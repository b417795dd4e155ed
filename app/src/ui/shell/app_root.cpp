#include "ui/shell/app_root.h"

#include <QEvent>
#include <QVBoxLayout>

#include "services/forwarding/forwarding_service.h"
#include "ui/workspace/forwarding/assortment_question_banner.h"
#include "ui/router/error_page.h"
#include "ui/shell/widgets/app_version_banner.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/view_model_connector.h"

namespace ui::shell {

AppRoot::AppRoot(ShellContext context, QWidget* parent)
    : QWidget(parent), _router(context.router), _bars(new MessageBars(context.timers, this)) {
  setObjectName(QStringLiteral("appRoot"));
  AppVersionStrings::followLanguage(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  app_state::Store& store = context.store;
  foundation::TimerFactory& timers = context.timers;
  services::ForwardingService* forwarding = context.forwarding;
  context.messageBars = _bars;
  _shell = new HomeShell(std::move(context), this);
  column->addWidget(_shell, 1);
  _bars->installEventFilter(this);
  placeBars();
  // The assortment question floats over every page while forwarding runs.
  if (forwarding) {
    new forwarding::AssortmentQuestionBanner(nullptr, forwarding, foundation::Clock::system(), timers, this);
  }
  connectViewModel<bool>(
      store, this, [](const app_state::AppState& state) { return state.minimized; },
      [this](bool minimized) { _bars->setSuppressed(minimized); });
  connect(&_router, &Router::locationChanged, this, &AppRoot::navigate);
  navigate(_router.path());
}

void AppRoot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBars();
}

bool AppRoot::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _bars && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) placeBars();
  return QWidget::eventFilter(watched, event);
}

void AppRoot::placeBars() {
  const int across = width();
  const int tall = _bars->hasHeightForWidth() ? _bars->heightForWidth(across) : _bars->sizeHint().height();
  _bars->setGeometry(0, height() - tall, across, tall);
}

void AppRoot::navigate(const QString& path) {
  if (_errorPage) {
    // Navigation may come from the error page's own back button.
    _errorPage->hide();
    _errorPage->deleteLater();
    _errorPage = nullptr;
  }
  if (!_router.isRoute(path)) {
    _shell->hide();
    _errorPage = new ErrorPage(path, _router, this);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, _errorPage, 1);
    return;
  }
  _shell->show();
  _shell->setPage(path, _router.pageBuilder(path));
}

}  // namespace ui::shell
