#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace platform {

// Sets or clears a window flag of `window`; a shown window, which the change
// hides, is shown again.
void setWindowFlagKeepingShown(QWidget& window, Qt::WindowType flag, bool on);

// The desktop window of the program, as the state's chains arrange it.
class DesktopWindow {
 public:
  virtual ~DesktopWindow() = default;

  // The normal title bar and frame (the mini view has none).
  virtual void setTitleBarNormal() = 0;
  virtual void setAlwaysOnTop(bool onTop) = 0;
  virtual void setMinimumSize(QSize size) = 0;
  virtual void setSize(QSize size) = 0;
  // Centres the window on its screen.
  virtual void center() = 0;
  virtual void setBounds(QRect bounds) = 0;
};

// The desktop window over a top-level widget; does nothing once it is gone.
class WidgetDesktopWindow final : public DesktopWindow {
 public:
  explicit WidgetDesktopWindow(QWidget* window) : _window(window) {}

  void setTitleBarNormal() override;
  void setAlwaysOnTop(bool onTop) override;
  void setMinimumSize(QSize size) override;
  void setSize(QSize size) override;
  void center() override;
  void setBounds(QRect bounds) override;

 private:
  QPointer<QWidget> _window;
};

}  // namespace platform
