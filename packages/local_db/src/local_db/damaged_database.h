#pragma once

// What can be read of a damaged database file: one SQLite finds corrupt in
// places (a page overwritten, a table's tree broken), whose schema it still
// reads.

#include <cstdint>
#include <filesystem>
#include <string>

namespace local_db {

// The rows of a damaged database that could not be read.
struct UnreadRows {
  // Rows of the tables whose rows wait to be sent (carriedTables()) that
  // could not be read: whether they were sent is not known.
  std::int64_t count = 0;
  // Whether rows of such a table were lost that could not even be counted
  // (its tree broken where no index lists its rows): `count` is then the
  // least there are.
  bool uncounted = false;
  friend bool operator==(const UnreadRows&, const UnreadRows&) = default;
};

// Copies every row of the damaged database file `damaged` that can be read
// into the database file `into` (made with this program's schema and no
// rows), table by table of the declared tables, by the declared columns
// both have: a table is read whole where it can be;
// one whose reading meets the damage is read row by row, by the rowids an
// index of it lists, or else from either end of its tree up to the damage.
// `damaged` is read as it lies (immutable: no program may have it open) and
// not changed. Gives what could not be
// read. Fails (SqliteException) when `damaged` cannot be opened or its
// schema cannot be read.
UnreadRows salvageRows(const std::filesystem::path& damaged, const std::filesystem::path& into);

// A copy of what can be read of `damaged` (salvageRows) in a new incoming
// file of `folder` (makeIncomingFile beside `databaseName`), with what
// could not be read; the file is the caller's to remove (removeIncomingFile).
// Nothing is left on failure.
struct SalvagedDatabase {
  std::filesystem::path file;
  UnreadRows unread;
};
SalvagedDatabase salvageDatabase(const std::filesystem::path& damaged, const std::filesystem::path& folder,
                                 const std::string& databaseName);

}  // namespace local_db
