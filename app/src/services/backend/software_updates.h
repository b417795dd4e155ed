#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include "foundation/error.h"
#include "services/backend/release_values.h"

namespace app_version {
class AppUpdater;
}
namespace quorvane_api {
class StorageFeature;
}

namespace services {

// A failure of the software update steps; the code says which.
class SoftwareUpdateError : public foundation::CodedError {
 public:
  static constexpr const char* kEmpty = "update.empty";            // the download had no bytes
  static constexpr const char* kNotSigned = "update.not_signed";   // not a signed release of the catalog
  static constexpr const char* kNotSaved = "update.not_saved";     // the file (or its private copy) could not be written
  static constexpr const char* kNotOpened = "update.not_opened";   // the platform did not open the file
  SoftwareUpdateError(const char* code, const std::string& message) : CodedError(code, message) {}
};

// Installing a program version by hand: the installers of the folder
// "brannoc" of the storage bucket "software", downloaded and kept only when
// they are signed releases of the catalog, saved where the operator
// chooses, and opened with their program right before the program ends.
class SoftwareUpdates {
 public:
  static constexpr const char* kBucket = "software";
  static constexpr const char* kFolder = "brannoc";

  // `openFile` hands a file to the program the system opens it with (true
  // when it did); `exitProcess` ends the process with the code given.
  SoftwareUpdates(quorvane_api::StorageFeature& storage, app_version::AppUpdater& updater,
                  std::function<bool(const QString& path)> openFile, std::function<void(int)> exitProcess);

  // Every installer of the folder, newest (highest name) first.
  QCoro::Task<std::vector<ReleaseFile>> listInstallers();
  // The installer's bytes when it is a signed release; SoftwareUpdateError
  // (kEmpty, kNotSigned) otherwise, storage failures as they come.
  QCoro::Task<QByteArray> downloadTrusted(std::string name);
  // Writes the bytes to `path` (kNotSaved on failure).
  static void save(const QString& path, const QByteArray& bytes);
  // Reads the file at `path` once and checks those bytes as the installer
  // `name`; only a signed release is handed to its program, as a private
  // copy of the checked bytes (app_version::writePrivateCopy in the
  // updater's folder), and only once that succeeded does the process end
  // (exit code 0). Failures (kNotSigned, kNotSaved, kNotOpened) leave the
  // program running.
  QCoro::Task<> installAndExit(QString path, std::string name);

  // The build number part of an installer's file name: the name without its
  // last extension, after its last "-".
  static QString buildNumberOfFileName(const QString& name);

 private:
  quorvane_api::StorageFeature& _storage;
  app_version::AppUpdater& _updater;
  std::function<bool(const QString&)> _openFile;
  std::function<void(int)> _exitProcess;
};

}  // namespace services
