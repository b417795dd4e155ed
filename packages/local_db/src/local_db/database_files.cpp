#include "local_db/database_files.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>

#include <sqlite3.h>

#include "foundation/async.h"
#include "foundation/logger.h"
#include "foundation/worker.h"
#include "local_db/app_database.h"
#include "local_db/database_moves.h"
#include "local_db/database_snapshot.h"
#include "local_db/folder_room.h"
#include "local_db/incoming_database.h"
#include "local_db/outbox_carry.h"
#include "local_db/schema.h"
#include "local_db/sqlite.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

std::mutex resolvedMutex;
std::optional<SetAsideDatabase> setAside;
std::optional<NotSetAsideCause> notSetAside;

void setSetAside(std::optional<SetAsideDatabase> aside) {
  std::lock_guard lock(resolvedMutex);
  setAside = std::move(aside);
}

void setNotSetAside(std::optional<NotSetAsideCause> cause) {
  std::lock_guard lock(resolvedMutex);
  notSetAside = cause;
}

// Whether a failure of the file system is one that passes: no room, a
// folder that cannot be written (yet), a file held by another.
bool passingFileSystemError(const std::error_code& code) {
  if (code.category() != std::generic_category() && code.category() != std::system_category()) return false;
  switch (code.value()) {
    case ENOSPC:
    case EDQUOT:
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case EAGAIN:
    case EINTR:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
      return true;
    default:
      return false;
  }
}

// Why setting the file `file` aside failed: the room of its folder, a
// folder that cannot be written and a file held by another may pass; what
// the file holds (its rows, its tables) and a damaged file fail the same
// way at every start.
NotSetAsideCause causeOf(const std::exception& e, const fs::path& file) {
  if (dynamic_cast<const CarryCollisionException*>(&e)) return NotSetAsideCause::rows;
  if (dynamic_cast<const CarryCheckException*>(&e)) return NotSetAsideCause::missing;
  if (const auto* import = dynamic_cast<const ImportFileException*>(&e)) {
    return std::string(import->code()) == ImportFileException::kNoSpace ? NotSetAsideCause::passing
                                                                          : NotSetAsideCause::damaged;
  }
  if (const auto* filesystem = dynamic_cast<const fs::filesystem_error*>(&e)) {
    return passingFileSystemError(filesystem->code()) ? NotSetAsideCause::passing : NotSetAsideCause::damaged;
  }
  const auto* sqlite = dynamic_cast<const SqliteException*>(&e);
  // Anything else that is not SQLite's (a journal that stays beside the
  // settled file, a log that still holds changes): the file is not as SQLite
  // leaves it, and no later start changes that.
  if (!sqlite) return NotSetAsideCause::damaged;
  switch (sqlite->sqliteCode()) {
    case SQLITE_CONSTRAINT:
      return sqlite->extendedCode() == SQLITE_CONSTRAINT_UNIQUE || sqlite->extendedCode() == SQLITE_CONSTRAINT_PRIMARYKEY
                 ? NotSetAsideCause::rows
                 : NotSetAsideCause::other;
    case SQLITE_ERROR:
      return std::string(e.what()).find("no such module") != std::string::npos ? NotSetAsideCause::module
                                                                               : NotSetAsideCause::other;
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
      return NotSetAsideCause::other;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
      return NotSetAsideCause::damaged;
    case SQLITE_IOERR: {
      // A write that failed with the folder too full for a copy of the
      // file is the room; otherwise the file cannot be read.
      std::error_code error;
      const auto size = static_cast<std::int64_t>(fs::file_size(file, error));
      return !error && folderRoom(file.parent_path()) <= size ? NotSetAsideCause::passing : NotSetAsideCause::damaged;
    }
    default:
      return NotSetAsideCause::passing;
  }
}

// What stops the set-aside, in the words of the start's failure.
std::string causeText(NotSetAsideCause cause) {
  switch (cause) {
    case NotSetAsideCause::rows:
      return "rows of it not sent yet take each other's place in a new database";
    case NotSetAsideCause::missing:
      return "a new database would lack a row of it not sent yet";
    case NotSetAsideCause::module:
      return "a table of it needs a module this program lacks";
    case NotSetAsideCause::damaged:
      return "it is damaged";
    case NotSetAsideCause::other:
      return "rows of it cannot go into a new database";
    case NotSetAsideCause::passing:
      break;
  }
  return "the new database could not be written";
}

// The local date and time as YYYY-MM-DDTHH-MM-SS.
std::string localStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local);
  return text;
}

