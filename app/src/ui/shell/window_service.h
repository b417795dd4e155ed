#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>

#include "foundation/timer.h"

class QWidget;

namespace ui::shell {

// What the shell needs of the main window: title bar, on-top, sizes and
// bounds, centring, top-centre alignment, dragging, and one event after a
// completed move or resize. Start-up hands the shell the window service of
// the running program; tests use the Qt form over a plain top-level widget.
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
  virtual void alignTopCenter() = 0;
  virtual void startDragging() = 0;
  virtual QRectF bounds() const = 0;

 signals:
  // Once after the window has stopped moving or changing size.
  void moved();
  void resized();
};

// The window service over a top-level Qt widget. Qt reports every step of
// a move or resize; the service reports "moved"/"resized" once the window
// has been still for `settle` (each new step starts the wait again).
// Animated changes are applied at once: the cab computers this runs on
// have no graphics card to spare for window animations.
class QtWindowService final : public WindowService {
  Q_OBJECT

 public:
  explicit QtWindowService(QWidget* window, foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                           std::chrono::milliseconds settle = std::chrono::milliseconds(400),
                           QObject* parent = nullptr);

  void setTitleBarHidden(bool hidden) override;
  void setAlwaysOnTop(bool onTop) override;
  void setMinimumSize(QSize size) override;
  void setSize(QSize size, bool animate) override;
  void setBounds(const QRectF& bounds, bool animate) override;
  void center() override;
  void alignTopCenter() override;
  void startDragging() override;
  QRectF bounds() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setFlag(Qt::WindowType flag, bool on);
  QRect screenArea() const;

  QPointer<QWidget> _window;
  std::unique_ptr<foundation::Timer> _moveSettle;
  std::unique_ptr<foundation::Timer> _resizeSettle;
  std::chrono::milliseconds _settle;
  // Set while the service itself moves or sizes the window.
  bool _applying = false;
  QRect _applied;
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

}  // namespace ui::shell
