#include "local_db/damaged_database.h"

#include <sqlite3.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/logger.h"
#include "local_db/carry_tables.h"
#include "local_db/database_identity.h"
#include "local_db/incoming_database.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sql_value.h"
#include "local_db/tables/database_tables.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

// The schema name the damaged file is attached under.
constexpr const char* kDamaged = "damaged";

bool isDamage(const SqliteException& e) { return e.sqliteCode() == SQLITE_CORRUPT; }

bool waitsToBeSent(std::string_view table) {
  for (const CarriedTable& carried : carriedTables()) {
    if (table == carried.table) return true;
  }
  return false;
}

// The declared columns of `table` the damaged file has too, quoted and
// joined; empty when it lacks the table.
std::string sharedColumns(Session& s, const TableSpec& table) {
  std::set<std::string> present;
  for (ResultRow row : s.select("SELECT name FROM pragma_table_info(?, ?)",
                                {SqlValue(std::string(table.sqlName)), SqlValue(std::string(kDamaged))})) {
    present.insert(readText(row.at(std::size_t{0})));
  }
  std::string list;
  for (const ColumnSpec& column : table.columns) {
    if (!present.count(std::string(column.sqlName))) continue;
    list += (list.empty() ? "" : ", ") + quoteIdentifier(column.sqlName);
  }
  return list;
}

// The rowids of `table` one of its indexes lists whole; none when no index
// can be read to its end.
std::optional<std::vector<std::int64_t>> rowidsListedByAnIndex(Session& s, const std::string& table) {
  const ResultSet indexes =
      s.select(std::string("SELECT name FROM ") + kDamaged + ".sqlite_master WHERE type = 'index' AND tbl_name = ?",
               {SqlValue(table)});
  for (ResultRow index : indexes) {
    try {
      std::vector<std::int64_t> rowids;
      for (ResultRow row : s.select(std::string("SELECT rowid FROM ") + kDamaged + "." + quoteIdentifier(table) +
                                    " INDEXED BY " + quoteIdentifier(readText(index.at(std::size_t{0}))))) {
        rowids.push_back(readInteger(row.at(std::size_t{0})));
      }
      return rowids;
    } catch (const SqliteException& e) {
      if (!isDamage(e)) throw;
    }
  }
  return std::nullopt;
}

// The rowids of `table` read from either end of its tree up to the damage.
std::vector<std::int64_t> rowidsFromEitherEnd(Connection& connection, const std::string& table) {
  std::vector<std::int64_t> rowids;
  std::optional<std::int64_t> last;
  const std::string from = std::string("SELECT rowid FROM ") + kDamaged + "." + quoteIdentifier(table);
  try {
    Statement forward(connection.handle(), from + " ORDER BY rowid");
    while (forward.step()) {
      last = readInteger(forward.column(0));
      rowids.push_back(*last);
    }
    return rowids;  // read to its end: nothing is lost from this tree
  } catch (const SqliteException& e) {
    if (!isDamage(e)) throw;
  }
  try {
    Statement backward(connection.handle(), from + " ORDER BY rowid DESC");
    while (backward.step()) {
      const std::int64_t rowid = readInteger(backward.column(0));
      if (last && rowid <= *last) break;
      rowids.push_back(rowid);
    }
  } catch (const SqliteException& e) {
    if (!isDamage(e)) throw;
  }
  return rowids;
}

// Copies the rows of `table` that can be read; adds what could not be to
// `unread` when the table's rows wait to be sent.
void salvageTable(Session& s, const TableSpec& table, UnreadRows& unread) {
  const std::string name(table.sqlName);
  const std::string columns = sharedColumns(s, table);
  if (columns.empty()) return;
  const std::string source = std::string(kDamaged) + "." + quoteIdentifier(name);
  const std::string copy = "INSERT INTO main." + quoteIdentifier(name) + " (" + columns + ") SELECT " + columns +
                           " FROM " + source;
  try {
    s.deferredTransaction([&] { s.execute(copy); });
    return;
  } catch (const SqliteException& e) {
    if (!isDamage(e)) throw;
  }
  const bool counted = waitsToBeSent(name);
  std::optional<std::vector<std::int64_t>> rowids = rowidsListedByAnIndex(s, name);
  if (!rowids) {
    rowids = rowidsFromEitherEnd(s.connection(), name);
    if (counted) unread.uncounted = true;
  }
  std::int64_t lost = 0;
  for (const std::int64_t rowid : *rowids) {
    try {
      s.deferredTransaction([&] { s.execute(copy + " WHERE rowid = ?", {SqlValue(rowid)}); });
    } catch (const SqliteException& e) {
      if (!isDamage(e)) throw;
      ++lost;
    }
  }
  foundation::logger().w("local_db: " + std::to_string(lost) + " rows of " + name +
                         " could not be read in the damaged database" +
                         (counted && unread.uncounted ? ", and more that could not be counted" : ""));
  if (counted) unread.count += lost;
}

}  // namespace

UnreadRows salvageRows(const fs::path& damaged, const fs::path& into) {
  auto connection = Connection::openTakingFileNames(into);
  Session s(*connection);
  // A temporary copy: no commit of it needs to be on the disk.
  s.executeScript("PRAGMA foreign_keys = OFF; PRAGMA synchronous = OFF");
  // Read as it lies: no program has the file open (the start did not open
  // it), and nothing is made beside it.
  s.execute("ATTACH DATABASE ? AS " + std::string(kDamaged), {SqlValue(readOnlyName(damaged, true))});
  // A transaction a table (a row, where the damage is met): SQLite keeps
  // the damaged file's failure until the read that met it ends.
  UnreadRows unread;
  for (const TableSpec* table : DatabaseTables::allTableSpecs()) salvageTable(s, *table, unread);
  // The copy holds the damaged file's work: it keeps the file's record of
  // whose work that is, where it can be read (else the copy's own new one).
  try {
    s.transaction([&] { copyRecord(s, kDamaged, "main"); });
  } catch (const SqliteException& e) {
    if (!isDamage(e)) throw;
  }
  s.executeScript(std::string("DETACH DATABASE ") + kDamaged);
  return unread;
}

SalvagedDatabase salvageDatabase(const fs::path& damaged, const fs::path& folder, const std::string& databaseName) {
  TemporaryFile salvaged{makeIncomingFile(folder, databaseName)};
  schema::createDatabaseFile(salvaged.path);
  SalvagedDatabase result{.file = {}, .unread = salvageRows(damaged, salvaged.path)};
  result.file = salvaged.path;
  salvaged.release();
  return result;
}

}  // namespace local_db
