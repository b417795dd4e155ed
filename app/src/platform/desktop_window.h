#pragma once

#include <QRect>
#include <QSize>

namespace platform {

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

}  // namespace platform
