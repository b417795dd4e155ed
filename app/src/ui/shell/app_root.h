#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/shell/home_shell.h"

namespace ui::shell {

class ErrorPage;

// The content of the main window, driven by the router: the home shell
// around the page of a known route, or the error page on its own for a
// location that matches no route; the notice strip, a row of its own
// under the page (beside the side menu) holding the assortment question and
// the message bars, where they cover no control of a page, of the app bar or
// of the side menu. The strip keeps its height while empty, so a bar or a question
// coming or going does not resize the page and its map (only one that
// needs more than the strip's height makes it taller for its time).
//
// Start-up builds it with the shell's collaborators, registers the
// navigation listeners (registerNavigationListeners) and shows it in the
// main window; the page of each route comes from the router's builders.
class AppRoot : public QWidget {
  Q_OBJECT

 public:
  // The shell's notices go to the root's own message bars.
  AppRoot(ShellContext context, QWidget* parent = nullptr);

  HomeShell* shell() const { return _shell; }
  // The error page on screen, or null.
  ErrorPage* errorPage() const { return _errorPage; }
  MessageBars* messageBars() const { return _bars; }
  // The row under the page with the question and the bars.
  QWidget* noticeStrip() const { return _strip; }

  // The height the notice strip keeps while empty: one bar with its close
  // button, or the question.
  static constexpr int kNoticeStripHeight = 64;

 private:
  void navigate(const QString& path);

  Router& _router;
  QWidget* _strip;
  MessageBars* _bars;
  HomeShell* _shell;
  QPointer<ErrorPage> _errorPage;
};

}  // namespace ui::shell
