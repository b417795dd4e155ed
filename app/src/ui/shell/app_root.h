#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/shell/home_shell.h"

namespace ui {
class ErrorPage;
}

namespace ui::shell {

// The content of the main window, driven by the router: the home shell
// around the page of a known route, or the error page on its own for a
// location that matches no route; the message bars along the bottom, over
// the page (a bar coming or going never resizes the page and its map).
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

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void navigate(const QString& path);
  // Lays the bars along the bottom edge, as tall as they need.
  void placeBars();

  Router& _router;
  MessageBars* _bars;
  HomeShell* _shell;
  QPointer<ErrorPage> _errorPage;
};

}  // namespace ui::shell
