#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "app_version/app_version.h"

namespace remote_db {
class BackendClient;
}

namespace app_version {

enum class AppUpdateStage { idle, downloading, ready };

struct AppUpdateState {
  AppUpdateStage stage = AppUpdateStage::idle;
  std::optional<AppRelease> release;
  // Set only when ready: the verified installer on disk.
  std::optional<QString> installerPath;

  static AppUpdateState idle() { return {}; }
  bool operator==(const AppUpdateState&) const = default;
};

// The silent-install switches every installer is started with.
QStringList installerArguments();

// Finds a newer signed release in the backend's catalog, downloads its
// installer from the storage bucket "software", keeps it only when its
// signature verifies, and starts it. Nothing here throws: every failure ends
// in the idle state or false.
class AppUpdater {
 public:
  struct Options {
    // Where installers are kept; empty: "updates" under the per-user
    // application-data folder.
    QString updatesFolder;
    // The keys and header release signatures are checked with; empty: the
    // program's built-in ones.
    std::vector<std::string> trustedKeys;
    std::string header;
    // Starts a program detached (it outlives this one); empty: QProcess.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
  };

  explicit AppUpdater(remote_db::BackendClient& client);
  AppUpdater(remote_db::BackendClient& client, Options options);

  // Looks for a release newer than `build`; calls `onStage` with the
  // downloading state before it downloads.
  QCoro::Task<AppUpdateState> check(std::optional<std::int64_t> build,
                                    std::function<void(const AppUpdateState&)> onStage = {});
  // Verifies the saved installer again and starts exactly the bytes that
  // were verified; true when it was started.
  bool install(const AppUpdateState& state);
  // True when `bytes` are the signed installer of the catalog's release at
  // `objectPath`.
  QCoro::Task<bool> isTrustedDownload(QByteArray bytes, std::string objectPath);

  // Writes `bytes` as `name` in the updates folder (through "<name>.part"),
  // replacing an older file; the full path, or none.
  std::optional<QString> saveInstaller(const QString& name, const QByteArray& bytes) const;
  // Starts the installer at `path` detached with the silent switches.
  bool launchInstaller(const QString& path) const;

  QString updatesFolder() const;

 private:
  bool verify(const QByteArray& bytes, std::string_view signature, std::int64_t version) const;

  remote_db::BackendClient& _client;
  Options _options;
};

// Writes `bytes` as `name` into a new folder under `parent` that only this
// user may enter (0700), the copy owner-only as well; its path, or none.
// Started from there, what runs is exactly these bytes: nobody else can
// change or swap the copy after they were checked.
std::optional<QString> writePrivateCopy(const QString& parent, const QString& name, const QByteArray& bytes);

// Ends the process at once with exit code 0 (after an installer was started).
[[noreturn]] void closeApplication();

}  // namespace app_version
