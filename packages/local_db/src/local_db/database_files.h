#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/error.h"
#include "local_db/database_folder.h"
#include "local_db/database_snapshot.h"
#include "local_db/delayed_connection.h"
#include "local_db/local_database_options.h"

namespace local_db {

class AppDatabase;

// Makes the delayed connection of a database and returns it at once. On a
// later turn of the event loop it resolves the folder (creating it), removes
// what an unfinished replace left there (removeReplaceLeftovers), swaps in
// a staged replacement, sets a database file with triggers or views or
// declared tables of another form aside (setAsideForeignDatabase; logged,
// and told by databaseSetAsideAtStart; when that fails the file is left as
// it is and the connection fails with DatabaseNotSetAsideException, so
// that nothing of it runs: the next start tries again when the cause
// passes, databaseNotSetAsideAtStart tells why), and when the
// database file is missing writes the initial database there,
// with these console lines:
//   "fileExists:  size: <bytes> dbPath: <path>"
//   "no database file found, writing initial supplied database to file: <path>"
//   "database file written: size: <bytes> <path>"
//   "error writing initial database to file: <error>"
// A failing folder provider or folder creation fails the connection: every
// statement of the database then fails with that error.
std::shared_ptr<DelayedConnection> connect(LocalDatabaseOptions options);

// The database file that the last connect set aside because it held
// triggers or views, with what it held and the unsent rows carried out of
// it into the new database; none when nothing was set aside. Known once the
// first statement of that connect's database has run.
std::optional<SetAsideDatabase> databaseSetAsideAtStart();

// What kept the database file from being set aside at the start: a cause
// that passes (the folder had no room or could not be written, the file was
// held by another), or one no later start changes: unsent rows of the file
// that take each other's place where the program's unique keys would not
// let them (`rows`), a new database that would lack one of its unsent rows
// (`missing`), a declared table that needs a module this SQLite lacks
// (`module`), the file damaged (`damaged`: SQLite finds it corrupt, no
// database, or cannot read it, or reading it fails otherwise), anything
// else the new database cannot take (`other`).
enum class NotSetAsideCause { passing, rows, missing, module, damaged, other };

// The database file holds what the program never makes (triggers, views,
// declared tables of another form) and could not be set aside at the start:
// it was not opened. kCode when the cause passes (the next start tries
// again), kLasting when it does not. The message names no path or row.
class DatabaseNotSetAsideException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.not_set_aside";
  static constexpr const char* kLasting = "db.cannot_set_aside";
  DatabaseNotSetAsideException(NotSetAsideCause cause, const std::string& message)
      : CodedError(cause == NotSetAsideCause::passing ? kCode : kLasting, message), _cause(cause) {}
  NotSetAsideCause cause() const { return _cause; }

 private:
  NotSetAsideCause _cause;
};

// Why the last connect could not set its database file aside (and so did
// not open it), or `damaged` when the opening found that file damaged
// (noteDamagedAtOpening); none when it opened, or set it aside.
std::optional<NotSetAsideCause> databaseNotSetAsideAtStart();

// The opening tells that `file` failed its integrity check and was not
// opened: when it is the database file of the last connect, no later start
// changes that, and databaseNotSetAsideAtStart() says `damaged` from then
// on, so that the way forward of a file the start did not open serves it.
void noteDamagedAtOpening(const std::filesystem::path& file);

// The name a database file that a start could not set aside is kept under
// when the operator puts another in its place: "<stem>_kept_<stamp>.db"
// in `folder` (or with "_2", "_3" ... when that is taken).
std::filesystem::path keptAsideName(const std::filesystem::path& folder, const std::string& databaseName,
                                    const std::string& stamp);

// Moves folder/databaseName (with its journal files, so that they stay
// paired with it) to `keptAs`, which must not exist, and puts `replacement`
// (a database file of the folder, taken over; none: the next start writes
// the initial database) in its place as a staged replacement
// (stageDatabaseFile: on the disk before it takes the staged name), the
// renames on the disk. For a database file the start did not open: nothing
// of it runs, and it keeps every row. Fails, with the file where it was,
// when `keptAs` exists.
void keepDatabaseAside(const std::filesystem::path& folder, const std::string& databaseName,
                       const std::filesystem::path& keptAs, std::optional<std::filesystem::path> replacement);

// The file functions of the database folder. File names are bare names: a
// name with a path separator, ".", ".." or an empty name is refused with
// InvalidDatabaseNameException and nothing is touched. All fail when no
// connect has resolved the folder yet.

// Full paths of the files in the folder whose name ends with ".db".
QCoro::Task<std::vector<std::string>> listDatabases();
// Writes `bytes` to folder/fileName (replacing it), creating the folder;
// on the disk before it takes the name (renameDurably).
QCoro::Task<> importDatabase(std::string fileName, Bytes bytes);
// The bytes of folder/fileName, or none when there is no such file.
QCoro::Task<std::optional<Bytes>> exportDatabase(std::string fileName);
// Deletes folder/fileName when it exists, with its journal companions and
// a staged replacement.
QCoro::Task<> deleteDatabase(std::string fileName);

// Runs the schema check on the open database; fails with
// schema::SchemaMismatchException describing the differences.
QCoro::Task<> validateDatabaseSchema(AppDatabase& database);

}  // namespace local_db
