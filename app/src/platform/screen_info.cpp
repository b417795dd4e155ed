/*
 * Copies Qt's current screens into plain descriptions, in Qt's order. The list is a snapshot:
 * later display changes show only in a new call.
 */
#include "platform/screen_info.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

std::vector<ScreenDescription> QtScreenInfo::screens() const {
  std::vector<ScreenDescription> out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  for (const QScreen* screen : QGuiApplication::screens()) {
    out.push_back({screen->name(), screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio(),
                   screen == primary});
  }
  return out;
}

}  // namespace platform
