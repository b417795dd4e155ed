// GoogleTest entry point with a Qt application, so tests can run event loops,
// timers, sockets and (offscreen) widgets.
#include <cstdlib>

#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The pool's threads end before the process's exit handlers run: a worker
  // thread still ending then runs OpenSSL's thread clean-up after OpenSSL
  // itself was cleaned up, and crashes.
  QThreadPool::globalInstance()->waitForDone(30000);
  return result;
}
