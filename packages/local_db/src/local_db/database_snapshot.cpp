#include "local_db/database_snapshot.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "foundation/worker.h"
#include "local_db/database_folder.h"
#include "local_db/database_moves.h"
#include "local_db/import_rebuild.h"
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
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot create a temporary file in " + folder.string());
  ::close(fd);
  return pattern;
}

// The name the files of the database folder are derived from: the database
// in use ("app.db"), or `fallback` before any connect.
std::string inUseName(const std::string& fallback) { return resolvedDatabaseName().value_or(fallback); }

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
  // writer meanwhile cannot make the copy start over or tear it. A writer
  // that keeps the file locked is waited for up to as long as the
  // program's own connections wait for one another (five seconds).
  int rc = sqlite3_backup_step(backup, -1);
  for (int retries = 0; (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && retries < 250; ++retries) {
    sqlite3_sleep(20);
    rc = sqlite3_backup_step(backup, -1);
  }
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) throwSqliteError(target.db, rc, "backup of " + from.string());
  if (finished != SQLITE_OK) throwSqliteError(target.db, finished, "backup of " + from.string());
}

// Whether `suffix` is that of the super-journal SQLite writes beside a
// database for a transaction over attached files: "-mj", six hexadecimal
// digits, "9" and two more.
bool isSuperJournalSuffix(const std::string& suffix) {
  constexpr std::size_t kDigits = 9;
  if (!suffix.starts_with("-mj") || suffix.size() != 3 + kDigits) return false;
  return std::all_of(suffix.begin() + 3, suffix.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Whether `name` is a temporary this program writes beside its database
// `databaseName`: "<databaseName>.incoming.XXXXXX" (mkstemp's six letters or
// digits), possibly with a journal or super-journal suffix, or
// "<databaseName>.partial".
bool isReplaceLeftover(const std::string& name, const std::string& databaseName) {
  if (name == databaseName + ".partial") return true;
  const std::string prefix = databaseName + kIncomingInfix;
  if (!name.starts_with(prefix) || name.size() < prefix.size() + kIncomingLetters) return false;
  for (std::size_t i = prefix.size(); i < prefix.size() + kIncomingLetters; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  const std::string suffix = name.substr(prefix.size() + kIncomingLetters);
  return suffix.empty() || suffix == "-wal" || suffix == "-shm" || suffix == "-journal" ||
         isSuperJournalSuffix(suffix);
}


// The file `incoming` (taken over) checked as a database; for the database
// in use (`forUse`) replaced by the database rebuilt from its rows.
TemporaryFile checkedFile(TemporaryFile incoming, const fs::path& target, bool forUse,
                          std::int64_t reserveBytes = kRebuildReserve, const FolderRoomFn& room = folderRoom) {
  if (!fs::is_regular_file(fs::symlink_status(incoming.path))) {
    throw InvalidDatabaseFileException("not a database: " + incoming.path.filename().string() + " is no plain file");
  }
  checkDatabaseFile(incoming.path);
  // The check may have left companions; only the file itself moves.
  for (const fs::path& companion : journalCompanions(incoming.path)) fs::remove(companion);
  if (!forUse) return incoming;
  return rebuiltDatabase(incoming.path, target.parent_path(), inUseName(target.filename().string()), reserveBytes,
                         room);
}

// The bytes written beside `target` under a temporary name, checked.
TemporaryFile checkedCopy(const fs::path& target, const Bytes& bytes, bool forUse) {
  const fs::path folder = target.parent_path();
  fs::create_directories(folder);
  TemporaryFile incoming{incomingDatabasePath(folder, inUseName(target.filename().string()))};
  writeAll(incoming.path, bytes);
  return checkedFile(std::move(incoming), target, forUse);
}

void stage(TemporaryFile& incoming, const fs::path& target) {
  for (const fs::path& companion : journalCompanions(incoming.path)) fs::remove(companion);
  renameDurably(incoming.path, stagedDatabasePath(target.parent_path(), target.filename().string()));
  incoming.release();
}

StoredDatabase storeChecked(const fs::path& target, bool inUse, TemporaryFile incoming) {
  if (inUse) {
    stage(incoming, target);
    return StoredDatabase::staged;
  }
  for (const fs::path& companion : journalCompanions(target)) fs::remove(companion);
  // On the disk before it takes the name of a file it may replace, and the
  // rename with it: a power cut leaves the old file or the whole new one.
  renameDurably(incoming.path, target);
  incoming.release();
  return StoredDatabase::written;
}

// ---------------------------------------------------------------- the set-aside at the start

// Leaves `file` standing alone: its write-ahead log taken into it and a hot
// journal rolled back (the last connection to close does both), so that
// the file itself holds every commit; a journal that is then left holds
// nothing and goes. Fails when a journal stays.
void settleDatabaseFile(const fs::path& file) {
  {
    Handle handle;
    openHandle(handle, file, SQLITE_OPEN_READWRITE);
    // Reading the schema rolls back a hot journal; the checkpoint empties a log.
    const int rc = sqlite3_exec(handle.db, "SELECT COUNT(*) FROM sqlite_master; PRAGMA wal_checkpoint(TRUNCATE);",
                                nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throwSqliteError(handle.db, rc, "settle " + file.string());
  }
  fs::path shm = file;
  shm += "-shm";
  std::error_code ignored;
  fs::remove(shm, ignored);  // an index of the log only, made again from it
  fs::path journal = file;
  journal += "-journal";
  if (isSpentJournal(journal)) fs::remove(journal);
  if (!journalCompanions(file).empty()) {
    throw std::runtime_error("the journal of " + file.string() + " stays beside it");
  }
}

// Removes the log ("-wal") and its index ("-shm") of the settled `file`:
// the log must hold nothing (fails otherwise, leaving both).
void removeEmptyLog(const fs::path& file) {
  fs::path log = file;
  log += "-wal";
  fs::path index = file;
  index += "-shm";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(log, error);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status) || fs::file_size(log) != 0) {
      throw std::runtime_error("the log of " + file.filename().string() + " holds changes after it was settled");
    }
    fs::remove(log);
  }
  fs::remove(index, error);
}

// A copy of `file` without its triggers and views (a declared table that
// was a view is there again, empty) and with its declared tables made
// plain tables as declared, in `folder` named after `base`, so that nothing
// of the file runs when rows are read from it.
TemporaryFile disarmedCopy(const fs::path& file, const fs::path& folder, const std::string& base) {
  TemporaryFile copy{makeIncomingFile(folder, base)};
  copyDatabaseFile(file, copy.path);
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
  schema::makeDeclaredTablesPlain(session);
  schema::createAll(session);
  return copy;
}

// Keeps `file` (standing alone) as `kept` too: a second name of the same
// file, or a copy on the disk where the file system links no files.
void keepAs(const fs::path& file, const fs::path& kept, const std::string& base) {
  std::error_code linkFailure;
  fs::create_hard_link(file, kept, linkFailure);
  if (!linkFailure) return;
  TemporaryFile copy{makeIncomingFile(kept.parent_path(), base)};
  copyDatabaseFile(file, copy.path);
  renameDurably(copy.path, kept);
  copy.release();
}

std::vector<std::string> foreignObjectsOf(const fs::path& file) {
  if (!fs::is_regular_file(file)) return {};
  try {
    auto connection = Connection::open(file);
    std::vector<std::string> found = schema::triggersAndViews(*connection);
    for (std::string& form : schema::formsNotMade(*connection)) found.push_back(std::move(form));
    return found;
  } catch (const std::exception&) {
    return {};  // the opening reports it
  }
}

}  // namespace

