#include "local_db/import_rebuild.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "local_db/database_identity.h"
#include "local_db/database_moves.h"
#include "local_db/row_readability.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "local_db/tables/database_tables.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

// ---------------------------------------------------------------- the copy of the rows

using Invalid = InvalidDatabaseFileException;

// Refuses a file before anything runs on it: another text encoding, no or
// a newer schema version, triggers or views (an upgrade's statements would
// fire them).
// Gives the file's schema version.
int checkBeforeUpgrade(const fs::path& file) {
  auto connection = Connection::open(file);
  Session session(*connection);
  const std::string encoding = readText(session.select("PRAGMA encoding")[0].at(std::size_t{0}));
  if (encoding != "UTF-8") {
    throw Invalid(Invalid::kForeign, "the database keeps its texts as " + encoding +
                                         "; this program's databases keep them as UTF-8");
  }
  const int version = schema::storedVersion(session);
  if (version > schema::kSchemaVersion) {
    throw Invalid(Invalid::kNewer, "the database is of schema version " + std::to_string(version) +
                                       ", newer than this program knows (" + std::to_string(schema::kSchemaVersion) +
                                       ")");
  }
  if (version <= 0) throw Invalid(Invalid::kForeign, "not a database of this program: it has no schema version");
  const std::vector<std::string> strangers = schema::triggersAndViews(*connection);
  if (!strangers.empty()) {
    throw Invalid(Invalid::kForeign,
                  "the database holds triggers or views, which this program does not make: " + listed(strangers));
  }
  return version;
}

// The database attached as "imported" to the new file's connection.
constexpr char kImported[] = "imported";

// What keeps a declared table of the imported file from being copied by
// its declared columns; empty when it can be.
std::vector<std::string> copyProblems(Session& s, const TableSpec& table) {
  const std::string name(table.sqlName);
  const ResultSet kinds = s.select(
      std::string("SELECT type, rootpage FROM ") + kImported + ".sqlite_master WHERE name = ? COLLATE NOCASE",
      sqlArgs(name));
  if (kinds.empty()) return {"table " + name + " is missing"};
  if (readText(kinds[0].at(std::size_t{0})) != "table") return {name + " is not a table"};
  // A virtual table (its rows read through a module) has no pages of its own.
  const SqlValue& rootPage = kinds[0].at(std::size_t{1});
  if (isNull(rootPage) || readInteger(rootPage) == 0) return {name + " is a virtual table"};
  std::map<std::string, std::int64_t> hidden;  // by lower-case name: SQLite's names ignore case
  for (ResultRow row : s.select("SELECT name, hidden FROM pragma_table_xinfo(?, ?)", sqlArgs(name, kImported))) {
    std::string column = readText(row.at(std::size_t{0}));
    std::transform(column.begin(), column.end(), column.begin(), [](unsigned char c) { return std::tolower(c); });
    hidden[column] = readInteger(row.at(std::size_t{1}));
  }
  std::vector<std::string> problems;
  for (const ColumnSpec& column : table.columns) {
    std::string key(column.sqlName);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto found = hidden.find(key);
    if (found == hidden.end()) {
      problems.push_back("column " + name + "." + std::string(column.sqlName) + " is missing");
    } else if (found->second != 0) {
      problems.push_back("column " + name + "." + std::string(column.sqlName) + " is generated or hidden");
    }
  }
  return problems;
}

// Whether the imported table has rowids to keep its rows' order by.
bool hasRowid(Connection& connection, const std::string& table) {
  const std::string sql = std::string("SELECT rowid FROM ") + kImported + "." + quoteIdentifier(table);
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement, nullptr);
  sqlite3_finalize(statement);
  return rc == SQLITE_OK;
}

// ---------------------------------------------------------------- what the program reads

// What a value of the column's kind is, for a message.
const char* kindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::integer:
      return "an integer";
    case ColumnKind::real:
      return "a number";
    case ColumnKind::boolean:
      return "a truth value";
    case ColumnKind::text:
      return "a text";
    case ColumnKind::dateTime:
      return "a date and time";
  }
  return "a value";
}

