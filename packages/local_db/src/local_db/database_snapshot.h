#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/error.h"
#include "local_db/local_database_options.h"
#include "local_db/outbox_carry.h"

namespace local_db {

// Bytes offered as a database that this program cannot use. The codes:
// kCode for bytes that are no usable SQLite database (not SQLite, cut
// short, damaged); kNewer for a database of a newer version of the program;
// kForeign for an SQLite database that is not of this program's schema, or
// holds triggers, views or indexes it does not make.
class InvalidDatabaseFileException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.invalid_file";
  static constexpr const char* kNewer = "db.newer_file";
  static constexpr const char* kForeign = "db.foreign_file";
  explicit InvalidDatabaseFileException(const std::string& message) : CodedError(kCode, message) {}
  InvalidDatabaseFileException(const char* code, const std::string& message) : CodedError(code, message) {}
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

// Checks that the usable SQLite database `file` (checkDatabaseFile) is one
// this program can take as its database, changing nothing in it: it has a
// schema version (files of other programs have none), not a newer one than
// this program knows; it has no trigger, view or index that the program
// does not make; and brought up to this version's schema (on a copy in
// `scratchFolder`, as the next start would) every declared table is there
// with its declared columns, keys and checks. Tables the program does not
// know are let be unless they refer to its own. Fails with
// InvalidDatabaseFileException (kNewer or kForeign) naming what does not fit.
void checkDatabaseFits(const std::filesystem::path& file, const std::filesystem::path& scratchFolder);

// What storeDatabase did with the bytes.
enum class StoredDatabase {
  written,  // a file that is not in use was written (or replaced)
  staged,   // the database in use: staged, it replaces the file at the next start
};

// Stores `bytes` as folder/fileName after checking them on a temporary copy
// beside it (checkDatabaseFile, and for the database in use also
// checkDatabaseFits; InvalidDatabaseFileException and nothing changed when
// they are no database, or not one the program can use). Another name only
// adds a file that the program does not open. The database in use is never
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
// are checked first, schema included (InvalidDatabaseFileException, nothing
// changed and `release` not called, when they are no database of this
// program: a file whose own triggers or views would take in the carried rows
// is refused, not cleaned); for the database in use
// `release` is then awaited (it ends every use of that database, so that no
// row changes afterwards), its unsent rows are carried into the checked copy
// (carryUnsentRows) and only then is the copy staged. A failure after
// `release` stages nothing: the database in use keeps its rows and stays the
// database of the next start. Another name is stored as storeDatabase does
// and `release` is not called.
QCoro::Task<ReplacedDatabase> replaceDatabase(std::string fileName, Bytes bytes,
                                              std::function<QCoro::Task<>()> release);

// storeDatabase of a file already written in the database folder (an
// incoming file, makeIncomingFile): checked there and moved into place as
// storeDatabase does with its own copy of the bytes. The file is the call's
// from then on: it is gone afterwards whatever the outcome, moved into place
// or removed. storeDatabase writes its bytes into such a file and stores it
// so.
QCoro::Task<StoredDatabase> storeDatabaseFile(std::string fileName, std::filesystem::path incoming);

// replaceDatabase of an incoming file, taken as storeDatabaseFile takes it;
// replaceDatabase writes its bytes into such a file and replaces with it.
QCoro::Task<ReplacedDatabase> replaceDatabaseWithFile(std::string fileName, std::filesystem::path incoming,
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

// Removes what a replace that was cut off (the program killed or the
// machine off) can leave in `folder`: the temporary copies of imports
// ("<name>.incoming.XXXXXX", with their journal files) and half-written
// files ("<name>.partial"). Gives the names removed. Connect calls it before
// the database opens, when no replace can be running.
std::vector<std::string> removeReplaceLeftovers(const std::filesystem::path& folder);

// The database in use set aside at the start because it held triggers or
// views (which the program never makes).
struct SetAsideDatabase {
  std::filesystem::path keptAs;  // where the file (with its journal files) now lies
  std::string reason;            // what it held: "trigger t on machine_event_outbox, view v"
  UnsentOutboxRows carried;      // its unsent rows, carried into the new database
  std::string carryFailure;      // why they could not be, when they could not
  friend bool operator==(const SetAsideDatabase&, const SetAsideDatabase&) = default;
};

// When folder/databaseName holds triggers or views: moves it with its
// journal files to "<stem>_foreign_<stamp>.db" in the folder and gives where
// and why; none otherwise (also for a file that does not open or read: the
// opening reports that). Connect calls it before the database opens; the
// file is opened only to read its list of schema objects.
std::optional<SetAsideDatabase> setAsideForeignDatabase(const std::filesystem::path& folder,
                                                        const std::string& databaseName, const std::string& stamp);

// Carries the unsent rows of the set-aside file `aside` into the database
// file `into` (carryUnsentRows), reading them from a copy of it without its
// triggers and views (a declared table that was a view is empty there), so
// that nothing of the set-aside file runs. The copy is removed afterwards.
UnsentOutboxRows carryFromSetAside(const std::filesystem::path& aside, const std::filesystem::path& into);

// The files SQLite keeps beside a database file while it is used.
std::vector<std::filesystem::path> journalCompanions(const std::filesystem::path& file);

}  // namespace local_db
