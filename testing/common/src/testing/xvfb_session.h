#pragma once

// An X server of the test's own: Xvfb on a display it picks itself
// (-displayfd), so tests running side by side never share one.

#include <memory>
#include <string>

#include <QProcess>

namespace testing_support {

class XvfbSession {
 public:
  // Whether an Xvfb program is installed.
  static bool available();
  // A running server with one screen of `width` × `height` (24-bit), or
  // none when Xvfb is missing or does not come up within ten seconds.
  static std::unique_ptr<XvfbSession> start(int width = 1280, int height = 800);
  ~XvfbSession();

  // ":N"
  const std::string& display() const { return _display; }

 private:
  XvfbSession() = default;
  QProcess _process;
  std::string _display;
};

}  // namespace testing_support
