#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/desktop_window.h"

namespace platform {

// Sets or clears a window flag of `window`; a shown window, which the change
// hides, is shown again.
void setWindowFlagKeepingShown(QWidget& window, Qt::WindowType flag, bool on);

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
