// GoogleTest entry point with a Qt GUI application and no widgets, for the
// tests of libraries that must not link Qt Widgets: event loops, timers,
// sockets, images and fonts work as in the program.
#include <cstdlib>

#include <QGuiApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The pool's threads end before the process's exit handlers run: a worker
  // thread still ending then runs OpenSSL's thread clean-up after OpenSSL
  // itself was cleaned up, and crashes.
  QThreadPool::globalInstance()->waitForDone(30000);
  return result;
}
