#include "ui/shell/widgets/message_bars.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "i18n/texts.h"
#include "services/process/failure_notices.h"
#include "shared_theme/app_theme.h"
#include "shared_theme/contrast.h"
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
  _queue.push_back(std::move(bar));
  if (!_current) showNext();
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
    _timer->start(duration);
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
  auto show = [&bars](const std::string& textId) {
    bars.show(MessageBar{i18n::t(textId.c_str()), MessageKind::error, MessageBar::kFailureDuration});
  };
  for (const std::string& textId : notices.all()) show(textId);
  QObject::connect(&notices, &services::FailureNotices::told, &bars, show);
}

}  // namespace ui::shell
