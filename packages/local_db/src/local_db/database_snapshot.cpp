#include "local_db/database_snapshot.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "foundation/async.h"
#include "foundation/worker.h"
#include "local_db/database_files.h"
#include "local_db/incoming_database.h"
#include "local_db/schema.h"
#include "local_db/session.h"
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

// The incoming file of the database folder checked as a database; for the
// database in use (`forUse`) also as one of this program's schema.
TemporaryFile checkedIncoming(TemporaryFile incoming, bool forUse) {
  const fs::path folder = incoming.path.parent_path();
  checkDatabaseFile(incoming.path);
  // The check may have left companions; only the file itself moves.
  for (const fs::path& companion : journalCompanions(incoming.path)) fs::remove(companion);
  if (forUse) {
    checkDatabaseFits(incoming.path, folder);
    for (const fs::path& companion : journalCompanions(incoming.path)) fs::remove(companion);
  }
  return incoming;
}

// "a, b, c and 4 more".
std::string listed(const std::vector<std::string>& items) {
  constexpr std::size_t kShown = 5;
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < kShown; ++i) text += (i == 0 ? "" : ", ") + items[i];
  if (items.size() > kShown) text += " and " + std::to_string(items.size() - kShown) + " more";
  return text;
}

// Copies the database `from` into the file `to` with SQLite's online
// backup: one consistent state, whatever `from`'s journal holds.
void copyDatabaseFile(const fs::path& from, const fs::path& to) {
  Handle source;
  openHandle(source, from, SQLITE_OPEN_READONLY);
  Handle target;
  openHandle(target, to, SQLITE_OPEN_READWRITE);
  sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source.db, "main");
  if (!backup) throwSqliteError(target.db, sqlite3_errcode(target.db), "backup of " + from.string());
  // All pages in one step, inside one read transaction of the source: a
  // writer meanwhile cannot make the copy start over or tear it.
  int rc = sqlite3_backup_step(backup, -1);
  for (int retries = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && retries < 50; ++retries) {
    sqlite3_sleep(20);
    rc = sqlite3_backup_step(backup, -1);
  }
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throwSqliteError(target.db, rc, "backup of " + from.string());
  if (finished != SQLITE_OK) throwSqliteError(target.db, finished, "backup of " + from.string());
}

// A free name "<stem><infix><stamp>.db" (or with "_2", "_3" ...) in `folder`.
fs::path datedName(const fs::path& folder, const std::string& stem, const std::string& infix, const std::string& stamp) {
  fs::path dated = folder / (stem + infix + stamp + ".db");
  for (int n = 2; fs::exists(fs::symlink_status(dated)); ++n) {
    dated = folder / (stem + infix + stamp + "_" + std::to_string(n) + ".db");
  }
  return dated;
}

// Moves `file` to `to`, its journal files first, so that a kept file is
// never without its journal.
void moveWithCompanions(const fs::path& file, const fs::path& to) {
  for (const fs::path& companion : journalCompanions(file)) {
    fs::path target = to;
    target += companion.string().substr(file.string().size());
    fs::rename(companion, target);
  }
  fs::rename(file, to);
}

// Whether `name` is one a cut-off replace leaves: "<x>.db.incoming.XXXXXX"
// (mkstemp's six letters or digits), possibly with a journal suffix, or
// "<x>.db.partial".
bool isReplaceLeftover(const std::string& name) {
  if (name.size() > 11 && name.ends_with(".db.partial")) return true;
  const std::size_t at = name.find(".db.incoming.");
  if (at == 0 || at == std::string::npos) return false;
  const std::string rest = name.substr(at + 13);
  if (rest.size() < 6) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return false;
  }
  const std::string suffix = rest.substr(6);
  return suffix.empty() || suffix == "-wal" || suffix == "-shm" || suffix == "-journal";
}

