#include "ui/shell/widgets/message_bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "i18n/texts.h"
#include "services/failure_notices.h"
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
    _timer->start(_current->duration);
  }
  render();
  emit currentChanged();
}

void MessageBars::render() {
  if (!_current || _suppressed) {
    hide();
    return;
  }
  const auto colors = ShellColors::current();
  QColor background = colors.onSurface, foreground = colors.surface;
  if (_current->kind == MessageKind::success) background = colors.success, foreground = colors.onSuccess;
  if (_current->kind == MessageKind::error) background = colors.error, foreground = colors.onError;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, foreground);
  setPalette(palette);
  _text->setText(_current->text);
  _close->setIcon(shellIcon(IconKind::close, foreground));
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
