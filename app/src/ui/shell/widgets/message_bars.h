#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QWidget>

#include "foundation/timer.h"
#include "ui/shell/shell_style.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace program {
class Program;
}
namespace services {
class FailureNotices;
}

namespace ui::shell {

enum class MessageKind { info, success, error };

struct MessageBar {
  // The time a bar shows when none is given.
  static constexpr std::chrono::milliseconds kDefaultDuration{4000};
  // The time a failure notice shows.
  static constexpr std::chrono::milliseconds kFailureDuration{15000};
  // The least time an error bar shows, whatever time it is given.
  static constexpr std::chrono::milliseconds kErrorDuration{10000};

  QString text;
  MessageKind kind = MessageKind::info;
  std::chrono::milliseconds duration = kDefaultDuration;
  // A lasting bar has no time: it stays until it is closed or removed by its
  // key. Another bar shown meanwhile goes before it and it comes back after.
  bool lasting = false;
  // What names the bar for remove and retext (a failure notice's text id).
  QString key = QString();
  // A button beside the text (none when `actionText` is empty): the way to
  // what the bar asks the operator to do. Pressing it leaves the bar.
  QString actionText = QString();
  std::function<void()> action = {};
};

// The transient message bars along the bottom of the window: one at a time,
// in the order they were shown; each closes after its time (an error bar
// after kErrorDuration at the least) or with its close button, and the next
// one follows. Pages and dialogs reach the
// window's bars through MessageBars::of.
class MessageBars : public QWidget {
  Q_OBJECT

 public:
  explicit MessageBars(foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                       QWidget* parent = nullptr);

  // The bars of the window that holds `widget`; null when it has none.
  static MessageBars* of(QWidget* widget);

  // Queues a bar; it shows at once when no other bar is showing.
  void show(MessageBar bar);
  // Closes the bar on screen and drops the queued ones.
  void removeAll();
  // Closes the bar on screen; the next queued one follows.
  void closeCurrent();
  // Closes or drops the bars with the key.
  void remove(const QString& key);
  // Gives the bars with the key a new text, and their button a new one
  // when they have a button (after a language switch).
  void retext(const QString& key, const QString& text, const QString& actionText = QString());

  // While suppressed (the mini view has no room for them) the bars stay
  // out of sight; they keep their order and times.
  void setSuppressed(bool suppressed);

  std::optional<MessageBar> current() const { return _current; }
  std::size_t queued() const { return _queue.size(); }
  QToolButton* closeButton() const { return _close; }
  // The button of the bar on screen that has one (MessageBar::action).
  QPushButton* actionButton() const { return _action; }

 signals:
  void currentChanged();

 private:
  void showNext();
  void render();

  std::unique_ptr<foundation::Timer> _timer;
  std::optional<MessageBar> _current;
  std::deque<MessageBar> _queue;
  bool _suppressed = false;
  QLabel* _text;
  QPushButton* _action;
  QToolButton* _close;
  // The close button's icon of each look, drawn once: an icon made anew at
  // every notice leaves a new entry in the toolkit's pixmap cache.
  KeptShellIcons _closeIcons;
};

// What a failure notice offers beside its text: the text id of its button
// and what the button does, given the window the bar shows in.
struct NoticeAction {
  std::string labelId;
  std::function<void(QWidget* window)> run;
};

// The buttons failure notices offer, by the notice's text id, each offered
// by the feature that answers the notice (the database dialog for a
// database the start could not open).
class NoticeActions {
 public:
  void offer(const std::string& noticeId, NoticeAction action);
  const NoticeAction* find(const std::string& noticeId) const;

 private:
  std::map<std::string, NoticeAction> _actions;
};

// The program's notice actions, made on first use.
NoticeActions& noticeActions(program::Program& program);

// Shows every failure notice, those told already and those told later, as
// an error bar in the current language, each once, with the button
// `actions` offers for it; a lasting notice stays until it is closed or
// withdrawn, and follows a language switch.
void showFailureNotices(services::FailureNotices& notices, MessageBars& bars, const NoticeActions* actions = nullptr);

}  // namespace ui::shell
