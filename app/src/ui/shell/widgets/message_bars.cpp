#include "ui/shell/widgets/message_bars.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include "i18n/texts.h"
#include "services/process/failure_notices.h"
#include "shared_theme/app_theme.h"
#include "shared_theme/contrast.h"
#include "ui/common/icon_button_name.h"
#include "ui/shell/shell_style.h"

namespace ui::shell {

MessageBars::MessageBars(foundation::TimerFactory& timers, QWidget* parent)
    : QWidget(parent), _timer(timers.createTimer(this)) {
  setObjectName(QStringLiteral("messageBars"));
  setAutoFillBackground(true);
  _timer->setSingleShot(true);
  connect(_timer.get(), &foundation::Timer::timeout, this, &MessageBars::closeCurrent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 6, 8, 6);
  _text = new QLabel(this);
  _text->setWordWrap(true);
  _close = new QToolButton(this);
  _close->setObjectName(QStringLiteral("closeMessage"));
  _close->setAutoRaise(true);
  _close->setMinimumSize(shared_theme::kMinimumTarget, shared_theme::kMinimumTarget);
  connect(_close, &QToolButton::clicked, this, &MessageBars::closeCurrent);
  i18n::relabelOnLanguageChange(_close, [this] { nameIconButton(*_close, i18n::t("common.closeNotice")); });
  row->addWidget(_text, 1);
  row->addWidget(_close);
  hide();
}

MessageBars* MessageBars::of(QWidget* widget) {
  if (!widget) return nullptr;
  QWidget* window = widget->window();
  if (auto* bars = qobject_cast<MessageBars*>(window)) return bars;
  return window->findChild<MessageBars*>();
}

void MessageBars::show(MessageBar bar) {
  if (bar.lasting) {
    _queue.push_back(std::move(bar));
  } else {
    // A bar with a time goes before the lasting ones; one on screen steps
    // back for it and comes again after.
    const auto firstLasting =
        std::find_if(_queue.begin(), _queue.end(), [](const MessageBar& queued) { return queued.lasting; });
    _queue.insert(firstLasting, std::move(bar));
    if (_current && _current->lasting) {
      _timer->stop();
      _queue.insert(std::find_if(_queue.begin(), _queue.end(), [](const MessageBar& queued) { return queued.lasting; }),
                    std::move(*_current));
      _current.reset();
    }
  }
  if (!_current) showNext();
}

void MessageBars::remove(const QString& key) {
  if (key.isEmpty()) return;
  std::erase_if(_queue, [&key](const MessageBar& queued) { return queued.key == key; });
  if (_current && _current->key == key) closeCurrent();
}

void MessageBars::retext(const QString& key, const QString& text) {
  if (key.isEmpty()) return;
  for (auto& queued : _queue) {
    if (queued.key == key) queued.text = text;
  }
  if (_current && _current->key == key) {
    _current->text = text;
    render();
  }
}

void MessageBars::removeAll() {
  _queue.clear();
  closeCurrent();
}

void MessageBars::closeCurrent() {
  _timer->stop();
  _current.reset();
  showNext();
}

void MessageBars::setSuppressed(bool suppressed) {
  _suppressed = suppressed;
  render();
}

void MessageBars::showNext() {
  if (!_queue.empty()) {
    _current = std::move(_queue.front());
    _queue.pop_front();
    // An error stays until it is dismissed or long enough to be read
    // between two glances away from the work.
    const auto duration = _current->kind == MessageKind::error ? std::max(_current->duration, MessageBar::kErrorDuration)
                                                               : _current->duration;
    if (!_current->lasting) _timer->start(duration);
  }
  render();
  emit currentChanged();
}

void MessageBars::render() {
  if (!_current || _suppressed) {
    hide();
    return;
  }
  const auto kind = _current->kind == MessageKind::success ? shared_theme::NoticeKind::success
                    : _current->kind == MessageKind::error  ? shared_theme::NoticeKind::error
                                                            : shared_theme::NoticeKind::info;
  const auto [background, foreground] = shared_theme::noticeColors(shared_theme::AppTheme::current().colors(), kind);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, foreground);
  setPalette(palette);
  // The application's style sheet colours every label; the notice's own
  // text colour goes the same way, or it would be drawn in the page's.
  _text->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(shared_theme::cssColor(foreground)));
  _text->setText(_current->text);
  _close->setIcon(_closeIcons.icon(IconKind::close, foreground));
  QWidget::show();
  raise();
}

void showFailureNotices(services::FailureNotices& notices, MessageBars& bars) {
  auto show = [&bars, &notices](const std::string& textId) {
    bars.show(MessageBar{i18n::t(textId.c_str()), MessageKind::error, MessageBar::kFailureDuration,
                         notices.isLasting(textId), QString::fromStdString(textId)});
  };
  for (const std::string& textId : notices.all()) {
    if (!notices.isWithdrawn(textId)) show(textId);
  }
  QObject::connect(&notices, &services::FailureNotices::told, &bars, show);
  QObject::connect(&notices, &services::FailureNotices::withdrawn, &bars,
                   [&bars](const std::string& textId) { bars.remove(QString::fromStdString(textId)); });
  i18n::onLanguageChange(&bars, [&bars, told = QPointer<services::FailureNotices>(&notices)] {
    if (!told) return;
    for (const std::string& textId : told->all()) bars.retext(QString::fromStdString(textId), i18n::t(textId.c_str()));
  });
}

}  // namespace ui::shell
