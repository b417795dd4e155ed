/*
 * Carries out window arrangement calls on a Qt widget; each does nothing while there is no widget.
 * Both flag setters share one helper, which keeps a visible window visible across the change.
 */
#include "platform/desktop_window.h"

#include <QScreen>

namespace platform {

void WidgetDesktopWindow::setFlag(Qt::WindowType flag, bool on) {
  // A flag that already has the wanted value is left alone, so the window does not flicker.
  if (!_window || _window->windowFlags().testFlag(flag) == on) return;
  const bool visible = _window->isVisible();
  _window->setWindowFlag(flag, on);
  // Changing a flag hides the window; show it again as it was.
  if (visible) _window->show();
}

void WidgetDesktopWindow::setTitleBarNormal() { setFlag(Qt::FramelessWindowHint, false); }

void WidgetDesktopWindow::setAlwaysOnTop(bool onTop) { setFlag(Qt::WindowStaysOnTopHint, onTop); }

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
  // The frame counts the title bar and borders, and move() places the frame's corner, so both use
  // the same rectangle.
  QRect frame = _window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  _window->move(frame.topLeft());
}

void WidgetDesktopWindow::setBounds(QRect bounds) {
  if (_window) _window->setGeometry(bounds);
}

}  // namespace platform
