#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "platform/screen_info.h"

namespace platform {

// How the main window is prepared before it is shown.
struct WindowOptions {
  std::optional<QSize> size;
  bool center = false;
  bool skipTaskbar = false;
  bool titleBarHidden = false;
};

// Where a window opens on a screen's available area, and the minimum size it
// gets there.
struct FittedWindow {
  QRect bounds;
  QSize minimum;

  bool operator==(const FittedWindow&) const = default;
};

// Fits a window into `area`: the saved bounds (else `defaultSize`, centred)
// grown to `minimum` and shrunk to the area, moved inside it when any part
// lies outside; the minimum yields to an area smaller than itself.
FittedWindow fitWindowToArea(const std::optional<QRect>& saved, QSize defaultSize, QSize minimum, const QRect& area);

// Management of the program's main window: prepare and show, sizes and
// bounds, centring, always-on-top, title bar, focus, and a signal after each
// move or resize. Works on the window given with attach().
class WindowService : public QObject {
  Q_OBJECT

 public:
  // The screens come from `screens` (which must outlive the service), or
  // from the toolkit when none is given.
  explicit WindowService(const ScreenInfo* screens = nullptr);
  ~WindowService() override;

  // The window this service manages (the main window).
  void attach(QWidget* window);
  QWidget* window() const { return _window; }
  // Makes sure a window is attached; throws std::runtime_error when none is.
  void ensureInitialized() const;

  // Normal title bar (or hidden), out of full screen, not maximised,
  // restored when minimised, the size set, centred when asked, task-bar
  // presence set; then `ready` is started without waiting for it.
  void waitUntilReadyToShow(const WindowOptions& options, std::function<QCoro::Task<>()> ready);

  void setMinimumSize(QSize size);
  void show();
  void focus();
  void setPosition(QPoint topLeft);
  void setSize(QSize size);
  void setBounds(const QRect& frameBounds);
  // The outer bounds of the window (frame included where the platform has one).
  QRect bounds() const;
  // The available area of the window's screen (else the primary screen).
  QRect availableArea() const;
  // Moves and shrinks the shown window, frame included, into `area` when
  // any part of it lies outside; its minimum size yields where it must.
  void keepInside(const QRect& area);
  // Centred on the available area of the window's screen.
  void center();
  // Top-centre of the available area of the window's screen.
  void alignTopCenter();
  void setAlwaysOnTop(bool on);
  bool isAlwaysOnTop() const;
  void setTitleBarHidden(bool hidden);
  bool isTitleBarHidden() const;
  // Lets the user drag the window with the pointer that is down now (a
  // window without a title bar); false where the platform cannot.
  bool startDragging();

 signals:
  // After a move or resize of the window, with its new bounds.
  void moved(QRect bounds);
  void resized(QRect bounds);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<ScreenInfo> _ownScreens;
  const ScreenInfo* _screens;
  QPointer<QWidget> _window;
};

}  // namespace platform
