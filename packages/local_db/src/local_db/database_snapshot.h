#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "foundation/error.h"
#include "local_db/local_database_options.h"
#include "local_db/outbox_carry.h"

namespace local_db {

// Bytes offered as a database that are not a usable SQLite database.
class InvalidDatabaseFileException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.invalid_file";
  explicit InvalidDatabaseFileException(const std::string& message) : CodedError(kCode, message) {}
};

// A consistent copy of the database file at `file`, taken with SQLite's
// online backup through a connection of its own into a temporary file: it
// holds every transaction committed before it began and none half, whatever
// the journal mode, also while another connection writes. Runs on the
// calling thread. Fails with SqliteException.
Bytes snapshotDatabaseFile(const std::filesystem::path& file);

// snapshotDatabaseFile of folder/fileName on a worker thread; none when
// there is no such file. A name that is not bare is refused
// (InvalidDatabaseNameException).
QCoro::Task<std::optional<Bytes>> snapshotDatabase(std::string fileName);

// Checks that `file` is a usable SQLite database: the SQLite header, it
// opens, and "PRAGMA quick_check" answers ok. Fails with
// InvalidDatabaseFileException saying what is wrong.
void checkDatabaseFile(const std::filesystem::path& file);

// What storeDatabase did with the bytes.
enum class StoredDatabase {
  written,  // a file that is not in use was written (or replaced)
  staged,   // the database in use: staged, it replaces the file at the next start
};

// Stores `bytes` as folder/fileName after checking them (checkDatabaseFile
// on a temporary copy beside it; InvalidDatabaseFileException and nothing
// changed when they are not a database). The database in use is never
// written: its replacement is staged beside it ("<name>.staged") and
// swapped in by the next connect, before the database opens. The check and
// the writing run on a worker thread.
QCoro::Task<StoredDatabase> storeDatabase(std::string fileName, Bytes bytes);

// What replaceDatabase did: how the bytes were stored, and the unsent rows
// carried into the replacement of the database in use.
struct ReplacedDatabase {
  StoredDatabase stored = StoredDatabase::written;
  UnsentOutboxRows carried;
};

// storeDatabase that keeps the unsent work of the database in use: the bytes
// are checked first (InvalidDatabaseFileException, nothing changed and
// `release` not called, when they are no database); for the database in use
// `release` is then awaited (it ends every use of that database, so that no
// row changes afterwards), its unsent rows are carried into the checked copy
// (carryUnsentRows) and only then is the copy staged. A failure after
// `release` stages nothing: the database in use keeps its rows and stays the
// database of the next start. Another name is stored as storeDatabase does
// and `release` is not called.
QCoro::Task<ReplacedDatabase> replaceDatabase(std::string fileName, Bytes bytes,
                                              std::function<QCoro::Task<>()> release);

// The staged replacement of `databaseName` in `folder`, if any.
std::filesystem::path stagedDatabasePath(const std::filesystem::path& folder, const std::string& databaseName);

// When a replacement of folder/databaseName is staged: moves the current
// file (with its "-wal", "-shm" and "-journal" companions, so they stay
// paired with it) to a dated name "<stem>_replaced_<YYYY-MM-DDTHH-MM-SS>.db"
// in the folder, then moves the staged file into its place. `stamp` is the
// date part. Gives the kept file's path, or none when nothing was staged or
// there was no current file. Connect calls it before the database opens.
std::optional<std::filesystem::path> swapInStagedDatabase(const std::filesystem::path& folder,
                                                          const std::string& databaseName, const std::string& stamp);

// The files SQLite keeps beside a database file while it is used.
std::vector<std::filesystem::path> journalCompanions(const std::filesystem::path& file);

}  // namespace local_db