// Refuses the rows copied into the main table `table` when one holds a
// value the program's row decoding cannot read as its column's kind (the
// tables are not STRICT: a text in an INTEGER column, a time that is none,
// go in), naming the table, the column and the row; such a row could never
// be read, nor sent.
void checkRowsReadable(Session& s, const TableSpec& table) {
  std::string flags;
  for (const ColumnSpec& column : table.columns) flags += ", " + readableColumn(column);
  const std::string name(table.sqlName);
  const ResultSet found = s.select("SELECT rowid" + flags + " FROM main." + quoteIdentifier(name) + " WHERE NOT " +
                                   readableRow(table) + " LIMIT 1");
  if (found.empty()) return;
  std::string what = "a row";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (readInteger(found[0].at(i + 1)) != 0) continue;
    const ColumnSpec& column = table.columns[i];
    what = "column " + std::string(column.sqlName) + " of row " + readText(found[0].at(std::size_t{0})) + " holds " +
           (column.nullable ? "" : "no value or ") + "something that is not " + kindName(column.kind);
    break;
  }
  throw Invalid(Invalid::kUnreadableRows, "rows of table " + name + " hold values this program cannot read: " + what,
                name);
}

// ---------------------------------------------------------------- the room of a rebuild

// The import told as one the folder has no room for (`needed` bytes free).
[[noreturn]] void noRoom(const fs::path& folder, std::int64_t needed, const std::string& what) {
  throw ImportFileException(ImportFileException::kNoSpace,
                            folder.string() + " has too little room to make a database of the import: " + what, needed);
}

// The room a rebuild may take in its folder: all but `reserve` bytes, which
// stay free for the running program's own writes, of what `measure` tells
// the folder has free at each step.
struct Room {
  fs::path folder;
  std::int64_t reserve = 0;
  std::int64_t needed = 0;  // what the import was told to need
  FolderRoomFn measure = folderRoom;
  std::int64_t available() const { return measure(folder); }
};

// Holds the main file of `s` to the room its folder has now, less the
// reserve and `kept` bytes for what the step writes beside it (its
// journal): SQLite fails with SQLITE_FULL before it would write past.
void boundByRoom(Session& s, const Room& room, std::int64_t kept) {
  const std::int64_t pageSize = readInteger(s.select("PRAGMA main.page_size")[0].at(std::size_t{0}));
  const std::int64_t pages = readInteger(s.select("PRAGMA main.page_count")[0].at(std::size_t{0}));
  const std::int64_t free = room.available() - room.reserve - kept;
  if (free <= 0) noRoom(room.folder, room.needed, "no room is left beside the reserve");
  s.executeScript("PRAGMA main.max_page_count = " + std::to_string(pages + free / pageSize) + ";");
}

// Rethrows `e` as the folder having no room when it is the disk (or the
// bound of boundByRoom) running full; returns otherwise.
// The refusals say what failed, never the statement that failed.
void rethrowWhenFull(const std::exception& e, const Room& room) {
  if (const auto* sqlite = dynamic_cast<const SqliteException*>(&e)) {
    const std::string failure = sqlite3_errstr(sqlite->sqliteCode());
    if (sqlite->sqliteCode() == SQLITE_FULL) noRoom(room.folder, room.needed, failure);
    if (sqlite->sqliteCode() == SQLITE_IOERR) {
      // A write that failed with the folder (all but) full.
      if (room.available() <= room.reserve) noRoom(room.folder, room.needed, failure);
      throw std::runtime_error("the database could not be written while it was made: " + failure);
    }
  }
  if (const auto* filesystem = dynamic_cast<const fs::filesystem_error*>(&e)) {
    const int error = filesystem->code().value();
    if (filesystem->code().category() == std::generic_category() && (error == ENOSPC || error == EDQUOT)) {
      noRoom(room.folder, room.needed, filesystem->code().message());
    }
  }
}

// The file a rebuild reads the rows from: the scratch copy brought up to
// this version, or the import itself when it is of this version and holds
// everything in its own file (no journal, no write-ahead log beside it),
// read as it lies (immutable): nothing is written in it or beside it.
struct RowsFrom {
  fs::path file;
  bool asItLies = false;
};

