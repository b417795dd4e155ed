#include "local_db/database_snapshot.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "foundation/async.h"
#include "foundation/worker.h"
#include "local_db/database_files.h"
#include "local_db/sqlite.h"

// Every co_await here awaits a named task, never a temporary expression.

namespace fs = std::filesystem;

namespace local_db {
namespace {

constexpr char kHeader[] = "SQLite format 3";  // with its terminating zero: 16 bytes

// An SQLite handle closed when it goes.
struct Handle {
  sqlite3* db = nullptr;
  ~Handle() { sqlite3_close_v2(db); }
};

void openHandle(Handle& handle, const fs::path& file, int flags) {
  const int rc = sqlite3_open_v2(file.c_str(), &handle.db, flags, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(handle.db, rc, "open " + file.string());
  sqlite3_busy_timeout(handle.db, 5000);
}

// A new empty file in `folder` named after `base`; its path.
fs::path uniqueFile(const fs::path& folder, const std::string& base) {
  std::string pattern = (folder / (base + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("cannot create a temporary file in " + folder.string());
  ::close(fd);
  return pattern;
}

// Removes a file and whatever SQLite left beside it when it goes.
struct TemporaryFile {
  fs::path path;
  TemporaryFile() = default;
  explicit TemporaryFile(fs::path file) : path(std::move(file)) {}
  TemporaryFile(TemporaryFile&& other) noexcept : path(std::exchange(other.path, fs::path())) {}
  TemporaryFile& operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
      remove();
      path = std::exchange(other.path, fs::path());
    }
    return *this;
  }
  ~TemporaryFile() { remove(); }
  void remove() noexcept {
    if (path.empty()) return;
    std::error_code ignored;
    for (const fs::path& companion : journalCompanions(path)) fs::remove(companion, ignored);
    fs::remove(path, ignored);
    path.clear();
  }
};

Bytes readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  return bytes;
}

void writeAll(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The bytes written beside `target` and checked as a database.
TemporaryFile checkedCopy(const fs::path& target, const Bytes& bytes) {
  const fs::path folder = target.parent_path();
  fs::create_directories(folder);
  TemporaryFile incoming{uniqueFile(folder, target.filename().string() + ".incoming")};
  writeAll(incoming.path, bytes);
  checkDatabaseFile(incoming.path);
  // The check may have left companions; only the file itself moves.
  for (const fs::path& companion : journalCompanions(incoming.path)) fs::remove(companion);
  return incoming;
}

void stage(TemporaryFile& incoming, const fs::path& target) {
  for (const fs::path& companion : journalCompanions(incoming.path)) fs::remove(companion);
  fs::rename(incoming.path, stagedDatabasePath(target.parent_path(), target.filename().string()));
  incoming.path.clear();
}

StoredDatabase storeChecked(const fs::path& target, bool inUse, const Bytes& bytes) {
  TemporaryFile incoming = checkedCopy(target, bytes);
  if (inUse) {
    stage(incoming, target);
    return StoredDatabase::staged;
  }
  for (const fs::path& companion : journalCompanions(target)) fs::remove(companion);
  fs::rename(incoming.path, target);
  incoming.path.clear();
  return StoredDatabase::written;
}

}  // namespace

std::vector<fs::path> journalCompanions(const fs::path& file) {
  std::vector<fs::path> companions;
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    fs::path companion = file;
    companion += suffix;
    if (fs::exists(fs::symlink_status(companion))) companions.push_back(companion);
  }
  return companions;
}

Bytes snapshotDatabaseFile(const fs::path& file) {
  TemporaryFile copy{uniqueFile(fs::temp_directory_path(), "database-snapshot")};
  {
    Handle source;
    openHandle(source, file, SQLITE_OPEN_READONLY);
    Handle target;
    openHandle(target, copy.path, SQLITE_OPEN_READWRITE);
    sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source.db, "main");
    if (!backup) throwSqliteError(target.db, sqlite3_errcode(target.db), "backup of " + file.string());
    // All pages in one step, inside one read transaction of the source: a
    // writer meanwhile cannot make the copy start over or tear it.
    int rc = sqlite3_backup_step(backup, -1);
    for (int retries = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && retries < 50; ++retries) {
      sqlite3_sleep(20);
      rc = sqlite3_backup_step(backup, -1);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throwSqliteError(target.db, rc, "backup of " + file.string());
    if (finished != SQLITE_OK) throwSqliteError(target.db, finished, "backup of " + file.string());
  }
  return readAll(copy.path);
}

QCoro::Task<std::optional<Bytes>> snapshotDatabase(std::string fileName) {
  const fs::path file = databaseFileInFolder(fileName);
  if (!fs::exists(file)) co_return std::nullopt;
  auto copying = foundation::onWorker([file] { return snapshotDatabaseFile(file); });
  Bytes bytes = co_await std::move(copying);
  co_return bytes;
}

void checkDatabaseFile(const fs::path& file) {
  {
    std::ifstream in(file, std::ios::binary);
    char header[sizeof kHeader] = {};
    in.read(header, sizeof header);
    if (in.gcount() != static_cast<std::streamsize>(sizeof header) || std::memcmp(header, kHeader, sizeof header) != 0) {
      throw InvalidDatabaseFileException("not an SQLite database (no SQLite header)");
    }
  }
  Handle handle;
  int rc = sqlite3_open_v2(file.c_str(), &handle.db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    throw InvalidDatabaseFileException(std::string("the database does not open: ") + sqlite3_errstr(rc));
  }
  sqlite3_stmt* statement = nullptr;
  rc = sqlite3_prepare_v2(handle.db, "PRAGMA quick_check", -1, &statement, nullptr);
  std::string answer;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      answer = text ? reinterpret_cast<const char*>(text) : "";
    }
  }
  const std::string error = sqlite3_errmsg(handle.db);
  sqlite3_finalize(statement);
  if (rc != SQLITE_ROW) throw InvalidDatabaseFileException("the database cannot be read: " + error);
  if (answer != "ok") throw InvalidDatabaseFileException("the database is damaged: " + answer);
}

