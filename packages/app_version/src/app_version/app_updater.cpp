/*
 * Takes an installer from the release catalog to a running process, checking its signature once
 * after the download and again just before the start. check() compares builds, downloads into
 * memory, verifies and only then saves, returning a state that carries the release and the saved
 * path. install() needs that state: it rereads the file, verifies it against the same release and
 * launches a private copy. Both checks go through verify(), so they share the keys and header
 * fixed in the constructor. Files reach the disk through writeAll(), which reports success only
 * after the bytes are synced.
 */
#include "app_version/app_updater.h"

#include <cstdlib>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app_version/build_settings.h"
#include "app_version/release_signature.h"
#include "remote_db/backend_client.h"

namespace app_version {
namespace {

// The execute bit serves two purposes: it lets the installer be started, and on the private folder
// it lets the owner enter.
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

std::optional<QByteArray> readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  // QFile::readAll() has no error result of its own, so a read that broke off shows only here;
  // without this test a partial file would pass as complete.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

// Permissions are narrowed before the first byte is written. flush() must come before fsync, which
// sees only what has left QFile's own buffer. On failure a partial file may remain, and removing
// it is up to the caller.
bool writeAll(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  if (!file.setPermissions(permissions)) return false;
  if (file.write(bytes) != bytes.size() || !file.flush()) return false;
  // On disk before the rename makes it visible.
  if (::fsync(file.handle()) != 0) return false;
  file.close();
  return file.error() == QFileDevice::NoError;
}

// A name that stays inside the folder it is put in.
bool isPlainFileName(const QString& name) {
  return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
         !name.contains(QChar(0));
}

}  // namespace

QStringList installerArguments() { return {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}; }

AppUpdater::AppUpdater(remote_db::BackendClient& client) : AppUpdater(client, Options()) {}

AppUpdater::AppUpdater(remote_db::BackendClient& client, Options options)
    : _client(client), _options(std::move(options)) {
  // Each empty option is filled on its own, so a caller may replace just the keys and still get
  // the built-in header.
  if (_options.trustedKeys.empty()) _options.trustedKeys = build_settings::trustedReleaseKeys();
  if (_options.header.empty()) _options.header = build_settings::releaseHeader();
  if (!_options.startDetached) {
    _options.startDetached = [](const QString& program, const QStringList& arguments) {
      return QProcess::startDetached(program, arguments);
    };
  }
}

QString AppUpdater::updatesFolder() const {
  if (!_options.updatesFolder.isEmpty()) return _options.updatesFolder;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("updates");
}

bool AppUpdater::verify(const QByteArray& bytes, std::string_view signature, std::int64_t version) const {
  return verifyReleaseSignature(bytes, signature, version, _options.trustedKeys, _options.header);
}

QCoro::Task<AppUpdateState> AppUpdater::check(std::optional<std::int64_t> build,
                                              std::function<void(const AppUpdateState&)> onStage) {
  AppReleaseDao releases(_client);
  auto finding = releases.latest();
  const std::optional<AppRelease> release = co_await std::move(finding);
  // The null tests come first because the comparison dereferences both values. An unknown build
  // never updates, and an equal one does not either: build 7 with release 7 stays idle.
  if (!release || !build || *build >= release->version || release->signature.empty()) {
    co_return AppUpdateState::idle();
  }
  try {
    // Called inside the try, so an exception from the callback also ends in idle, before anything
    // is downloaded.
    if (onStage) onStage(AppUpdateState{AppUpdateStage::downloading, release, std::nullopt});
    auto downloading = _client.downloadObject("software", release->downloadUrl);
    const QByteArray bytes = co_await std::move(downloading);
    if (bytes.isEmpty() || !verify(bytes, release->signature, release->version)) co_return AppUpdateState::idle();
    const auto slash = release->downloadUrl.rfind('/');
    // "a/b/setup.exe" gives "setup.exe", and a path without a slash is used whole. A path ending
    // in a slash gives an empty name, which saveInstaller() refuses.
    const std::string name =
        slash == std::string::npos ? release->downloadUrl : release->downloadUrl.substr(slash + 1);
    const auto path = saveInstaller(QString::fromStdString(name), bytes);
    if (!path) co_return AppUpdateState::idle();
    co_return AppUpdateState{AppUpdateStage::ready, release, path};
  } catch (...) {
    co_return AppUpdateState::idle();
  }
}

std::optional<QString> AppUpdater::saveInstaller(const QString& name, const QByteArray& bytes) const {
  // A catalog path's last segment only: nothing may land outside the folder.
  if (!isPlainFileName(name)) return std::nullopt;
  const QDir folder(updatesFolder());
  if (!QDir().mkpath(folder.path())) return std::nullopt;
  const QString target = folder.filePath(name);
  const QString temporary = target + ".part";
  // Clears what an interrupted save may have left. The result is ignored because usually there is
  // nothing to remove.
  QFile::remove(temporary);
  if (!writeAll(temporary, bytes, kOwnerOnly)) {
    QFile::remove(temporary);
    return std::nullopt;
  }
  // QFile::rename() does not overwrite an existing file, so the older installer has to go first.
  if (QFileInfo::exists(target) && !QFile::remove(target)) return std::nullopt;
  if (!QFile::rename(temporary, target)) return std::nullopt;
  return target;
}

// Checks only that a file is there, not its signature; install() verifies before it calls this.
// True means the process started, not that the installation succeeded.
bool AppUpdater::launchInstaller(const QString& path) const {
  if (!QFileInfo(path).isFile()) return false;
  return _options.startDetached(path, installerArguments());
}

bool AppUpdater::install(const AppUpdateState& state) {
  if (!state.installerPath || !state.release) return false;
  try {
    // Read once, verify those bytes, and start a private copy of exactly
    // them: a file swapped in the updates folder after the check is never
    // what runs.
    const auto bytes = readAll(*state.installerPath);
    if (!bytes || !verify(*bytes, state.release->signature, state.release->version)) return false;
    const auto copy = writePrivateCopy(updatesFolder(), QFileInfo(*state.installerPath).fileName(), *bytes);
    return copy && launchInstaller(*copy);
  } catch (...) {
    return false;
  }
}

// The signature and version come from the catalog row, not from the caller, so a path without a
// release gives false. The arguments are taken by value because they must outlive the suspension
// at co_await.
QCoro::Task<bool> AppUpdater::isTrustedDownload(QByteArray bytes, std::string objectPath) {
  AppReleaseDao releases(_client);
  const auto release = co_await releases.forObjectPath(std::move(objectPath));
  co_return release && !release->signature.empty() && verify(bytes, release->signature, release->version);
}

std::optional<QString> writePrivateCopy(const QString& parent, const QString& name, const QByteArray& bytes) {
  if (!isPlainFileName(name) || !QDir().mkpath(parent)) return std::nullopt;
  // Qt replaces the X's with a unique suffix. Until auto-removal is switched off below, each early
  // return deletes the folder and whatever was written into it.
  QTemporaryDir privateFolder(QDir(parent).filePath(".run-XXXXXX"));
  if (!privateFolder.isValid()) return std::nullopt;
  if (!QFile::setPermissions(privateFolder.path(), kOwnerOnly)) return std::nullopt;
  const QString copy = QDir(privateFolder.path()).filePath(name);
  if (!writeAll(copy, bytes, kOwnerOnly)) return std::nullopt;
  privateFolder.setAutoRemove(false);  // what is started from it outlives this program
  return copy;
}

// _Exit skips static destructors, atexit handlers and the flushing of C streams, so whatever must
// be saved has to be saved before this call.
void closeApplication() { std::_Exit(0); }

}  // namespace app_version
