// GoogleTest entry point with a Qt GUI application and no widgets, for the
// tests of libraries that must not link Qt Widgets: event loops, timers,
// sockets, images and fonts work as in the program.
#include <cstdlib>

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
