/*
 * Hands valid URLs to the desktop's handler and refuses invalid ones.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace platform {

bool DesktopUrlLauncher::openUrl(const QUrl& url) {
  if (!url.isValid()) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace platform