fs::path incomingDatabasePath(const fs::path& folder, const std::string& databaseName) {
  return makeIncomingFile(folder, databaseName);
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
  // Another reader of the file (the rebuild beside the check) may hold it
  // for a moment: waited for, as the program's connections wait.
  sqlite3_busy_timeout(handle.db, 5000);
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
  TemporaryFile rebuilt = rebuiltDatabase(file, scratchFolder, file.filename().string(), kRebuildReserve, folderRoom);
}

fs::path rebuildForReplacement(const fs::path& file, std::int64_t reserveBytes, const FolderRoomFn& room) {
  TemporaryFile rebuilt =
      rebuiltDatabase(file, file.parent_path(), inUseName(file.filename().string()), reserveBytes, room);
  // Made without waiting for the disk, and synced as a whole when it is
  // staged: written out meanwhile, while the carry into it is worked out.
  startWritingToDisk(rebuilt.path);
  return std::exchange(rebuilt.path, fs::path());
}

fs::path checkAndRebuildForReplacement(const fs::path& file, std::int64_t reserveBytes, const FolderRoomFn& room) {
  if (!journalCompanions(file).empty() || inWriteAheadLogMode(file)) {
    // The check may roll a journal back into the file, and the first to
    // open a file of write-ahead logging makes and recovers its log and
    // index, holding them meanwhile: the check first, before anything else
    // reads it.
    checkDatabaseFile(file);
    return rebuildForReplacement(file, reserveBytes, room);
  }
  // The check only reads the file, and the rebuild reads it only to copy it
  // once: they run side by side, the check on a thread of its own for as
  // long as it takes.
  auto checking = std::async(std::launch::async, [file] { checkDatabaseFile(file); });
  TemporaryFile rebuilt;
  std::exception_ptr failure;
  try {
    rebuilt.path = rebuildForReplacement(file, reserveBytes, room);
  } catch (...) {
    failure = std::current_exception();
  }
  // A file the check refuses is refused for that, whatever the rebuild did.
  checking.get();
  if (failure) std::rethrow_exception(failure);
  return std::exchange(rebuilt.path, fs::path());
}

