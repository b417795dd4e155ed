/*
 * Looks the per-user folders up through QStandardPaths on each call; only the program's own data
 * folder is created on the way.
 */
#include "platform/folders.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString StandardFolders::documents() const {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString StandardFolders::applicationSupport() const {
  const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // Makes missing parents too and accepts an existing folder, so it can run on each call.
  QDir().mkpath(path);
  return path;
}

QString StandardFolders::temporary() const { return QStandardPaths::writableLocation(QStandardPaths::TempLocation); }

}  // namespace platform