// The declared tables of `imported` (of this version's schema, which
// nothing writes meanwhile) holding a row of which a value may be stored
// otherwise in a table of the program's schema or not be read as it was
// read (keptRow): each of them is tested row by row once copied. Looked
// at on a connection of its own, which only reads, so that it can run
// beside the copy (which only reads it too); every declared table when
// `imported` cannot be looked at so.
std::set<std::string> tablesWithUnsureRows(const RowsFrom& imported) {
  std::set<std::string> unsure;
  try {
    auto connection = imported.asItLies ? Connection::openImmutable(imported.file) : Connection::open(imported.file);
    Session s(*connection);
    registerReadsAs(*connection);
    for (const TableSpec* table : DatabaseTables::allTableSpecs()) {
      const std::string name(table->sqlName);
      const ResultSet found =
          s.select("SELECT EXISTS (SELECT 1 FROM main." + quoteIdentifier(name) + " WHERE NOT " + keptRow(*table) + ")");
      if (readInteger(found[0].at(std::size_t{0})) != 0) unsure.insert(name);
    }
  } catch (const std::exception&) {
    // A table the copy refuses, or a file that cannot be read so: the copy
    // tells why; any table it takes is then tested row by row.
    for (const TableSpec* table : DatabaseTables::allTableSpecs()) unsure.insert(std::string(table->sqlName));
  }
  return unsure;
}

// Copies the rows of every declared table of `imported` (of this version's
// schema) into `into` (a new database of it), by the declared columns only,
// each a row the program can read, within the room.
void copyDeclaredRows(const RowsFrom& imported, const fs::path& into, const Room& room) {
  // Which tables to test row by row, found beside the copy: each row is
  // read once more there, on another thread.
  auto unsureTables = std::async(std::launch::async, [imported] { return tablesWithUnsureRows(imported); });
  auto connection = Connection::openTakingFileNames(into);
  Session s(*connection);
  registerReadsAs(*connection);
  // The rows are the file's, and so is the record of whose work they are
  // (copied below): the copy moves no counter.
  stopCounting(*connection);
  // A file being made, put on the disk as a whole before it takes a
  // database's place (stage): its commit does not wait for the disk. A
  // page cache of 8 MiB for the indexes it builds: a larger one copied a
  // file of 300 MB slower, not quicker.
  s.executeScript("PRAGMA cache_size = -8192; PRAGMA synchronous = OFF;");
  // The new file's own journal holds at most the pages it had before.
  boundByRoom(s, room, static_cast<std::int64_t>(fs::file_size(into)) + (std::int64_t{1} << 20));
  // Rows go over as they are, whatever they refer to (the mirror fills that
  // in); the program's NOT NULL, CHECK and UNIQUE constraints hold.
  s.executeScript("PRAGMA foreign_keys = OFF;");
  s.execute(std::string("ATTACH DATABASE ? AS ") + kImported,
            sqlArgs(imported.asItLies ? readOnlyName(imported.file, true) : imported.file.string()));
  try {
    std::vector<std::string> problems;
    for (const TableSpec* table : DatabaseTables::allTableSpecs()) {
      for (std::string& problem : copyProblems(s, *table)) problems.push_back(std::move(problem));
    }
    if (!problems.empty()) {
      throw Invalid(Invalid::kForeign, "the database does not fit this program's schema: " + listed(problems));
    }
    // Deferred: only the new file is written, so the commit needs no
    // super-journal beside it.
    s.deferredTransaction([&] {
      for (const TableSpec* table : DatabaseTables::allTableSpecs()) {
        const std::string name(table->sqlName);
        std::string columns;
        for (const ColumnSpec& column : table->columns) {
          columns += (columns.empty() ? "" : ", ") + quoteIdentifier(column.sqlName);
        }
        const std::string order = hasRowid(*connection, name) ? " ORDER BY rowid" : "";
        try {
          s.executeScript("INSERT INTO main." + quoteIdentifier(name) + " (" + columns + ") SELECT " + columns +
                          " FROM " + kImported + "." + quoteIdentifier(name) + order + ";");
        } catch (const SqliteException& e) {
          rethrowWhenFull(e, room);
          throw Invalid(Invalid::kForeign, "rows of table " + name + " break this program's rules for them: " +
                                               std::string(e.what()));
        }
      }
      // The file's record of whose work it holds goes with its rows (a
      // file without one makes a database without one).
      copyRecord(s, kImported, "main");
      // Every row kept as read and readable, or each row of its table
      // tested as stored.
      const std::set<std::string> unsure = unsureTables.get();
      for (const TableSpec* table : DatabaseTables::allTableSpecs()) {
        if (unsure.count(std::string(table->sqlName))) checkRowsReadable(s, *table);
      }
    });
  } catch (...) {
    s.executeScript(std::string("DETACH DATABASE ") + kImported + ";");
    throw;
  }
  s.executeScript(std::string("DETACH DATABASE ") + kImported + ";");
}

}  // namespace

