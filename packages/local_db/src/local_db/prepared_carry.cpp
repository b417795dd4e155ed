#include "local_db/outbox_carry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/file_descriptor.h"
#include "local_db/carry_check.h"
#include "local_db/carry_support.h"
#include "local_db/dao/dao_support.h"
#include "local_db/database_identity.h"
#include "local_db/database_moves.h"
#include "local_db/incoming_database.h"
#include "local_db/row_readability.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

// The rules, then the check made before them, then the result's new
// identity.
CarryOutcome carryAll(Session& s, CarryCheck& check, const CarryRulesEnd& afterRules,
                      const CarryRulesEnd& beforeRules) {
  const std::int64_t settingsLeftBehind = carryRules(s, afterRules, beforeRules);
  // What the rules wrote into the target's file goes to the disk while the
  // check reads it: the sync before the file is staged has less to wait for.
  if (const char* into = sqlite3_db_filename(s.connection().handle(), kCarryTarget); into && *into) {
    startWritingToDisk(into);
  }
  CarryOutcome outcome = check.check(s, "SELECT v FROM temp.carry_settings_going");
  outcome.carried.settingsLeftBehind = settingsLeftBehind;
  // The result holds the work of both: a database of its own that covers
  // them, so that either, imported again, is told as an older copy.
  takeNewIdentityCovering(s, kCarryTarget, {"main", kCarryTarget});
  return outcome;
}

}  // namespace

UnsentOutboxRows carryChecked(Session& s, const CarryRulesEnd& afterRules, const CarryRulesEnd& beforeRules) {
  CarryCheck check(s);
  return carryAll(s, check, afterRules, beforeRules).carried;
}

UnsentOutboxRows unsentRowsToCarry(const fs::path& from, const fs::path& into, const CarryRulesEnd& afterRules,
                                   const std::function<void()>& whileCarrying, const CarryRulesEnd& beforeRules) {
  if (!fs::exists(from)) return {};
  // The carry itself, on a copy of one moment, undone when it goes:
  // refused where it would be refused.
  const PreparedCarry trial(from, into, whileCarrying, afterRules, {}, beforeRules);
  return trial.carried();
}

// ---------------------------------------------------------------- the carry prepared ahead

struct PreparedCarry::State {
  fs::path from;
  fs::path into;
  CarryRulesEnd afterRules;
  CarryRoom room;
  CarryRulesEnd beforeRules;
  std::unique_ptr<Connection> watch;  // on `from`, for its data version
  std::int64_t version = 0;           // `from`'s data version at the copy
  fs::path copy;
  std::unique_ptr<Connection> carrying;  // on the copy, `into` attached, the carry not committed
  UnsentOutboxRows carried;
  UnsentOutboxRows staying;
  bool withoutRecord = false;
  bool committed = false;
  // The program's own connection to `from` keeps it from every other one
  // (holdAndRefresh): what it wrote since, and whether takeLastState ran.
  std::mutex holding;  // takeLastState may run on the program's connection's thread
  bool held = false;
  std::int64_t ownChangesAtHold = 0;
  bool lastTaken = false;
  fs::path lastCopy;  // `from` as its own connection last left it, when that wrote since the hold

  // Ends the carry's transaction (committing or undoing it) and removes
  // the copy.
  void finish(bool commit) {
    if (carrying) {
      try {
        carrying->executeScript(commit ? "COMMIT;" : "ROLLBACK;");
      } catch (const std::exception&) {
        if (commit) throw;
      }
      try {
        carrying->executeScript(std::string("DETACH DATABASE ") + kCarryTarget + ";");
      } catch (const std::exception&) {
        // Closing the connection detaches it all the same.
      }
      carrying.reset();
    }
    if (!copy.empty()) removeIncomingFile(copy);
    copy.clear();
    if (!lastCopy.empty()) removeIncomingFile(lastCopy);
    lastCopy.clear();
  }
};

