/*
 * Lists, downloads, saves and opens installers from one storage folder. The steps are separate
 * calls: a name from listInstallers goes to downloadTrusted, the bytes it returns to save, and the
 * saved path with that same name to installAndExit. The last step checks the file anew and does
 * not build on the check made at download.
 */
#include "services/backend/software_updates.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app_version/app_updater.h"
#include "quorvane_api/features/storage/storage_feature.h"
#include "services/backend/storage_listing.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace services {
namespace {

// The updater's check takes this storage path along with the bytes, so a saved file is checked
// under its name in storage, whatever the operator called it on disk.
std::string objectPath(const std::string& name) {
  return remote_db::StorageDao::pathInFolder(SoftwareUpdates::kFolder, name);
}

SoftwareUpdateError notSigned(const std::string& name) {
  return SoftwareUpdateError(SoftwareUpdateError::kNotSigned, name + " is not a signed release");
}

}  // namespace

SoftwareUpdates::SoftwareUpdates(quorvane_api::StorageFeature& storage, app_version::AppUpdater& updater,
                                 std::function<bool(const QString&)> openFile, std::function<void(int)> exitProcess)
    : _storage(storage), _updater(updater), _openFile(std::move(openFile)), _exitProcess(std::move(exitProcess)) {}

QCoro::Task<std::vector<ReleaseFile>> SoftwareUpdates::listInstallers() {
  auto listing = listAllFiles(_storage, kBucket, kFolder);
  const auto files = co_await std::move(listing);
  std::vector<ReleaseFile> installers;
  installers.reserve(files.size());
  for (const auto& file : files) installers.push_back(ReleaseFile{file.name});
  std::stable_sort(installers.begin(), installers.end(), [](const auto& a, const auto& b) { return a.name > b.name; });
  co_return installers;
}

QCoro::Task<QByteArray> SoftwareUpdates::downloadTrusted(std::string name) {
  const std::string path = objectPath(name);
  auto downloading = _storage.downloadFile(kBucket, path);
  QByteArray bytes = co_await std::move(downloading);
  // Tested ahead of the signature, so that an empty download is reported as kEmpty and not as
  // kNotSigned.
  if (bytes.isEmpty()) throw SoftwareUpdateError(SoftwareUpdateError::kEmpty, "the file is empty");
  auto checking = _updater.isTrustedDownload(bytes, path);
  const bool trusted = co_await std::move(checking);
  if (!trusted) throw notSigned(name);
  co_return bytes;
}

void SoftwareUpdates::save(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces `path` only in commit(), so a failed or
  // short write leaves an existing file there as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw SoftwareUpdateError(SoftwareUpdateError::kNotSaved,
                              "cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
  }
}

QCoro::Task<> SoftwareUpdates::installAndExit(QString path, std::string name) {
  // The file may have been replaced since it was saved, and may be again
  // after any check: it is read once, those bytes are checked, and what is
  // opened is a private copy of exactly them, never the file at `path`.
  QFile file(path);
  // A file that cannot be read counts as unsigned; there is no separate code for it.
  if (!file.open(QIODevice::ReadOnly)) throw notSigned(name);
  const QByteArray bytes = file.readAll();
  file.close();
  auto checking = _updater.isTrustedDownload(bytes, objectPath(name));
  const bool trusted = co_await std::move(checking);
  if (!trusted) throw notSigned(name);
  const auto copy = app_version::writePrivateCopy(_updater.updatesFolder(), QFileInfo(path).fileName(), bytes);
  if (!copy) {
    throw SoftwareUpdateError(SoftwareUpdateError::kNotSaved, "cannot make a private copy of " + path.toStdString());
  }
  if (!_openFile(*copy)) {
    // Removes the folder around the copy and not just the file, so nothing else may be kept in
    // that folder.
    QDir(QFileInfo(*copy).absolutePath()).removeRecursively();
    throw SoftwareUpdateError(SoftwareUpdateError::kNotOpened, "the system could not open " + copy->toStdString());
  }
  _exitProcess(0);
}

QString SoftwareUpdates::buildNumberOfFileName(const QString& name) {
  // "setup-1.4-512.exe" loses ".exe", and the text after the last dash is "512". Without a dash
  // the whole stem comes back: "setup.exe" gives "setup".
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot < 0 ? name : name.left(dot);
  const qsizetype dash = stem.lastIndexOf(QLatin1Char('-'));
  return dash < 0 ? stem : stem.mid(dash + 1);
}

}  // namespace services
