/*
 * Stands between the shell and the platform window, and between the shell and the stored bounds.
 * Raw move and resize steps are gathered until they settle and then reported once as moved or
 * resized, while changes the program makes itself are kept out of those signals. This matters
 * because the shell saves the bounds on each signal: without the filter, a default or corrected
 * position would be stored as the user's choice.
 */
#include "ui/shell/shell_window.h"

#include "foundation/logger.h"
#include "services/preferences/preference_cache.h"
#include "services/preferences/window_bounds_persistence.h"

namespace ui::shell {

using services::WindowBoundsPersistence;

PlatformWindowService::PlatformWindowService(platform::WindowService& window, foundation::TimerFactory& timers,
                                             std::chrono::milliseconds settle, QObject* parent)
    : WindowService(parent),
      _window(window),
      _moveSettle(timers.createTimer(this)),
      _resizeSettle(timers.createTimer(this)),
      _ownChange(timers.createTimer(this)),
      _settle(settle) {
  _ownChange->setSingleShot(true);
  _moveSettle->setSingleShot(true);
  _resizeSettle->setSingleShot(true);
  connect(_moveSettle.get(), &foundation::Timer::timeout, this, &WindowService::moved);
  connect(_resizeSettle.get(), &foundation::Timer::timeout, this, &WindowService::resized);
  connect(&window, &platform::WindowService::moved, this,
          [this](const QRect&) { stepSeen(*_moveSettle); });
  connect(&window, &platform::WindowService::resized, this,
          [this](const QRect&) { stepSeen(*_resizeSettle); });
}

void PlatformWindowService::stepSeen(foundation::Timer& settle) {
  // Steps of a change of our own, seen while it runs or reported late by the
  // window system, are no move by the user.
  if (_applying || _ownChange->isActive()) return;
  // Every step starts the wait afresh. With a settle time of 300 ms and steps at 0, 100 and 200
  // ms, the one signal comes at about 500 ms.
  settle.start(_settle);
}

// Every change of the window by the program must go through here. The flag covers steps reported
// during the call, the _ownChange timer those that arrive up to one settle time later. Stopping
// the two settle timers also drops a step that was still waiting, and calls in a row extend the
// quiet time from the last one.
void PlatformWindowService::apply(const std::function<void()>& change) {
  _applying = true;
  change();
  _applying = false;
  _moveSettle->stop();
  _resizeSettle->stop();
  _ownChange->start(_settle);
}

void PlatformWindowService::setTitleBarHidden(bool hidden) {
  apply([&] { _window.setTitleBarHidden(hidden); });
}

void PlatformWindowService::setAlwaysOnTop(bool onTop) {
  apply([&] { _window.setAlwaysOnTop(onTop); });
}

void PlatformWindowService::setMinimumSize(QSize size) {
  apply([&] { _window.setMinimumSize(size); });
}

void PlatformWindowService::setSize(QSize size, bool /*animate*/) {
  apply([&] { _window.setSize(size); });
}

void PlatformWindowService::setBounds(const QRectF& bounds, bool /*animate*/) {
  // The platform window works in whole pixels, so fractional bounds are rounded here; the animate
  // argument has no effect.
  apply([&] { _window.setBounds(bounds.toRect()); });
}

void PlatformWindowService::center() {
  apply([&] { _window.center(); });
}

void PlatformWindowService::keepOnScreen() {
  apply([&] { _window.keepInside(_window.availableArea()); });
}

void PlatformWindowService::alignTopCenter() {
  apply([&] { _window.alignTopCenter(); });
}

void PlatformWindowService::startDragging() {
  // Not wrapped in apply, because a drag is the user's own move and has to be reported and saved.
  if (_window.window()) _window.startDragging();
}

QRectF PlatformWindowService::bounds() const { return QRectF(_window.bounds()); }

QSize PlatformWindowService::availableSize() const { return _window.availableArea().size(); }

// An empty result tells setUpWindow that nothing is stored, and it then picks the default size and
// place.
std::optional<QRectF> PersistedWindowBounds::loadNormalBounds() {
  return WindowBoundsPersistence::loadNormalBounds(_preferences);
}

std::optional<QRectF> PersistedWindowBounds::loadMinimizedBounds() {
  return WindowBoundsPersistence::loadMinimizedBounds(_preferences);
}

// A store that cannot be written loses the bounds, never the window.
void PersistedWindowBounds::saveNormalBounds(const QRectF& bounds) {
  try {
    WindowBoundsPersistence::saveNormalBounds(bounds, _preferences);
  } catch (const foundation::PreferencesError& error) {
    foundation::logger().w("window bounds: not saved", error.what());
  }
}

// The mini view's bounds are stored apart from the normal ones, so each layout returns to its own
// place. Only a PreferencesError is caught; other exceptions pass through.
void PersistedWindowBounds::saveMinimizedBounds(const QRectF& bounds) {
  try {
    WindowBoundsPersistence::saveMinimizedBounds(bounds, _preferences);
  } catch (const foundation::PreferencesError& error) {
    foundation::logger().w("window bounds: not saved", error.what());
  }
}

}  // namespace ui::shell