// Writes `bytes` to `file` through the temporary `partial` in its folder,
// renamed over it at the end, so that a failure never leaves half a
// database behind; on the disk before it takes the name, and the rename
// after, so that a power cut does not either.
void writeFile(const fs::path& file, const fs::path& partial, const Bytes& bytes) {
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + partial.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw std::runtime_error("cannot write " + partial.string());
    }
  }
  renameDurably(partial, file);
}

// Tells what the set-aside at the start did.
void tellSetAside(const SetAsideDatabase& aside) {
  foundation::logger().w("local_db: the database file held " + aside.reason +
                         ", which this program does not make; it was set aside as " + aside.keptAs.string() +
                         " and a new database started. " + std::to_string(aside.carried.total()) +
                         " records not sent yet were carried into it");
}

// Sets folder/name aside when it holds triggers or views or declared tables
// of another form (the program makes none: they would change or hide the
// rows it writes, or refuse them); nothing otherwise.
QCoro::Task<std::optional<SetAsideDatabase>> setAsideIfForeign(LocalDatabaseOptions options, fs::path folder,
                                                               std::string stamp) {
  const fs::path file = folder / options.databaseName;
  auto looking = foundation::onWorker([file] { return foreignObjectsOfDatabase(file); });
  const std::vector<std::string> strangers = co_await std::move(looking);
  if (strangers.empty()) co_return std::nullopt;
  Bytes initial;
  try {
    if (options.initialDatabase) {
      auto loading = options.initialDatabase();
      if (std::optional<Bytes> bytes = co_await std::move(loading)) initial = std::move(*bytes);
    }
  } catch (const std::exception& e) {
    foundation::logger().w("local_db: the initial database could not be read; a new one is made", e.what());
  }
  auto settingAside = foundation::onWorker([folder, name = options.databaseName, stamp, initial = std::move(initial)] {
    return setAsideForeignDatabase(folder, name, stamp, initial);
  });
  std::optional<SetAsideDatabase> aside = co_await std::move(settingAside);
  co_return aside;
}

QCoro::Task<> prepareDatabaseFile(LocalDatabaseOptions options, std::shared_ptr<DelayedConnection> target) {
  // The caller gets the pending connection before anything is looked at.
  auto turn = foundation::yieldToEventLoop();
  co_await std::move(turn);
  try {
    std::optional<std::string> folderName;
    if (options.databaseDirectory) folderName = co_await options.databaseDirectory();
    const fs::path folder = folderName ? fs::path(*folderName) : fs::path("./database");
    setResolvedDatabaseFolder(folder, options.databaseName);
    fs::create_directories(folder);
    const fs::path file = folder / options.databaseName;
    setSetAside(std::nullopt);
    setNotSetAside(std::nullopt);
    const std::string stamp = localStamp();
    // What a replace cut off by a kill left goes; no replace runs now.
    try {
      for (const std::string& name : removeReplaceLeftovers(folder, options.databaseName)) {
        foundation::logger().i("local_db: removed " + name + ", left by a database replace that did not finish");
      }
    } catch (const std::exception& e) {
      foundation::logger().w("local_db: the leftovers of an unfinished database replace were not removed", e.what());
    }
    // A replacement staged while the program ran takes the file's place
    // now, before anything opens it.
    try {
      if (auto kept = swapInStagedDatabase(folder, options.databaseName, stamp)) {
        std::cout << "staged database swapped in: " << file.string() << ", replaced database kept as "
                  << kept->string() << std::endl;
      }
    } catch (const std::exception& e) {
      std::cout << "error swapping in the staged database: " << e.what() << std::endl;
    }
    // A file holding triggers or views or tables of another form is not
    // opened: set aside, or, when that fails, left as it is for the next
    // start to try again, and the database fails.
    std::optional<SetAsideDatabase> aside;
    std::optional<std::string> notSetAside;
    std::optional<NotSetAsideCause> cause;
    try {
      auto settingAside = setAsideIfForeign(options, folder, stamp);
      aside = co_await std::move(settingAside);
    } catch (const std::exception& e) {
      notSetAside = e.what();
      cause = causeOf(e, file);
    }
    if (notSetAside) {
      auto looking = foundation::onWorker([file] { return foreignObjectsOfDatabase(file); });
      const std::vector<std::string> strangers = co_await std::move(looking);
      if (!strangers.empty()) {
        const bool lasting = *cause != NotSetAsideCause::passing;
        foundation::logger().e(std::string("local_db: the database file holds parts this program does not make and "
                                           "could not be set aside; it is not opened and stays as it is") +
                                   (lasting ? "; no later start changes that" : "; the next start tries again"),
                               notSetAside);
        setNotSetAside(cause);
        throw DatabaseNotSetAsideException(*cause, "The database file holds parts this program does not make and "
                                                   "could not be set aside (" + causeText(*cause) +
                                                   "); it was not opened");
      }
      foundation::logger().w("local_db: setting the database file aside did not end cleanly", notSetAside);
    }
    if (fs::exists(file)) {
      std::cout << "fileExists:  size: " << fs::file_size(file) << " dbPath: " << file.string() << std::endl;
    } else {
      std::cout << "no database file found, writing initial supplied database to file: " << file.string()
                << std::endl;
      try {
        if (!options.initialDatabase) throw std::runtime_error("no initial database is supplied");
        std::optional<Bytes> bytes = co_await options.initialDatabase();
        if (bytes && !bytes->empty()) {
          fs::path partial = file;
          partial += ".partial";
          writeFile(file, partial, *bytes);
          std::cout << "database file written: size: " << fs::file_size(file) << " " << file.string() << std::endl;
        }
      } catch (const std::exception& e) {
        std::cout << "error writing initial database to file: " << e.what() << std::endl;
      }
    }
    if (aside) {
      tellSetAside(*aside);
      setSetAside(aside);
    }
    target->resolve(file);
  } catch (...) {
    target->fail(std::current_exception());
  }
}

}  // namespace