bool importRefuses(const fs::path& file, std::int64_t reserveBytes, const FolderRoomFn& room) {
  try {
    TemporaryFile rebuilt{checkAndRebuildForReplacement(file, reserveBytes, room)};
  } catch (const InvalidDatabaseFileException&) {
    return true;
  }
  return false;
}

QCoro::Task<StoredDatabase> storeDatabase(std::string fileName, Bytes bytes) {
  const fs::path target = databaseFileInFolder(fileName);
  const bool inUse = resolvedDatabaseName() == fileName;
  auto storing = foundation::onWorker([target, inUse, bytes = std::move(bytes)] {
    return storeChecked(target, inUse, checkedCopy(target, bytes, inUse));
  });
  const StoredDatabase stored = co_await std::move(storing);
  co_return stored;
}

namespace {

// The database rebuilt for the database in use `target` (`rebuilt`, taken
// over): the carry into it prepared (unless `carry` is), `release`
// awaited, the carry made lasting, then staged.
QCoro::Task<ReplacedDatabase> stageRebuilt(fs::path target, fs::path rebuilt, std::function<QCoro::Task<>()> release,
                                           std::shared_ptr<PreparedCarry> carry, CarryRoom room = {},
                                           std::optional<OwnConnection> own = std::nullopt) {
  TemporaryFile checked{std::move(rebuilt)};
  // Ends (undone when not committed) before the file it writes goes.
  std::shared_ptr<PreparedCarry> prepared = std::move(carry);
  if (prepared && prepared->into() != checked.path) {
    throw std::logic_error("the prepared carry is of another database than the one to stage");
  }
  if (!prepared) {
    // What the carry would refuse is refused before anything is released.
    auto preparing =
        foundation::onWorker([target, into = checked.path, room = std::move(room)] {
          return std::make_shared<PreparedCarry>(target, into, nullptr, CarryRulesEnd(), room);
        });
    prepared = co_await std::move(preparing);
  } else if (own) {
    // The last check, after which no other program commits to the
    // database in use until the program has closed it: what it wrote
    // before is carried or refused now, while the database in use still
    // works; what the program writes itself meanwhile is carried from the
    // state it leaves at the close.
    auto holding = own->run([carry = prepared](Session& s) { carry->holdAndRefresh(s); });
    co_await std::move(holding);
    own->beforeClose([weak = std::weak_ptr<PreparedCarry>(prepared)](Session& s) {
      if (const std::shared_ptr<PreparedCarry> carry = weak.lock()) carry->takeLastState(s);
    });
  } else {
    // What the program wrote while the question was open is carried too:
    // when it cannot go over, it is refused now, while the database in use
    // still works, not after the release.
    auto refreshing = foundation::onWorker([carry = prepared] { carry->refresh(); });
    co_await std::move(refreshing);
  }
  auto releasing = release();
  co_await std::move(releasing);
  ReplacedDatabase replaced;
  // Committed as it is when nothing changed the database in use since it
  // was prepared; carried anew from it otherwise.
  auto carrying = foundation::onWorker([carry = std::exchange(prepared, nullptr)] { return carry->commit(); });
  replaced.carried = co_await std::move(carrying);
  auto staging = foundation::onWorker([target, file = std::exchange(checked.path, fs::path())]() mutable {
    TemporaryFile staged{std::move(file)};
    stage(staged, target);
  });
  co_await std::move(staging);
  replaced.stored = StoredDatabase::staged;
  co_return replaced;
}

}  // namespace

