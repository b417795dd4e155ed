#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>

#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "platform/window_service.h"

class QWidget;

namespace ui::shell {

// What the shell needs of the main window: title bar, on-top, sizes and
// bounds, centring, top-centre alignment, dragging, and one event after a
// completed move or resize.
class WindowService : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual void setTitleBarHidden(bool hidden) = 0;
  virtual void setAlwaysOnTop(bool onTop) = 0;
  virtual void setMinimumSize(QSize size) = 0;
  virtual void setSize(QSize size, bool animate) = 0;
  virtual void setBounds(const QRectF& bounds, bool animate) = 0;
  virtual void center() = 0;
  // Moves and shrinks the window into the available area of its screen
  // when any part of it lies outside.
  virtual void keepOnScreen() = 0;
  virtual void alignTopCenter() = 0;
  virtual void startDragging() = 0;
  virtual QRectF bounds() const = 0;
  // The size of the available area of the window's screen (empty when no
  // screen is known).
  virtual QSize availableSize() const = 0;

 signals:
  // Once after the window has stopped moving or changing size.
  void moved();
  void resized();
};

// Where the bounds of the two layouts are kept between runs.
class WindowBoundsStore {
 public:
  virtual ~WindowBoundsStore() = default;
  // The saved normal bounds, widened to at least 900 x 600; none when
  // nothing usable is saved.
  virtual std::optional<QRectF> loadNormalBounds() = 0;
  virtual std::optional<QRectF> loadMinimizedBounds() = 0;
  virtual void saveNormalBounds(const QRectF& bounds) = 0;
  virtual void saveMinimizedBounds(const QRectF& bounds) = 0;
};

// The shell's window service over the program's window service. That one
// reports every step of a move or resize; this one reports "moved" and
// "resized" once the window has been still for `settle` (each new step
// starts the wait again), and ignores the steps of its own changes, also
// those the window system reports late (up to `settle` after the change). Animated
// changes are applied at once: the cab computers this runs on have no
// graphics card to spare for window animations.
class PlatformWindowService final : public WindowService {
  Q_OBJECT

 public:
  explicit PlatformWindowService(platform::WindowService& window,
                                 foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                                 std::chrono::milliseconds settle = std::chrono::milliseconds(400),
                                 QObject* parent = nullptr);

  void setTitleBarHidden(bool hidden) override;
  void setAlwaysOnTop(bool onTop) override;
  void setMinimumSize(QSize size) override;
  void setSize(QSize size, bool animate) override;
  void setBounds(const QRectF& bounds, bool animate) override;
  void center() override;
  void keepOnScreen() override;
  void alignTopCenter() override;
  void startDragging() override;
  QRectF bounds() const override;
  QSize availableSize() const override;

 private:
  // Runs one change of the service's own and remembers where it left the
  // window.
  void apply(const std::function<void()>& change);
  void stepSeen(foundation::Timer& settle);

  platform::WindowService& _window;
  std::unique_ptr<foundation::Timer> _moveSettle;
  std::unique_ptr<foundation::Timer> _resizeSettle;
  // Runs for `settle` after each change of the service's own.
  std::unique_ptr<foundation::Timer> _ownChange;
  std::chrono::milliseconds _settle;
  bool _applying = false;
};

// The bounds of both layouts in the preference store, through the window
// bounds persistence.
class PersistedWindowBounds final : public WindowBoundsStore {
 public:
  explicit PersistedWindowBounds(foundation::Preferences& preferences) : _preferences(preferences) {}

  std::optional<QRectF> loadNormalBounds() override;
  std::optional<QRectF> loadMinimizedBounds() override;
  void saveNormalBounds(const QRectF& bounds) override;
  void saveMinimizedBounds(const QRectF& bounds) override;

 private:
  foundation::Preferences& _preferences;
};

}  // namespace ui::shell
