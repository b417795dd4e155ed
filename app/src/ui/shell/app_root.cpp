#include "ui/shell/app_root.h"

#include <QVBoxLayout>

#include "ui/shell/widgets/assortment_question_banner.h"
#include "ui/shell/error_page.h"
#include "ui/shell/widgets/app_version_banner.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/view_model_connector.h"

namespace ui::shell {

AppRoot::AppRoot(ShellContext context, QWidget* parent)
    : QWidget(parent),
      _router(context.router),
      _strip(new QWidget(this)),
      _bars(new MessageBars(context.timers, _strip)) {
  setObjectName(QStringLiteral("appRoot"));
  AppVersionStrings::followLanguage(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  app_state::Store& store = context.store;
  foundation::TimerFactory& timers = context.timers;
  services::ForwardingService* forwarding = context.forwarding;
  context.messageBars = _bars;
  context.noticeStrip = _strip;
  _strip->setObjectName(QStringLiteral("noticeStrip"));
  _strip->hide();  // until the shell lays it out
  _strip->setMinimumHeight(kNoticeStripHeight);
  auto* notices = new QVBoxLayout(_strip);
  notices->setContentsMargins(0, 0, 0, 0);
  notices->setSpacing(0);
  notices->addStretch(1);
  // The assortment question of every page while forwarding runs; a print
  // notice gives way to it (the question says as much), an error does not.
  if (forwarding) {
    auto* question =
        new AssortmentQuestionBanner(nullptr, forwarding, foundation::Clock::system(), timers, _strip);
    notices->addWidget(question);
    connect(question, &AssortmentQuestionBanner::shownChanged, this, [this](bool shown) {
      if (shown && _bars->current() && _bars->current()->kind != MessageKind::error) _bars->closeCurrent();
    });
  }
  notices->addWidget(_bars);
  _shell = new HomeShell(std::move(context), this);
  column->addWidget(_shell, 1);
  // The mini view has no room for the strip (the shell leaves it out).
  connectViewModel<bool>(
      store, this, [](const app_state::AppState& state) { return state.minimized; },
      [this](bool minimized) { _bars->setSuppressed(minimized); });
  connect(&_router, &Router::locationChanged, this, &AppRoot::navigate);
  navigate(_router.path());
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
