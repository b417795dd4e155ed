#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// Opens a URL, or a file with its associated program, with the system's handler.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual bool openUrl(const QUrl& url) = 0;
  virtual bool openFile(const QString& path) { return openUrl(QUrl::fromLocalFile(path)); }
};

// QDesktopServices.
class DesktopUrlLauncher final : public UrlLauncher {
 public:
  bool openUrl(const QUrl& url) override;
};

}  // namespace platform