// "a, b, c and 4 more".
std::string listed(const std::vector<std::string>& items) {
  constexpr std::size_t kShown = 5;
  std::string text;
  for (std::size_t i = 0; i < items.size() && i < kShown; ++i) text += (i == 0 ? "" : ", ") + items[i];
  if (items.size() > kShown) text += " and " + std::to_string(items.size() - kShown) + " more";
  return text;
}

// A new database of this program's schema in `folder` (named after
// `base`), made as a fresh installation makes it, holding the rows of the
// usable SQLite database `file` (checkDatabaseFile), which stays as it is:
// `file` is brought up to this version on a scratch copy and its declared
// tables are copied by their declared columns. Nothing else of `file`
// (its indexes, table options, checks, collations, other tables) is taken.
//
// It takes the room the folder has, all but `reserveBytes`: the scratch
// copy, the journal of its upgrade when it is of an older version, and the
// new database, which may be larger than `file` (the program's indexes are
// made anew). When they do not fit, or the disk runs full meanwhile, it
// fails with ImportFileException (kNoSpace) and leaves nothing behind.
TemporaryFile rebuiltDatabase(const fs::path& file, const fs::path& folder, const std::string& base,
                              std::int64_t reserveBytes, const FolderRoomFn& measure) {
  const int version = checkBeforeUpgrade(file);
  const auto size = static_cast<std::int64_t>(fs::file_size(file));
  // The scratch copy, its journal when it is upgraded, the new database.
  const std::int64_t free = (version < schema::kSchemaVersion ? 3 : 2) * size + reserveBytes;
  // Told as the room the import takes in all: with the file itself when it
  // lies in the folder (the import's copy), as the reading in counts it.
  std::error_code error;
  const bool inFolder = fs::equivalent(file.parent_path(), folder, error) && !error;
  Room room{folder, reserveBytes, free + (inFolder ? size : 0), measure ? measure : folderRoom};
  if (room.available() < free) noRoom(folder, room.needed, "it needs " + std::to_string(room.needed));
  try {
    TemporaryFile scratch;
    RowsFrom rows{file, version == schema::kSchemaVersion && journalCompanions(file).empty() &&
                            !inWriteAheadLogMode(file)};
    if (!rows.asItLies) {
      scratch.path = makeIncomingFile(folder, base);
      fs::copy_file(file, scratch.path, fs::copy_options::overwrite_existing);
      rows.file = scratch.path;
      try {
        auto connection = Connection::open(scratch.path);
        Session session(*connection);
        boundByRoom(session, room, version < schema::kSchemaVersion ? size : 0);
        schema::bringUpToDate(session);
      } catch (const ImportFileException&) {
        throw;  // no room: the file may be sound
      } catch (const std::exception& e) {
        rethrowWhenFull(e, room);
        throw Invalid(Invalid::kForeign,
                      std::string("the database cannot be brought to this program's schema: ") + e.what());
      }
    }
    TemporaryFile rebuilt{makeIncomingFile(folder, base)};
    schema::createDatabaseFile(rebuilt.path);
    copyDeclaredRows(rows, rebuilt.path, room);
    for (const fs::path& companion : journalCompanions(rebuilt.path)) fs::remove(companion);
    return rebuilt;
  } catch (const InvalidDatabaseFileException&) {
    throw;
  } catch (const ImportFileException&) {
    throw;
  } catch (const std::exception& e) {
    rethrowWhenFull(e, room);
    throw;
  }
}

}  // namespace local_db