QCoro::Task<ReplacedDatabase> replaceDatabaseFile(std::string fileName, fs::path incoming,
                                                  std::function<QCoro::Task<>()> release, std::int64_t reserveBytes,
                                                  FolderRoomFn room) {
  TemporaryFile taken{std::move(incoming)};
  const fs::path target = databaseFileInFolder(fileName);
  const bool inUse = resolvedDatabaseName() == fileName;
  auto checking = foundation::onWorker(
      [target, inUse, reserveBytes, room, file = std::exchange(taken.path, fs::path())]() mutable {
        return checkedFile(TemporaryFile{std::move(file)}, target, inUse, reserveBytes, room);
      });
  TemporaryFile checked = co_await std::move(checking);
  ReplacedDatabase replaced;
  if (!inUse) {
    auto storing = foundation::onWorker(
        [target, file = std::exchange(checked.path, fs::path())]() mutable {
          return storeChecked(target, false, TemporaryFile{std::move(file)});
        });
    replaced.stored = co_await std::move(storing);
    co_return replaced;
  }
  // The carry's copy of the database in use asks the same room.
  auto staging = stageRebuilt(target, std::exchange(checked.path, fs::path()), std::move(release), nullptr,
                              CarryRoom{reserveBytes, room ? room : folderRoom});
  replaced = co_await std::move(staging);
  co_return replaced;
}

QCoro::Task<ReplacedDatabase> replaceWithRebuiltDatabase(fs::path rebuilt, std::function<QCoro::Task<>()> release,
                                                         std::shared_ptr<PreparedCarry> carry,
                                                         std::optional<OwnConnection> own) {
  TemporaryFile taken{std::move(rebuilt)};
  const fs::path target = databaseFileInFolder(inUseName(""));
  if (!carry) own.reset();
  auto staging = stageRebuilt(target, std::exchange(taken.path, fs::path()), std::move(release), std::move(carry),
                              {}, std::move(own));
  ReplacedDatabase replaced = co_await std::move(staging);
  co_return replaced;
}

QCoro::Task<ReplacedDatabase> replaceDatabase(std::string fileName, Bytes bytes,
                                              std::function<QCoro::Task<>()> release) {
  const fs::path target = databaseFileInFolder(fileName);
  auto writing = foundation::onWorker([target, bytes = std::move(bytes)] {
    fs::create_directories(target.parent_path());
    TemporaryFile incoming{incomingDatabasePath(target.parent_path(), inUseName(target.filename().string()))};
    writeAll(incoming.path, bytes);
    return std::exchange(incoming.path, fs::path());
  });
  const fs::path incoming = co_await std::move(writing);
  auto replacing = replaceDatabaseFile(std::move(fileName), incoming, std::move(release));
  ReplacedDatabase replaced = co_await std::move(replacing);
  co_return replaced;
}

void stageDatabaseFile(const fs::path& file, const fs::path& target) {
  TemporaryFile staged{file};
  stage(staged, target);
}

