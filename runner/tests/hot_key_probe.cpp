// Registers Ctrl+Tab and Ctrl+Shift+Tab as global hot keys on the X display
// and writes a line for each press; ends after Ctrl+Tab. Exit code 2 when a
// registration is refused, 3 when nothing was pressed within 30 s.
#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "platform/global_hot_keys.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  auto keys = platform::GlobalHotKeys::create();
  try {
    if (!keys->isSystemWide()) throw platform::HotKeyError("no X server");
    keys->registerHotKey({"print", Qt::Key_Tab, Qt::ControlModifier}, [] {
      std::puts("pressed ctrl+tab");
      std::fflush(stdout);
      QCoreApplication::quit();
    });
    keys->registerHotKey({"second print", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier}, [] {
      std::puts("pressed ctrl+shift+tab");
      std::fflush(stdout);
    });
  } catch (const platform::HotKeyError&) {
    std::puts("refused");
    return 2;
  }
  std::puts("ready");
  std::fflush(stdout);
  QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
  return QApplication::exec();
}
