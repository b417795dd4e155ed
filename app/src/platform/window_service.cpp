/*
 * Drives one attached widget as the main window and reports its moves and resizes. Calls that
 * touch the widget first go through ensureInitialized(), so they throw until attach() has been
 * given a window, and again once that widget is destroyed, because the QPointer then reads null.
 * Positions and bounds are in frame coordinates, while the sizes given to the widget are client
 * sizes, so the code converts between them by the frame's extra width and height. Placement rests
 * on availableArea() and the pure function fitWindowToArea().
 */
#include "platform/window_service.h"

#include <algorithm>
#include <stdexcept>

#include <QEvent>
#include <QScreen>
#include <QWindow>

#include "foundation/async.h"
#include "platform/widget_desktop_window.h"

namespace platform {
namespace {

// Keeps the callback (and its captures) alive while its task runs.
QCoro::Task<> runOwned(std::function<QCoro::Task<>()> fn) { co_await fn(); }

// The start of a span of `length` moved to lie inside [lo, lo + room), or
// to `lo` when it is longer than the room.
int placeInside(int start, int length, int lo, int room) { return std::max(lo, std::min(start, lo + room - length)); }

}  // namespace

FittedWindow fitWindowToArea(const std::optional<QRect>& saved, QSize defaultSize, QSize minimum, const QRect& area) {
  // The minimum is cut to the area first: a minimum of 1000x700 in an 800x600 area becomes
  // 800x600, and that reduced value is also returned for the caller to apply.
  const QSize smallest = minimum.boundedTo(area.size());
  const QSize size = (saved ? saved->size() : defaultSize).expandedTo(smallest).boundedTo(area.size());
  QRect bounds(QPoint(), size);
  if (saved) {
    // A saved left of 1800 with width 800 in an area from 0 to 1920 becomes 1120, the last start
    // at which the whole width still fits.
    bounds.moveTopLeft(QPoint(placeInside(saved->left(), size.width(), area.left(), area.width()),
                              placeInside(saved->top(), size.height(), area.top(), area.height())));
  } else {
    bounds.moveTopLeft(QPoint(area.left() + (area.width() - size.width()) / 2,
                              area.top() + (area.height() - size.height()) / 2));
  }
  return {bounds, smallest};
}

// _ownScreens is declared before _screens, so it is already built when its pointer is read here;
// keep that order in the class.
WindowService::WindowService(const ScreenInfo* screens)
    : _ownScreens(screens ? nullptr : std::make_unique<QtScreenInfo>()),
      _screens(screens ? screens : _ownScreens.get()) {}
WindowService::~WindowService() = default;

// The filter leaves the previous window before the new one gets it, so the signals come from a
// single window. Passing null detaches.
void WindowService::attach(QWidget* window) {
  if (_window) _window->removeEventFilter(this);
  _window = window;
  if (_window) _window->installEventFilter(this);
}

void WindowService::ensureInitialized() const {
  if (!_window) throw std::runtime_error("window service: no main window");
}

void WindowService::waitUntilReadyToShow(const WindowOptions& options, std::function<QCoro::Task<>()> ready) {
  ensureInitialized();
  setTitleBarHidden(options.titleBarHidden);
  Qt::WindowStates state = _window->windowState();
  // Only these three bits are cleared, which keeps others such as the active state. It comes
  // before the resize because the size is meant for a normal window, and centring comes after it
  // because center() reads the resulting frame size.
  state &= ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized);
  _window->setWindowState(state);
  if (options.size) _window->resize(*options.size);
  if (options.center) center();
  setWindowFlagKeepingShown(*_window, Qt::Tool, options.skipTaskbar);
  if (ready) foundation::startDetached(runOwned(std::move(ready)), "window ready");
}

void WindowService::setMinimumSize(QSize size) {
  ensureInitialized();
  _window->setMinimumSize(size);
}

void WindowService::show() {
  ensureInitialized();
  _window->show();
}

void WindowService::focus() {
  ensureInitialized();
  _window->raise();
  _window->activateWindow();
}

void WindowService::setPosition(QPoint topLeft) {
  ensureInitialized();
  _window->move(topLeft);
}

void WindowService::setSize(QSize size) {
  ensureInitialized();
  _window->resize(size);
}

void WindowService::setBounds(const QRect& frameBounds) {
  ensureInitialized();
  _window->move(frameBounds.topLeft());
  // The decoration is measured as frame size minus client size. With a frame of 816x639 around a
  // client of 800x600 the extra is 16x39, so bounds of 1016x739 resize the client to 1000x700.
  const QSize frameExtra = _window->frameGeometry().size() - _window->size();
  _window->resize(frameBounds.size() - frameExtra);
}

QRect WindowService::bounds() const {
  ensureInitialized();
  return _window->frameGeometry();
}

QRect WindowService::availableArea() const {
  const std::vector<ScreenDescription> screens = _screens->screens();
  // A screen is matched by name and wins as soon as it is found. Without a match, the first screen
  // is the candidate until a primary one replaces it, and the fixed rectangle serves only when the
  // list is empty.
  const QString current = _window && _window->screen() ? _window->screen()->name() : QString();
  const ScreenDescription* chosen = nullptr;
  for (const auto& screen : screens) {
    if (!current.isEmpty() && screen.name == current) return screen.availableGeometry;
    if (!chosen || screen.primary) chosen = &screen;
  }
  return chosen ? chosen->availableGeometry : QRect(0, 0, 1920, 1080);
}

void WindowService::keepInside(const QRect& area) {
  ensureInitialized();
  const QRect frame = _window->frameGeometry();
  if (area.contains(frame)) return;
  const QSize frameExtra = frame.size() - _window->size();
  // The minimum has to drop before the resize, since a widget cannot be made smaller than its
  // minimum size. The frame's extra is subtracted because the minimum applies to the client area.
  _window->setMinimumSize(_window->minimumSize().boundedTo(area.size() - frameExtra));
  // The current frame stands in for saved bounds, so a window that fits keeps its size and is only
  // moved. An empty QSize() is -1x-1 and therefore grows nothing.
  setBounds(fitWindowToArea(frame, frame.size(), QSize(), area).bounds);
}

void WindowService::center() {
  ensureInitialized();
  const QRect area = availableArea();
  const QSize size = _window->frameGeometry().size();
  _window->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

void WindowService::alignTopCenter() {
  ensureInitialized();
  const QRect area = availableArea();
  _window->move(area.left() + (area.width() - _window->frameGeometry().width()) / 2, area.top());
}

void WindowService::setAlwaysOnTop(bool on) {
  ensureInitialized();
  setWindowFlagKeepingShown(*_window, Qt::WindowStaysOnTopHint, on);
}

bool WindowService::isAlwaysOnTop() const {
  ensureInitialized();
  return _window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void WindowService::setTitleBarHidden(bool hidden) {
  ensureInitialized();
  setWindowFlagKeepingShown(*_window, Qt::FramelessWindowHint, hidden);
}

bool WindowService::isTitleBarHidden() const {
  ensureInitialized();
  return _window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool WindowService::startDragging() {
  ensureInitialized();
  // The handle is null until the widget has a native window, and dragging then reports false.
  QWindow* handle = _window->windowHandle();
  return handle && handle->startSystemMove();
}

bool WindowService::eventFilter(QObject* watched, QEvent* event) {
  // This only observes: the event is passed on, so the window still handles it afterwards.
  if (watched == _window) {
    if (event->type() == QEvent::Move) emit moved(_window->frameGeometry());
    if (event->type() == QEvent::Resize) emit resized(_window->frameGeometry());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace platform