void stage(TemporaryFile& incoming, const fs::path& target) {
  for (const fs::path& companion : journalCompanions(incoming.path)) fs::remove(companion);
  fs::rename(incoming.path, stagedDatabasePath(target.parent_path(), target.filename().string()));
  incoming.path.clear();
}

StoredDatabase storeChecked(const fs::path& target, bool inUse, TemporaryFile unchecked) {
  TemporaryFile incoming = checkedIncoming(std::move(unchecked), inUse);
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
  copyDatabaseFile(file, copy.path);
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

void checkDatabaseFits(const fs::path& file, const fs::path& scratchFolder) {
  using Invalid = InvalidDatabaseFileException;
  {
    auto connection = Connection::open(file);
    Session session(*connection);
    const int version = schema::storedVersion(session);
    if (version > schema::kSchemaVersion) {
      throw Invalid(Invalid::kNewer, "the database is of schema version " + std::to_string(version) +
                                         ", newer than this program knows (" +
                                         std::to_string(schema::kSchemaVersion) + ")");
    }
    if (version <= 0) throw Invalid(Invalid::kForeign, "not a database of this program: it has no schema version");
    // Looked at before anything runs on the file: an upgrade's statements
    // would fire them.
    const std::vector<std::string> strangers = schema::triggersAndViews(*connection);
    if (!strangers.empty()) {
      throw Invalid(Invalid::kForeign,
                    "the database holds triggers or views, which this program does not make: " + listed(strangers));
    }
  }
  // The tables as the next start would have them: an older file upgraded,
  // on a copy, so that the file itself stays as it was offered.
  TemporaryFile scratch{uniqueFile(scratchFolder, "fit-check.db.incoming")};
  fs::copy_file(file, scratch.path, fs::copy_options::overwrite_existing);
  schema::SchemaDepartures departures;
  try {
    auto connection = Connection::open(scratch.path);
    Session session(*connection);
    schema::bringUpToDate(session);
    departures = schema::schemaDepartures(*connection);
  } catch (const std::exception& e) {
    throw Invalid(Invalid::kForeign, std::string("the database cannot be brought to this program's schema: ") + e.what());
  }
  if (!departures.harmful.empty()) {
    throw Invalid(Invalid::kForeign, "the database does not fit this program's schema: " + listed(departures.harmful));
  }
}

namespace {

// `bytes` written into an incoming file of the database folder, on a worker.
QCoro::Task<fs::path> incomingOf(Bytes bytes) {
  const fs::path folder = databaseFileInFolder(resolvedDatabaseName().value_or("app.db")).parent_path();
  const std::string name = resolvedDatabaseName().value_or("app.db");
  auto writing = foundation::onWorker([folder, name, bytes = std::move(bytes)] {
    return writeIncomingFile(folder, name, bytes);
  });
  fs::path incoming = co_await std::move(writing);
  co_return incoming;
}

}  // namespace

QCoro::Task<StoredDatabase> storeDatabaseFile(std::string fileName, fs::path incoming) {
  TemporaryFile owned{std::move(incoming)};
  const fs::path target = databaseFileInFolder(fileName);
  const bool inUse = resolvedDatabaseName() == fileName;
  auto storing = foundation::onWorker(
      [target, inUse, file = std::move(owned)]() mutable { return storeChecked(target, inUse, std::move(file)); });
  const StoredDatabase stored = co_await std::move(storing);
  co_return stored;
}

QCoro::Task<StoredDatabase> storeDatabase(std::string fileName, Bytes bytes) {
  databaseFileInFolder(fileName);
  auto writing = incomingOf(std::move(bytes));
  fs::path incoming = co_await std::move(writing);
  auto storing = storeDatabaseFile(std::move(fileName), std::move(incoming));
  const StoredDatabase stored = co_await std::move(storing);
  co_return stored;
}

QCoro::Task<ReplacedDatabase> replaceDatabaseWithFile(std::string fileName, fs::path incoming,
                                                      std::function<QCoro::Task<>()> release) {
  TemporaryFile owned{std::move(incoming)};
  const fs::path target = databaseFileInFolder(fileName);
  if (resolvedDatabaseName() != fileName) {
    auto storing = storeDatabaseFile(std::move(fileName), std::exchange(owned.path, fs::path()));
    const StoredDatabase stored = co_await std::move(storing);
    ReplacedDatabase replaced;
    replaced.stored = stored;
    co_return replaced;
  }
  auto checking = foundation::onWorker(
      [file = std::move(owned)]() mutable { return checkedIncoming(std::move(file), true); });
  TemporaryFile checked = co_await std::move(checking);
  auto releasing = release();
  co_await std::move(releasing);
  auto carrying = foundation::onWorker([target, into = checked.path] { return carryUnsentRows(target, into); });
  const UnsentOutboxRows carried = co_await std::move(carrying);
  stage(checked, target);
  ReplacedDatabase replaced;
  replaced.stored = StoredDatabase::staged;
  replaced.carried = carried;
  co_return replaced;
}

QCoro::Task<ReplacedDatabase> replaceDatabase(std::string fileName, Bytes bytes,
                                              std::function<QCoro::Task<>()> release) {
  databaseFileInFolder(fileName);
  auto writing = incomingOf(std::move(bytes));
  fs::path incoming = co_await std::move(writing);
  auto replacing = replaceDatabaseWithFile(std::move(fileName), std::move(incoming), std::move(release));
  ReplacedDatabase replaced = co_await std::move(replacing);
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
    kept = datedName(folder, file.stem().string(), "_replaced_", stamp);
    moveWithCompanions(file, *kept);
  } else {
    for (const fs::path& companion : journalCompanions(file)) fs::remove(companion);
  }
  fs::rename(staged, file);
  return kept;
}