std::shared_ptr<DelayedConnection> connect(LocalDatabaseOptions options) {
  auto target = DelayedConnection::pending();
  foundation::startDetached(prepareDatabaseFile(std::move(options), target), "LocalDatabase: connect");
  return target;
}

std::optional<SetAsideDatabase> databaseSetAsideAtStart() {
  std::lock_guard lock(resolvedMutex);
  return setAside;
}

std::optional<NotSetAsideCause> databaseNotSetAsideAtStart() {
  std::lock_guard lock(resolvedMutex);
  return notSetAside;
}

void noteDamagedAtOpening(const fs::path& file) {
  const std::optional<fs::path> folder = resolvedDatabaseFolder();
  const std::optional<std::string> name = resolvedDatabaseName();
  if (!folder || !name) return;
  std::error_code error;
  if (!fs::equivalent(*folder / *name, file, error) || error) return;
  setNotSetAside(NotSetAsideCause::damaged);
}

fs::path keptAsideName(const fs::path& folder, const std::string& databaseName, const std::string& stamp) {
  return datedName(folder, fs::path(databaseName).stem().string(), "_kept_", stamp);
}

void keepDatabaseAside(const fs::path& folder, const std::string& databaseName, const fs::path& keptAs,
                       std::optional<fs::path> replacement) {
  const fs::path file = folder / databaseName;
  if (fs::exists(fs::symlink_status(keptAs))) {
    throw std::runtime_error("the name " + keptAs.filename().string() + " is taken; the database stays as it is");
  }
  // The journal files go with it (first, so that the kept file is never
  // without them).
  if (fs::exists(fs::symlink_status(file))) moveWithCompanions(file, keptAs);
  if (replacement) {
    stageDatabaseFile(*replacement, file);
  } else {
    syncFolder(folder);
  }
}

QCoro::Task<std::vector<std::string>> listDatabases() {
  const fs::path folder = databaseFolder();
  std::vector<std::string> paths;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // is_regular_file follows links, so a link to a folder is left out.
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    if (path.size() >= 3 && path.compare(path.size() - 3, 3, ".db") == 0) paths.push_back(path);
  }
  co_return paths;
}

QCoro::Task<> importDatabase(std::string fileName, Bytes bytes) {
  const fs::path file = databaseFileInFolder(fileName);
  fs::create_directories(file.parent_path());
  // The temporary is named after the database in use, whose leftovers the
  // next start removes.
  const fs::path partial = incomingDatabasePath(file.parent_path(), resolvedDatabaseName().value_or(fileName));
  try {
    writeFile(file, partial, bytes);
  } catch (...) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    throw;
  }
  co_return;
}

QCoro::Task<std::optional<Bytes>> exportDatabase(std::string fileName) {
  const fs::path file = databaseFileInFolder(fileName);
  if (!fs::exists(file)) co_return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  co_return bytes;
}

QCoro::Task<> deleteDatabase(std::string fileName) {
  const fs::path file = databaseFileInFolder(fileName);
  std::error_code error;
  // The companions go too, so that a database made later under this name
  // never pairs with an old journal.
  for (const fs::path& companion : journalCompanions(file)) fs::remove(companion);
  fs::remove(stagedDatabasePath(file.parent_path(), fileName));
  const auto status = fs::symlink_status(file, error);
  if (error || !fs::exists(status)) co_return;
  fs::remove(file);
}

QCoro::Task<> validateDatabaseSchema(AppDatabase& database) {
  auto validated = database.run([](Session& session) { schema::validateDatabaseSchema(session); });
  co_await std::move(validated);
}

}  // namespace local_db