namespace {

std::int64_t dataVersion(Connection& connection) {
  Session s(connection);
  return readInteger(s.select("PRAGMA data_version")[0].at(std::size_t{0}));
}

// Bytes a copy of a database with a rollback journal takes at a time: the
// shared lock on it is held for one such piece (a few milliseconds of
// copying), so that a writer of the program waits no longer than that.
constexpr std::int64_t kPieceBytes = std::int64_t{16} << 20;
// Commits between the pieces of a copy (each makes it start over) before it
// is taken in one piece, holding up writers for the copy alone.
constexpr int kRestarts = 3;

[[noreturn]] void copyFailed(const char* what, const fs::path& file) {
  throw fs::filesystem_error(std::string("cannot ") + what + " for the copy of the database in use", file,
                             std::error_code(errno, std::generic_category()));
}

// Copies bytes [at, at + length) of `in` to the same place of `out`.
void copyRange(int in, int out, std::int64_t at, std::int64_t length, const fs::path& copy) {
  auto from = static_cast<off_t>(at);
  auto to = static_cast<off_t>(at);
  while (length > 0) {
    const ssize_t copied = ::copy_file_range(in, &from, out, &to, static_cast<std::size_t>(length), 0);
    if (copied > 0) {
      length -= copied;
      continue;
    }
    if (copied == 0) return;  // the file ends sooner: its size changed, and so does its data version
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) copyFailed("write", copy);
    // A file system that copies no ranges: read and written.
    std::vector<char> buffer(std::size_t{1} << 20);
    while (length > 0) {
      const ssize_t read = ::pread(in, buffer.data(), std::min<std::size_t>(buffer.size(), length), from);
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) copyFailed("read", copy);
      if (read == 0) return;
      for (ssize_t written = 0; written < read;) {
        const ssize_t n = ::pwrite(out, buffer.data() + written, static_cast<std::size_t>(read - written), to);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) copyFailed("write", copy);
        written += n;
        to += n;
      }
      from += read;
      length -= read;
    }
  }
}

// Copies the database `watch` is open on (`file`, of a rollback journal)
// into `copy` in pieces, each under a shared lock of a read transaction of
// `watch`, and gives its data version. A writer's pages that never commit
// are never copied, also when its page cache spilled them into the file:
// it holds the file exclusively from the spill to its end, and a shared
// lock waits for that. A commit between pieces (another data version) makes
// the copy start over; after kRestarts it is taken in one piece.
std::int64_t copyInPieces(Connection& watch, const fs::path& file, const fs::path& copy) {
  foundation::FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) copyFailed("read", file);
  foundation::FileDescriptor out(::open(copy.c_str(), O_WRONLY | O_CLOEXEC));
  if (out.get() < 0) copyFailed("write", copy);
  for (int restarts = 0;; ++restarts) {
    std::int64_t version = 0;
    std::int64_t size = 0;
    std::int64_t done = 0;
    bool restart = false;
    do {
      watch.executeScript("BEGIN DEFERRED;");
      try {
        // Reading the version takes the shared lock, held to the COMMIT.
        const std::int64_t now = dataVersion(watch);
        if (done == 0) {
          version = now;
          struct stat status {};
          if (::fstat(in.get(), &status) != 0) copyFailed("read", file);
          size = status.st_size;
          if (::ftruncate(out.get(), static_cast<off_t>(size)) != 0) copyFailed("write", copy);
        }
        restart = now != version;
        if (!restart) {
          const std::int64_t piece = restarts >= kRestarts ? size - done : std::min(kPieceBytes, size - done);
          copyRange(in.get(), out.get(), done, piece, copy);
          done += piece;
        }
        watch.executeScript("COMMIT;");
      } catch (...) {
        watch.executeScript("ROLLBACK;");
        throw;
      }
    } while (!restart && done < size);
    if (!restart) return version;
  }
}

