#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "services/process/program_restart.h"

class QLabel;
class QPushButton;

namespace ui::shell {

// The screen held over the whole window once the database was replaced:
// the program works without a database until it starts again, so nothing
// behind it can be used by mistake. It says so, with a button that restarts
// the program. The window's notice strip is left uncovered (a print key's
// notice is still seen).
class RestartScreen : public QWidget {
  Q_OBJECT

 public:
  // Covers `host` (following its size) from the moment a restart is
  // needed, all but `notices` (a widget inside `host`) while that shows.
  RestartScreen(services::ProgramRestart& restart, QWidget* host, QWidget* notices = nullptr);

  QLabel* title() const { return _title; }
  QLabel* text() const { return _text; }
  QPushButton* restartButton() const { return _restart; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const std::optional<services::ProgramRestart::Needed>& needed);
  void uncoverNotices();

  services::ProgramRestart& _restartService;
  QPointer<QWidget> _notices;
  QLabel* _title;
  QLabel* _text;
  QLabel* _carried;
  QLabel* _own;
  QLabel* _sentSince;
  QLabel* _unreadable;
  QLabel* _notGoingOver;
  QLabel* _maybeSentSince;
  QPushButton* _restart;
};

}  // namespace ui::shell
