/*
 * Shows notices one at a time in a strip, queues the others, and turns failure notices into such
 * bars. Adding, removing and closing meet in showNext, which takes the front of the queue, starts
 * the timer of a bar that has one and redraws. The queue keeps timed bars ahead of lasting ones.
 * Bars are found again by their key, which for a failure notice is its text ID, so a withdrawal or
 * a language change reaches both the queued bars and the one on screen.
 */
#include "ui/shell/widgets/message_bars.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "i18n/texts.h"
#include "program/program.h"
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
  _action = new QPushButton(this);
  _action->setObjectName(QStringLiteral("messageAction"));
  _action->setMinimumHeight(shared_theme::kMinimumTarget);
  _action->hide();
  connect(_action, &QPushButton::clicked, this, [this] {
    // A copy: what it opens may show another bar meanwhile.
    if (auto action = _current ? _current->action : std::function<void()>()) action();
  });
  _close = new QToolButton(this);
  _close->setObjectName(QStringLiteral("closeMessage"));
  _close->setAutoRaise(true);
  _close->setMinimumSize(shared_theme::kMinimumTarget, shared_theme::kMinimumTarget);
  connect(_close, &QToolButton::clicked, this, &MessageBars::closeCurrent);
  i18n::relabelOnLanguageChange(_close, [this] { nameIconButton(*_close, i18n::t("common.closeNotice")); });
  row->addWidget(_text, 1);
  row->addWidget(_action);
  row->addWidget(_close);
  hide();
}

MessageBars* MessageBars::of(QWidget* widget) {
  if (!widget) return nullptr;
  QWidget* window = widget->window();
  // findChild looks only below the window, so the case that the window is itself the message strip
  // is asked first.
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
    // Say L is on screen, L2 is queued, both lasting, and a timed T arrives. T goes before L2,
    // then L goes between them, giving T, L, L2: T shows now and L returns before L2.
    _queue.insert(firstLasting, std::move(bar));
    if (_current && _current->lasting) {
      _timer->stop();
      // Searched again, since the insert above may have made the earlier iterator invalid.
      _queue.insert(std::find_if(_queue.begin(), _queue.end(), [](const MessageBar& queued) { return queued.lasting; }),
                    std::move(*_current));
      // Moving the bar out leaves the optional engaged. Without this reset the check below would
      // still find a current bar, and the timed one would not be shown.
      _current.reset();
    }
  }
  if (!_current) showNext();
}

void MessageBars::remove(const QString& key) {
  // An empty key would match every bar that was given none.
  if (key.isEmpty()) return;
  // The queue is cleared of the key before the current bar closes; otherwise showNext could bring
  // up another bar with the same key.
  std::erase_if(_queue, [&key](const MessageBar& queued) { return queued.key == key; });
  if (_current && _current->key == key) closeCurrent();
}

void MessageBars::retext(const QString& key, const QString& text, const QString& actionText) {
  if (key.isEmpty()) return;
  const auto relabel = [&](MessageBar& bar) {
    bar.text = text;
    // Changes the wording of an existing button only. A bar without a button gets none, and an
    // empty actionText leaves the old label, so retext neither adds nor removes a button.
    if (!bar.actionText.isEmpty() && !actionText.isEmpty()) bar.actionText = actionText;
  };
  for (auto& queued : _queue) {
    if (queued.key == key) relabel(queued);
  }
  if (_current && _current->key == key) {
    relabel(*_current);
    // Only redrawn, not shown anew, so the timer is untouched and the bar keeps the time it has
    // left.
    render();
  }
}

void MessageBars::removeAll() {
  // Emptied first, or closeCurrent would put the next queued bar on screen.
  _queue.clear();
  closeCurrent();
}

void MessageBars::closeCurrent() {
  // Stopped so that the time of the closed bar cannot run out on the one that follows, which may
  // be lasting and start no timer of its own.
  _timer->stop();
  _current.reset();
  showNext();
}

void MessageBars::setSuppressed(bool suppressed) {
  // Holds back only the drawing. The queue and the timer go on, so a timed bar can run out while
  // suppressed.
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
  // Also runs when the queue was empty: without a current bar render hides the strip, and the
  // signal is emitted all the same.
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
  _action->setText(_current->actionText);
  _action->setVisible(!_current->actionText.isEmpty());
  _close->setIcon(_closeIcons.icon(IconKind::close, foreground));
  // The show that takes a bar hides the inherited one, so the widget's own is called by its full
  // name.
  QWidget::show();
  raise();
}

// A later offer for the same notice replaces the earlier one.
void NoticeActions::offer(const std::string& noticeId, NoticeAction action) { _actions[noticeId] = std::move(action); }

const NoticeAction* NoticeActions::find(const std::string& noticeId) const {
  const auto at = _actions.find(noticeId);
  return at == _actions.end() ? nullptr : &at->second;
}

NoticeActions& noticeActions(program::Program& program) {
  return program.once<NoticeActions>([] { return std::make_unique<NoticeActions>(); });
}

namespace {

// The text of a notice in the language chosen now.
QString noticeText(const services::FailureNotices& notices, const std::string& noticeId) {
  const services::FailureNotices::Wording wording = notices.wordingOf(noticeId);
  i18n::Args args;
  for (const std::string& arg : wording.args) args.append(QString::fromStdString(arg));
  return i18n::t(wording.textId.c_str(), args);
}

}  // namespace

// Shows the notices that already stand, then follows the new and the withdrawn ones. The bars are
// the context object of both connections, which therefore end with them. actions may be null,
// which gives bars without buttons; otherwise it is kept as a plain pointer and must live as long
// as the connections and the language callback.
void showFailureNotices(services::FailureNotices& notices, MessageBars& bars, const NoticeActions* actions) {
  const auto actionOf = [actions](const std::string& textId) {
    return actions ? actions->find(textId) : nullptr;
  };
  auto show = [&bars, &notices, actionOf](const std::string& textId) {
    MessageBar bar{noticeText(notices, textId), MessageKind::error, MessageBar::kFailureDuration,
                   notices.isLasting(textId), QString::fromStdString(textId)};
    if (const NoticeAction* offered = actionOf(textId)) {
      bar.actionText = i18n::t(offered->labelId.c_str());
      // The bar holds its own copy of the function and a guarded pointer to the strip, so running
      // it after the strip is gone does nothing.
      bar.action = [run = offered->run, to = QPointer<MessageBars>(&bars)] {
        if (to && run) run(to->window());
      };
    }
    bars.show(std::move(bar));
  };
  for (const std::string& textId : notices.all()) {
    if (!notices.isWithdrawn(textId)) show(textId);
  }
  QObject::connect(&notices, &services::FailureNotices::told, &bars, show);
  QObject::connect(&notices, &services::FailureNotices::withdrawn, &bars,
                   [&bars](const std::string& textId) { bars.remove(QString::fromStdString(textId)); });
  i18n::onLanguageChange(&bars, [&bars, actionOf, told = QPointer<services::FailureNotices>(&notices)] {
    // The callback is tied to the bars, not to the notices, so the notices may be gone by the time
    // the language changes.
    if (!told) return;
    // The list can include withdrawn notices; retext finds no bar with their key and changes
    // nothing.
    for (const std::string& textId : told->all()) {
      const NoticeAction* offered = actionOf(textId);
      bars.retext(QString::fromStdString(textId), noticeText(*told, textId),
                  offered ? i18n::t(offered->labelId.c_str()) : QString());
    }
  });
}

}  // namespace ui::shell
