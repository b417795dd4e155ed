/*
 * Applies window requests to a widget held by a QPointer, so each method tests the pointer first
 * and falls through once the widget is destroyed.
 */
#include "platform/widget_desktop_window.h"

#include <QScreen>

namespace platform {

void setWindowFlagKeepingShown(QWidget& window, Qt::WindowType flag, bool on) {
  // Leaving early when the flag already has the wanted value spares a shown window a needless hide
  // and show.
  if (window.windowFlags().testFlag(flag) == on) return;
  const bool visible = window.isVisible();
  window.setWindowFlag(flag, on);
  // Changing a flag hides the window; show it again as it was.
  if (visible) window.show();
}

void WidgetDesktopWindow::setTitleBarNormal() {
  if (_window) setWindowFlagKeepingShown(*_window, Qt::FramelessWindowHint, false);
}

void WidgetDesktopWindow::setAlwaysOnTop(bool onTop) {
  if (_window) setWindowFlagKeepingShown(*_window, Qt::WindowStaysOnTopHint, onTop);
}

void WidgetDesktopWindow::setMinimumSize(QSize size) {
  if (_window) _window->setMinimumSize(size);
}

void WidgetDesktopWindow::setSize(QSize size) {
  if (_window) _window->resize(size);
}

void WidgetDesktopWindow::center() {
  if (!_window) return;
  QScreen* screen = _window->screen();
  if (!screen) return;
  // Centring uses the outer frame because move() places the frame's top left corner, not the
  // client area's.
  QRect frame = _window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  _window->move(frame.topLeft());
}

void WidgetDesktopWindow::setBounds(QRect bounds) {
  if (_window) _window->setGeometry(bounds);
}

}  // namespace platform