// Copies the database `source` is open on into the file `copy` with
// SQLite's backup, in one read of it (within the transaction of `source`
// when it has one open).
void backUp(Connection& source, const fs::path& copy) {
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(copy.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_backup* backup = rc == SQLITE_OK ? sqlite3_backup_init(target, "main", source.handle(), "main") : nullptr;
  rc = backup ? sqlite3_backup_step(backup, -1) : sqlite3_errcode(target);
  if (backup) sqlite3_backup_finish(backup);
  const std::string message = target ? sqlite3_errmsg(target) : sqlite3_errstr(rc);
  sqlite3_close_v2(target);
  if (rc != SQLITE_DONE) throw SqliteException("cannot copy the database in use: " + message, rc, rc);
}

// Copies the database `watch` is open on into `copy` as it stood at one
// moment between two commits (never holding a transaction a writer rolled
// back), and gives its data version then. With a rollback journal it is
// copied in pieces (copyInPieces). A write-ahead log holds commits the file
// lacks, and its readers do not hold up writers: it is copied by SQLite's
// backup in one read transaction.
std::int64_t copyOnce(Connection& watch, const fs::path& file, const fs::path& copy) {
  Session s(watch);
  const bool wal = readText(s.select("PRAGMA journal_mode")[0].at(std::size_t{0})) == "wal";
  if (!wal) return copyInPieces(watch, file, copy);
  watch.executeScript("BEGIN DEFERRED;");
  try {
    const std::int64_t version = dataVersion(watch);
    backUp(watch, copy);
    watch.executeScript("COMMIT;");
    return version;
  } catch (...) {
    watch.executeScript("ROLLBACK;");
    throw;
  }
}

// copyOnce, within the room: a disk that runs full while the copy is made
// fails with ImportFileException (kNoSpace, `needed` the room it takes).
std::int64_t copyAtOneMoment(Connection& watch, const fs::path& file, const fs::path& copy, std::int64_t needed) {
  const auto noRoom = [&](const std::string& failure) {
    throw ImportFileException(ImportFileException::kNoSpace,
                              "no room to copy the database in use beside it: " + failure, needed);
  };
  try {
    return copyOnce(watch, file, copy);
  } catch (const SqliteException& e) {
    if (e.sqliteCode() == SQLITE_FULL) noRoom(sqlite3_errstr(SQLITE_FULL));
    throw;
  } catch (const fs::filesystem_error& e) {
    const int error = e.code().value();
    if (e.code().category() == std::generic_category() && (error == ENOSPC || error == EDQUOT)) {
      noRoom(e.code().message());
    }
    throw;
  }
}

// Makes the waiting sets of the checked tables of the source `s` is on
// (the file `source`, which nothing writes any more) ahead, beside each
// other and beside what `s` does meanwhile: up to four connections of
// their own read the source at once, each making its sets in a database in
// memory that `attach` then attaches to `s` (read-only) and names in
// temp.carry_waiting_kept, where waitingSetOf finds them. They are the
// sets waitingSetOf makes one after another (its statements, on the same
// file); one that cannot be made so is made there when first asked for.
// Attached before the carry's transaction, which attaching waits for.
class WaitingSetsAside {
 public:
  WaitingSetsAside(Session& s, const fs::path& source) : _source(source) {
    keepSourceWaiting(s);
    for (const CarriedTable& carried : carriedTables()) {
      const std::string table = carried.table;
      if (columnsOf(s, "main", table).empty()) continue;
      const std::optional<std::string> waiting = waitingInSource(s, table, {});
      if (!waiting) continue;
      _jobs.push_back({table, makingWaitingSet(s, "aside." + quoteIdentifier(waitingSetName(table)), table, *waiting)});
    }
    const std::size_t workers =
        std::min<std::size_t>(_jobs.size(), std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
    for (std::size_t i = 0; i < workers; ++i) _running.push_back(std::async(std::launch::async, [this] { return work(); }));
  }

  // Waits for the sets and attaches them.
  void attach(Session& s) {
    for (std::size_t i = 0; i < _running.size(); ++i) {
      SerializedDatabase made = _running[i].get();
      if (made.tables.empty()) continue;
      const std::string name = "carry_aside_" + std::to_string(i);
      s.executeScript("ATTACH DATABASE ':memory:' AS " + name + ";");
      // Taken over by SQLite, which frees it, also when it fails.
      const int rc = sqlite3_deserialize(s.connection().handle(), name.c_str(), made.bytes.release(), made.size,
                                         made.size, SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
      if (rc != SQLITE_OK) {
        s.executeScript("DETACH DATABASE " + name + ";");
        continue;
      }
      for (const std::string& table : made.tables) {
        s.execute("INSERT INTO temp.carry_waiting_kept VALUES (?, ?)", sqlArgs(table, name));
      }
    }
    _running.clear();
  }

 private:
  struct Job {
    std::string table;
    std::string making;  // its statements (makingWaitingSet)
  };
  // A database in memory as SQLite writes it out (sqlite3_serialize).
  struct SerializedDatabase {
    std::unique_ptr<unsigned char, decltype(&sqlite3_free)> bytes{nullptr, sqlite3_free};
    sqlite3_int64 size = 0;
    std::vector<std::string> tables;  // the waiting sets it holds
  };

  // On a worker's thread: makes sets until none is left to make.
  SerializedDatabase work() {
    SerializedDatabase made;
    try {
      auto connection = Connection::open(_source);
      registerReadsAs(*connection);
      connection->executeScript("ATTACH DATABASE ':memory:' AS aside;");
      for (std::size_t i = _next++; i < _jobs.size(); i = _next++) {
        connection->executeScript(_jobs[i].making);
        made.tables.push_back(_jobs[i].table);
      }
      made.bytes.reset(sqlite3_serialize(connection->handle(), "aside", &made.size, 0));
    } catch (const std::exception&) {
      made.bytes.reset();
    }
    if (!made.bytes) made.tables.clear();
    return made;
  }

  fs::path _source;
  std::vector<Job> _jobs;
  std::atomic<std::size_t> _next{0};
  // Last, so that its threads (which the futures wait for) end first.
  std::vector<std::future<SerializedDatabase>> _running;
};

// The bytes a copy of the database file `file` takes: the file with the
// commits its write-ahead log holds.
std::int64_t copySize(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t log = fs::file_size(fs::path(file.string() + "-wal"), error);
  return static_cast<std::int64_t>(fs::file_size(file) + (error ? 0 : log));
}

// The room a copy of `from` takes beside it with what `room` keeps free
// there; fails with ImportFileException (kNoSpace) when the folder lacks it.
std::int64_t roomForCopy(const fs::path& from, const CarryRoom& room) {
  const fs::path folder = from.parent_path();
  const std::int64_t needed = copySize(from) + room.reserveBytes;
  const std::int64_t available = (room.room ? room.room : folderRoom)(folder);
  if (available < needed) {
    throw ImportFileException(ImportFileException::kNoSpace,
                              folder.string() + " has room for " + std::to_string(available) +
                                  " bytes; a copy of the database in use needs " + std::to_string(needed),
                              needed);
  }
  return needed;
}

// Lets go of the database a connection kept exclusively (locking_mode
// EXCLUSIVE): its transaction undone, the mode normal again and the file
// read once, which ends the lock.
void letGo(Connection& own) {
  if (own.inTransaction()) own.executeScript("ROLLBACK;");
  own.executeScript("PRAGMA locking_mode = NORMAL; SELECT COUNT(*) FROM sqlite_master;");
}

}  // namespace

PreparedCarry::PreparedCarry(const fs::path& from, const fs::path& into, const std::function<void()>& whileCarrying,
                             const CarryRulesEnd& afterRules, CarryRoom room, const CarryRulesEnd& beforeRules)
    : _state(std::make_unique<State>()) {
  State& state = *_state;
  state.from = from;
  state.into = into;
  state.afterRules = afterRules;
  state.beforeRules = beforeRules;
  state.room = std::move(room);
  prepare(whileCarrying);
}

void PreparedCarry::prepare(const std::function<void()>& whileCarrying) {
  State& state = *_state;
  const fs::path& from = state.from;
  if (!fs::exists(from)) {
    state.staying = countUnsentRowsOfFile(state.into);
    return;
  }
  if (!state.watch) state.watch = Connection::open(from);
  const fs::path folder = from.parent_path();
  const std::int64_t needed = roomForCopy(from, state.room);
  state.copy = makeIncomingFile(folder, from.filename().string());
  try {
    state.version = copyAtOneMoment(*state.watch, from, state.copy, needed);
  } catch (...) {
    state.finish(false);
    throw;
  }
  carryFromCopy(whileCarrying);
}

void PreparedCarry::carryFromCopy(const std::function<void()>& whileCarrying) {
  State& state = *_state;
  try {
    state.carrying = Connection::open(state.copy);
    Session s(*state.carrying);
    s.executeScript("PRAGMA foreign_keys = OFF;");
    s.execute(std::string("ATTACH DATABASE ? AS ") + kCarryTarget, sqlArgs(state.into.string()));
    readyForCarry(s);
    state.withoutRecord = !identityIn(s, kCarryTarget);
    std::optional<CarryCheck> check;
    {
      WaitingSetsAside aside(s, state.copy);
      // Meanwhile, what the check keeps of both files before the carry
      // (`into` read only there, which nothing else writes), and whether
      // the rules take `into` for an older copy.
      check.emplace(s);
      keepRulesOrigin(s);
      aside.attach(s);
    }
    // Deferred: only `into` is written, so the commit needs no
    // super-journal beside the copy.
    s.executeScript("BEGIN DEFERRED;");
    // Also with nothing unsent here: rows `into` holds unsent may have
    // been sent from here since, and their sent version goes over.
    CarryOutcome outcome = carryAll(s, *check, state.afterRules, state.beforeRules);
    state.carried = outcome.carried;
    state.staying = outcome.staying;
    if (whileCarrying) whileCarrying();
  } catch (...) {
    state.finish(false);
    throw;
  }
}

bool PreparedCarry::refresh() {
  State& state = *_state;
  if (state.committed) throw std::logic_error("the prepared carry was committed already");
  const bool changed = state.watch ? dataVersion(*state.watch) != state.version : fs::exists(state.from);
  if (!changed) return false;
  state.finish(false);
  state.carried = {};
  state.staying = {};
  prepare({});
  return true;
}

PreparedCarry::~PreparedCarry() {
  try {
    if (_state) _state->finish(false);
  } catch (const std::exception&) {
    // Undone all the same when the connection closes.
  }
}

const UnsentOutboxRows& PreparedCarry::carried() const { return _state->carried; }
const UnsentOutboxRows& PreparedCarry::staying() const { return _state->staying; }
const fs::path& PreparedCarry::into() const { return _state->into; }
bool PreparedCarry::withoutRecord() const { return _state->withoutRecord; }

void PreparedCarry::holdAndRefresh(Session& own) {
  State& state = *_state;
  if (state.committed) throw std::logic_error("the prepared carry was committed already");
  Connection& connection = own.connection();
  // A write-ahead log: keeping the file would need every other connection
  // to it closed, the carry's own too.
  if (readText(own.select("PRAGMA journal_mode")[0].at(std::size_t{0})) == "wal") {
    refresh();
    return;
  }
  // No other connection commits from here on, and the carry's connections
  // still read: the refresh sees the last state another one left.
  try {
    connection.executeScript("PRAGMA locking_mode = EXCLUSIVE; BEGIN IMMEDIATE;");
    refresh();
    // The lock grows to the whole file and stays with the connection to
    // its close, through every transaction of the program's own.
    connection.executeScript("COMMIT;");
  } catch (...) {
    try {
      letGo(connection);
    } catch (const std::exception&) {
      // Let go all the same when the connection closes.
    }
    throw;
  }
  state.held = true;
  state.ownChangesAtHold = sqlite3_total_changes64(connection.handle());
}

void PreparedCarry::takeLastState(Session& own) {
  State& state = *_state;
  const std::lock_guard lock(state.holding);
  if (!state.held || state.lastTaken || state.committed) return;
  Connection& connection = own.connection();
  if (sqlite3_total_changes64(connection.handle()) != state.ownChangesAtHold) {
    const std::int64_t needed = roomForCopy(state.from, state.room);
    state.lastCopy = makeIncomingFile(state.from.parent_path(), state.from.filename().string());
    try {
      backUp(connection, state.lastCopy);
    } catch (const SqliteException& e) {
      removeIncomingFile(state.lastCopy);
      state.lastCopy.clear();
      if (e.sqliteCode() == SQLITE_FULL) {
        throw ImportFileException(ImportFileException::kNoSpace,
                                  "no room to copy the database in use beside it: " +
                                      std::string(sqlite3_errstr(SQLITE_FULL)),
                                  needed);
      }
      throw;
    }
  }
  state.lastTaken = true;
}

UnsentOutboxRows PreparedCarry::commit() {
  State& state = *_state;
  const std::lock_guard lock(state.holding);
  if (state.committed) throw std::logic_error("the prepared carry was committed already");
  state.committed = true;
  if (state.held && state.lastTaken) {
    // Only the program wrote to `from` since the last check: carried from
    // the state it left (when it wrote at all), whatever another program
    // commits to `from` after it let go.
    if (!state.lastCopy.empty()) {
      fs::path last = std::exchange(state.lastCopy, fs::path());
      state.finish(false);
      state.copy = std::move(last);
      carryFromCopy({});
    }
    state.finish(true);
  } else if (state.watch && dataVersion(*state.watch) == state.version) {
    state.finish(true);
  } else {
    // `from` changed since the copy (or came to be): carried again from
    // itself, which nothing writes to any more.
    state.finish(false);
    state.carried = carryUnsentRows(state.from, state.into, state.afterRules, state.beforeRules);
  }
  state.watch.reset();
  return state.carried;
}

}  // namespace local_db
