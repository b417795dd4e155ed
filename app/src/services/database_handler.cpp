/*
 * Lists, copies, imports and deletes database files, and moves them to and from a cloud folder
 * named by the user id. Work that changes local files also runs the disposeClient hook: storing
 * comes before it, deleting after it. Names typed by the operator go through importName first,
 * since importDatabase hands its name on as given.
 */
#include "services/database_handler.h"

#include <algorithm>
#include <filesystem>

#include <QByteArray>

#include "local_db/database_files.h"
#include "quorvane_api/features/storage/storage_feature.h"
#include "services/storage_listing.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace services {
namespace {

// The size test keeps the subtraction from wrapping on short names. Case counts, so "a.DB" does
// not match.
bool endsWithDb(const std::string& name) { return name.size() >= 3 && name.compare(name.size() - 3, 3, ".db") == 0; }

DatabaseHandlerError invalidName(const std::string& name) {
  return DatabaseHandlerError(DatabaseHandlerError::kInvalidName, "not a plain file name: \"" + name + "\"");
}

}  // namespace

DatabaseHandler::DatabaseHandler(quorvane_api::StorageFeature& storage, Hooks hooks)
    : _storage(storage), _hooks(std::move(hooks)) {}

// An unset hook and a hook that reports no user both give an empty folder name.
std::string DatabaseHandler::cloudFolder() const {
  if (!_hooks.userId) return {};
  return _hooks.userId().value_or(std::string());
}

QCoro::Task<std::vector<std::string>> DatabaseHandler::listLocal() {
  auto listing = local_db::listDatabases();
  std::vector<std::string> paths = co_await std::move(listing);
  co_return paths;
}

QCoro::Task<std::vector<remote_db::StorageFile>> DatabaseHandler::listCloud() {
  auto listing = listAllFiles(_storage, kBucket, cloudFolder());
  std::vector<remote_db::StorageFile> files = co_await std::move(listing);
  std::erase_if(files, [](const remote_db::StorageFile& file) { return !endsWithDb(file.name); });
  // Uploaded names end in a stamp running from year to second, so for copies of one database
  // descending text order puts the latest stamp first.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name > b.name; });
  co_return files;
}

QCoro::Task<local_db::Bytes> DatabaseHandler::snapshot(std::string name) {
  auto copying = local_db::snapshotDatabase(name);
  std::optional<local_db::Bytes> bytes = co_await std::move(copying);
  // A missing and an empty database fail alike, so upload never sends an empty file.
  if (!bytes || bytes->empty()) {
    throw DatabaseHandlerError(DatabaseHandlerError::kNothingToExport, "no database " + name);
  }
  co_return std::move(*bytes);
}

std::string DatabaseHandler::importName(const QString& typed) {
  const QString trimmed = typed.trimmed();
  const std::string name = trimmed.toStdString();
  // Tested after trimming, so a name of blanks counts as empty. " backup " becomes "backup.db" and
  // "a.db" stays as it is, while ".hidden", "a/b" and "a..b" throw.
  if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('.')) || trimmed.contains(QLatin1Char('/')) ||
      trimmed.contains(QLatin1Char('\\')) || trimmed.contains(QLatin1String(".."))) {
    throw invalidName(name);
  }
  // These characters, such as zero-width ones, do not show on screen, so two names could look the
  // same and differ.
  for (const QChar c : trimmed) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) throw invalidName(name);
  }
  return endsWithDb(name) ? name : name + ".db";
}

QCoro::Task<local_db::StoredDatabase> DatabaseHandler::importDatabase(std::string name, local_db::Bytes bytes) {
  auto storing = local_db::storeDatabase(name, std::move(bytes));
  const local_db::StoredDatabase stored = co_await std::move(storing);
  // A failed store throws before this point, so the client is disposed of only once the new file
  // is in place.
  auto disposing = _hooks.disposeClient();
  co_await std::move(disposing);
  co_return stored;
}

std::string DatabaseHandler::cloudName(const std::string& name, const QDateTime& localTime) {
  std::string base = name;
  // Searches from the start each time, because an erase can join a new ".db": "a.d.dbb" turns into
  // "a.db" and then "a". The stamp has dashes in its time, as Windows file names cannot hold
  // colons.
  for (std::size_t at = base.find(".db"); at != std::string::npos; at = base.find(".db")) base.erase(at, 3);
  return base + "_" + localTime.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")).toStdString() + ".db";
}

QCoro::Task<std::string> DatabaseHandler::upload(std::string name, QDateTime localTime) {
  // Taken first, so a missing database fails before anything is sent.
  auto copying = snapshot(name);
  const local_db::Bytes bytes = co_await std::move(copying);
  const std::string target = cloudName(name, localTime);
  QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  auto uploading = _storage.uploadFile(std::move(data), target);
  co_await std::move(uploading);
  co_return target;
}

QCoro::Task<> DatabaseHandler::downloadFromCloud(std::string entryName) {
  const std::string path = remote_db::StorageDao::pathInFolder(cloudFolder(), entryName);
  auto downloading = _storage.downloadFile(kBucket, path);
  const QByteArray data = co_await std::move(downloading);
  local_db::Bytes bytes(data.begin(), data.end());
  // Whatever the entry is called in the cloud, it is stored under the name of the database in use.
  auto storing = local_db::storeDatabase(kDatabaseInUse, std::move(bytes));
  co_await std::move(storing);
  auto disposing = _hooks.disposeClient();
  co_await std::move(disposing);
}

void DatabaseHandler::checkDeletable(const std::string& path) {
  const std::filesystem::path file(path);
  // Rebuilds the path from the file name alone and compares it with the one given. If the folder
  // is "/data", "/data/a.db" passes, while "/other/a.db" is rebuilt as "/data/a.db", differs and
  // throws.
  if (local_db::databaseFileInFolder(file.filename().string()) != file) throw invalidName(path);
}

QCoro::Task<> DatabaseHandler::deleteDatabase(std::string path) {
  // Only a file of the database folder, checked before anything changes.
  checkDeletable(path);
  const std::string name = std::filesystem::path(path).filename().string();
  // Disposed of before the delete, so the file is not removed under a running client; if disposing
  // throws, the file stays.
  auto disposing = _hooks.disposeClient();
  co_await std::move(disposing);
  auto deleting = local_db::deleteDatabase(name);
  co_await std::move(deleting);
}

}  // namespace services