std::vector<std::string> removeReplaceLeftovers(const fs::path& folder) {
  std::vector<std::string> removed;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!isReplaceLeftover(name)) continue;
    // Only files (a link goes, not what it names); a folder of that name stays.
    const fs::file_status status = entry.symlink_status(error);
    if (error || fs::is_directory(status)) continue;
    if (fs::remove(entry.path(), error)) removed.push_back(name);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

std::optional<SetAsideDatabase> setAsideForeignDatabase(const fs::path& folder, const std::string& databaseName,
                                                        const std::string& stamp) {
  const fs::path file = folder / databaseName;
  if (!fs::is_regular_file(file)) return std::nullopt;
  std::vector<std::string> strangers;
  try {
    auto connection = Connection::open(file);
    strangers = schema::triggersAndViews(*connection);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (strangers.empty()) return std::nullopt;
  SetAsideDatabase aside;
  aside.keptAs = datedName(folder, file.stem().string(), "_foreign_", stamp);
  aside.reason = listed(strangers);
  moveWithCompanions(file, aside.keptAs);
  return aside;
}

UnsentOutboxRows carryFromSetAside(const fs::path& aside, const fs::path& into) {
  TemporaryFile copy{uniqueFile(into.parent_path(), into.filename().string() + ".incoming")};
  copyDatabaseFile(aside, copy.path);
  {
    auto connection = Connection::open(copy.path);
    Session session(*connection);
    std::vector<std::pair<std::string, std::string>> objects;
    for (ResultRow row : session.select("SELECT type, name FROM sqlite_master WHERE type IN ('trigger', 'view') "
                                        "ORDER BY type")) {
      objects.emplace_back(readText(row.at(std::size_t{0})), readText(row.at(std::size_t{1})));
    }
    for (const auto& [type, name] : objects) {
      session.executeScript("DROP " + std::string(type == "view" ? "VIEW" : "TRIGGER") + " IF EXISTS " +
                            quoteIdentifier(name) + ";");
    }
    // A declared table that was a view is there again, empty.
    schema::createAll(session);
  }
  return carryUnsentRows(copy.path, into);
}

}  // namespace local_db