QCoro::Task<StoredDatabase> storeDatabase(std::string fileName, Bytes bytes) {
  const fs::path target = databaseFileInFolder(fileName);
  const bool inUse = resolvedDatabaseName() == fileName;
  auto storing = foundation::onWorker(
      [target, inUse, bytes = std::move(bytes)] { return storeChecked(target, inUse, bytes); });
  const StoredDatabase stored = co_await std::move(storing);
  co_return stored;
}

QCoro::Task<ReplacedDatabase> replaceDatabase(std::string fileName, Bytes bytes,
                                              std::function<QCoro::Task<>()> release) {
  const fs::path target = databaseFileInFolder(fileName);
  if (resolvedDatabaseName() != fileName) {
    auto storing = storeDatabase(std::move(fileName), std::move(bytes));
    const StoredDatabase stored = co_await std::move(storing);
    ReplacedDatabase replaced;
    replaced.stored = stored;
    co_return replaced;
  }
  auto checking = foundation::onWorker([target, bytes = std::move(bytes)] { return checkedCopy(target, bytes); });
  TemporaryFile incoming = co_await std::move(checking);
  auto releasing = release();
  co_await std::move(releasing);
  auto carrying = foundation::onWorker([target, into = incoming.path] { return carryUnsentRows(target, into); });
  const UnsentOutboxRows carried = co_await std::move(carrying);
  stage(incoming, target);
  ReplacedDatabase replaced;
  replaced.stored = StoredDatabase::staged;
  replaced.carried = carried;
  co_return replaced;
}

fs::path stagedDatabasePath(const fs::path& folder, const std::string& databaseName) {
  return folder / (databaseName + ".staged");
}

std::optional<fs::path> swapInStagedDatabase(const fs::path& folder, const std::string& databaseName,
                                             const std::string& stamp) {
  const fs::path staged = stagedDatabasePath(folder, databaseName);
  if (!fs::exists(staged)) return std::nullopt;
  const fs::path file = folder / databaseName;
  std::optional<fs::path> kept;
  if (fs::exists(file)) {
    const std::string stem = file.stem().string();
    fs::path dated = folder / (stem + "_replaced_" + stamp + ".db");
    for (int n = 2; fs::exists(dated); ++n) {
      dated = folder / (stem + "_replaced_" + stamp + "_" + std::to_string(n) + ".db");
    }
    // The companions move first: a kept file is never without its journal.
    for (const fs::path& companion : journalCompanions(file)) {
      fs::path target = dated;
      target += companion.string().substr(file.string().size());
      fs::rename(companion, target);
    }
    fs::rename(file, dated);
    kept = dated;
  } else {
    for (const fs::path& companion : journalCompanions(file)) fs::remove(companion);
  }
  fs::rename(staged, file);
  return kept;
}

}  // namespace local_db
