/*
 * Drives a top-level widget on behalf of the shell and tells the user's moves and resizes from its
 * own. An event filter on the window restarts a timer at each step the user causes, and the timer
 * running out emits the signal. Changes made by the service are bracketed by a flag, and the
 * resulting geometry is remembered, so they start no timer. Once the window is destroyed the calls
 * do nothing or return defaults.
 */
#include "ui/shell/window_service.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ui::shell {

QtWindowService::QtWindowService(QWidget* window, foundation::TimerFactory& timers, std::chrono::milliseconds settle,
                                 QObject* parent)
    : WindowService(parent),
      _window(window),
      _moveSettle(timers.createTimer(this)),
      _resizeSettle(timers.createTimer(this)),
      _settle(settle) {
  _moveSettle->setSingleShot(true);
  _resizeSettle->setSingleShot(true);
  connect(_moveSettle.get(), &foundation::Timer::timeout, this, &WindowService::moved);
  connect(_resizeSettle.get(), &foundation::Timer::timeout, this, &WindowService::resized);
  window->installEventFilter(this);
}

bool QtWindowService::eventFilter(QObject* watched, QEvent* event) {
  // Steps the service made itself are no user move: neither those seen
  // while applying nor late reports of the bounds it applied last.
  if (watched == _window && !_applying && _window->geometry() != _applied) {
    if (event->type() == QEvent::Move) _moveSettle->start(_settle);
    if (event->type() == QEvent::Resize) _resizeSettle->start(_settle);
  }
  // The event is only watched, so it still has to reach the window.
  return false;
}

void QtWindowService::setFlag(Qt::WindowType flag, bool on) {
  // Stops when the flag already stands as asked, which spares the window being hidden and shown
  // again.
  if (!_window || _window->windowFlags().testFlag(flag) == on) return;
  const bool visible = _window->isVisible();
  const QRect geometry = _window->geometry();
  _applying = true;
  _window->setWindowFlag(flag, on);  // hides the window
  // Changing a flag can lose the window's place as well as hide it, so the geometry is put back
  // before the window is shown.
  _window->setGeometry(geometry);
  if (visible) _window->show();
  _applied = _window->geometry();
  _applying = false;
}

void QtWindowService::setTitleBarHidden(bool hidden) { setFlag(Qt::FramelessWindowHint, hidden); }

void QtWindowService::setAlwaysOnTop(bool onTop) { setFlag(Qt::WindowStaysOnTopHint, onTop); }

void QtWindowService::setMinimumSize(QSize size) {
  if (_window) _window->setMinimumSize(size);
}

void QtWindowService::setSize(QSize size, bool /*animate*/) {
  if (!_window) return;
  _applying = true;
  _window->resize(size);
  // Read back from the window rather than taken from the request, as a minimum size can make the
  // two differ.
  _applied = _window->geometry();
  _applying = false;
}

void QtWindowService::setBounds(const QRectF& bounds, bool /*animate*/) {
  if (!_window) return;
  _applying = true;
  _window->setGeometry(bounds.toRect());
  _applied = _window->geometry();
  _applying = false;
}

QRect QtWindowService::screenArea() const {
  // Falls back from the window's screen to the primary one, then to a fixed area when there is no
  // screen at all.
  QScreen* screen = _window && _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
}

void QtWindowService::center() {
  if (!_window) return;
  QRect geometry = _window->geometry();
  geometry.moveCenter(screenArea().center());
  setBounds(geometry, false);
}

void QtWindowService::alignTopCenter() {
  if (!_window) return;
  const QRect area = screenArea();
  QRect geometry = _window->geometry();
  // On an area 1920 wide starting at 0, a window 900 wide gets its left edge at 510.
  geometry.moveTopLeft(QPoint(area.left() + (area.width() - geometry.width()) / 2, area.top()));
  setBounds(geometry, false);
}

void QtWindowService::startDragging() {
  if (_window && _window->windowHandle()) _window->windowHandle()->startSystemMove();
}

QRectF QtWindowService::bounds() const { return _window ? QRectF(_window->geometry()) : QRectF(); }

}  // namespace ui::shell