std::optional<fs::path> swapInStagedDatabase(const fs::path& folder, const std::string& databaseName,
                                             const std::string& stamp) {
  const fs::path staged = stagedDatabasePath(folder, databaseName);
  const fs::file_status status = fs::symlink_status(staged);
  if (!fs::exists(status)) return std::nullopt;
  if (!fs::is_regular_file(status)) {
    // Only a file the program wrote takes the database's place; a link
    // could make it a file anywhere. Moved aside, so that it is told once.
    const fs::path refused = folder / (databaseName + ".staged-refused_" + stamp);
    fs::rename(staged, refused);
    foundation::logger().e("local_db: the staged replacement of " + databaseName +
                           " is not a plain file and was not swapped in; it lies as " + refused.string());
    return std::nullopt;
  }
  const fs::path file = folder / databaseName;
  std::optional<fs::path> kept;
  if (fs::exists(file)) {
    kept = datedName(folder, file.stem().string(), "_replaced_", stamp);
    moveWithCompanions(file, *kept);
  } else {
    for (const fs::path& companion : journalCompanions(file)) fs::remove(companion);
  }
  // The staged file on the disk before it takes the name, and the renames
  // after, before the database opens and is written.
  renameDurably(staged, file);
  return kept;
}

std::vector<std::string> removeReplaceLeftovers(const fs::path& folder, const std::string& databaseName) {
  std::vector<std::string> removed;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // A super-journal of the database itself goes only while no journal
    // of it could name it: SQLite takes a transaction whose super-journal
    // is gone as committed.
    const bool ownSuperJournal = name.starts_with(databaseName) &&
                                 isSuperJournalSuffix(name.substr(databaseName.size())) &&
                                 !fs::exists(fs::symlink_status(folder / (databaseName + "-journal")));
    if (!ownSuperJournal && !isReplaceLeftover(name, databaseName)) continue;
    // Only files the program writes: a link, a folder or anything else of
    // such a name is not its own and stays.
    const fs::file_status status = entry.symlink_status(error);
    if (error || !fs::is_regular_file(status)) continue;
    if (fs::remove(entry.path(), error)) removed.push_back(name);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

std::vector<std::string> foreignObjectsOfDatabase(const fs::path& file) { return foreignObjectsOf(file); }

std::optional<SetAsideDatabase> setAsideForeignDatabase(const fs::path& folder, const std::string& databaseName,
                                                        const std::string& stamp, const Bytes& initial) {
  // The order makes a kill at any moment harmless: until the last rename
  // the database file is the one it was, and the next start does it again.
  //   1. the file is settled: its log and journal are taken into it;
  //   2. a new database is built completely under a temporary name
  //      ("<name>.incoming.XXXXXX", removed by the next start when left),
  //      with the unsent rows of a copy without triggers and views, and put
  //      on the disk;
  //   3. the file is kept as "<stem>_foreign_<stamp>.db" too (a second
  //      name of it, or a copy put on the disk) while it still stands;
  //   4. the new database is renamed over it in one step and the folder
  //      put on the disk.
  const fs::path file = folder / databaseName;
  const std::vector<std::string> strangers = foreignObjectsOf(file);
  if (strangers.empty()) return std::nullopt;
  SetAsideDatabase aside;
  aside.reason = listed(strangers);
  settleDatabaseFile(file);

  TemporaryFile fresh{incomingDatabasePath(folder, databaseName)};
  if (!initial.empty()) writeAll(fresh.path, initial);
  schema::createDatabaseFile(fresh.path);
  {
    // A carry that fails (a full disk, rows that cannot go over) sets
    // nothing aside: the file stays as it was, and the next start tries
    // again.
    TemporaryFile disarmed = disarmedCopy(file, folder, databaseName);
    aside.carried = carryUnsentRows(disarmed.path, fresh.path);
  }
  for (const fs::path& companion : journalCompanions(fresh.path)) fs::remove(companion);
  syncFile(fresh.path);

  aside.keptAs = datedName(folder, file.stem().string(), "_foreign_", stamp);
  keepAs(file, aside.keptAs, databaseName);
  syncFolder(folder);
  // Reading the settled file of a WAL-mode database leaves an empty log and
  // its index beside it; they must not lie beside the new database.
  removeEmptyLog(file);

  renameDurably(fresh.path, file);
  fresh.release();
  return aside;
}

}  // namespace local_db
