#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/database_moves.h"
#include "local_db/folder_room.h"
#include "local_db/import_rebuild.h"
#include "local_db/local_database_options.h"
#include "local_db/outbox_carry.h"
#include "local_db/own_connection.h"

namespace local_db {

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

// The room a database made of an import leaves free in its folder, for the
// running program's own writes, unless the caller says otherwise.
inline constexpr std::int64_t kRebuildReserve = std::int64_t{64} << 20;

// Checks that the rows of the usable SQLite database `file`
// (checkDatabaseFile) can become a database of this program, changing
// nothing in it, by doing what a replace does on temporary files in
// `scratchFolder`: the file must keep its texts as UTF-8, have a schema
// version (files of other programs have none) not newer than this program
// knows, and hold no trigger or view (looked at before anything runs on
// it); brought up to this version's schema on a copy, each declared table
// must be a table with each declared column a plain (not generated)
// column; a new database made as a fresh installation makes it must then
// take the rows of the declared tables, by the declared columns, under its
// own constraints, each of its values one the program's row decoding reads
// as its column's kind. Nothing else of the file is taken: tables the
// program does not know, indexes, table options, checks and collations stay
// behind. Fails with InvalidDatabaseFileException (kNewer, kForeign, or
// kUnreadableRows naming the table) naming what does not fit. The temporary
// files take the room `scratchFolder` has but kRebuildReserve: the scratch
// copy, the journal of its upgrade when it is of an older version, and the
// new database (which may be larger than `file`); when they do not fit, or
// the disk runs full meanwhile, it fails with ImportFileException
// (kNoSpace, `bytes()` what the import needs in all: with `file` itself
// when it lies in `scratchFolder`, as an import's copy does; the message
// names no statement) and leaves nothing behind.
void checkDatabaseFits(const std::filesystem::path& file, const std::filesystem::path& scratchFolder);

// The database a replace of the database in use makes of `file` (as
// checkDatabaseFits describes; refused as it says), in `file`'s folder under
// a temporary name of the database in use (removeReplaceLeftovers takes it
// when a kill leaves it): its path, the caller's to remove. What the
// replace would carry into it is unsentRowsToCarry(in use, that path).
// `reserveBytes` is the room it leaves free in the folder, whose free bytes
// `room` tells at each step.
std::filesystem::path rebuildForReplacement(const std::filesystem::path& file,
                                            std::int64_t reserveBytes = kRebuildReserve,
                                            const FolderRoomFn& room = folderRoom);

// checkDatabaseFile(file), then rebuildForReplacement(file, ...): refused
// as the check refuses a file before anything else, and else as the
// rebuild does. The check of a file standing alone (no journal beside it)
// runs beside the rebuild.
std::filesystem::path checkAndRebuildForReplacement(const std::filesystem::path& file,
                                                    std::int64_t reserveBytes = kRebuildReserve,
                                                    const FolderRoomFn& room = folderRoom);

// Whether an import of the database file `file` as it is would be refused
// as checkAndRebuildForReplacement refuses a file
// (InvalidDatabaseFileException: damaged, triggers or views, a table of
// another form, rows the program's tables do not take ...): then no import
// brings its rows into a database of this program. Tried on temporaries
// beside it (within `reserveBytes` and `room`, as the import), removed
// afterwards. Fails as the rebuild fails for anything else (no room).
bool importRefuses(const std::filesystem::path& file, std::int64_t reserveBytes = kRebuildReserve,
                   const FolderRoomFn& room = folderRoom);

// A new empty file "<databaseName>.incoming.XXXXXX" in `folder`: the name
// of every temporary the program writes beside its database, removed by
// removeReplaceLeftovers when a kill leaves it.
std::filesystem::path incomingDatabasePath(const std::filesystem::path& folder, const std::string& databaseName);

// What storeDatabase did with the bytes.
enum class StoredDatabase {
  written,  // a file that is not in use was written (or replaced)
  staged,   // the database in use: staged, it replaces the file at the next start
};

// Stores `bytes` as folder/fileName after checking them on a temporary copy
// in the folder (incomingDatabasePath; checkDatabaseFile,
// InvalidDatabaseFileException and nothing changed when they are no
// database). Another name only adds a file that the program does not open.
// The database in use is never written: a new database is made of the
// bytes' rows (as checkDatabaseFits describes; refused as it says), staged
// beside it ("<name>.staged") and swapped in by the next connect, before
// the database opens. The check and the writing run on a worker thread.
QCoro::Task<StoredDatabase> storeDatabase(std::string fileName, Bytes bytes);

// What replaceDatabase did: how the bytes were stored, and the unsent rows
// carried into the replacement of the database in use.
struct ReplacedDatabase {
  StoredDatabase stored = StoredDatabase::written;
  UnsentOutboxRows carried;
};

// storeDatabase that keeps the unsent work of the database in use: the new
// database is made of the bytes' rows first (InvalidDatabaseFileException,
// nothing changed and `release` not called, when they cannot make one);
// for the database in use `release` is then awaited (it ends every use of
// that database, so that no row changes afterwards), its unsent rows are
// carried into the new database (carryUnsentRows) and only then is it
// staged. A failure after `release` stages nothing: the database in use
// keeps its rows and stays the database of the next start. Another name is
// stored as storeDatabase does and `release` is not called.
QCoro::Task<ReplacedDatabase> replaceDatabase(std::string fileName, Bytes bytes,
                                              std::function<QCoro::Task<>()> release);

// replaceDatabase of a file the caller wrote in the database folder
// (`incoming`, best named by incomingDatabasePath), which is taken over and
// is gone afterwards in every case: renamed into place or removed. The
// database made of it for the database in use leaves `reserveBytes` free
// in the folder (checkDatabaseFits), whose free bytes `room` tells.
QCoro::Task<ReplacedDatabase> replaceDatabaseFile(std::string fileName, std::filesystem::path incoming,
                                                  std::function<QCoro::Task<>()> release,
                                                  std::int64_t reserveBytes = kRebuildReserve,
                                                  FolderRoomFn room = folderRoom);

// replaceDatabaseFile of the database in use with a database that
// rebuildForReplacement made (`rebuilt`, taken over and gone afterwards in
// every case), which is not checked or rebuilt again: `release` is
// awaited, the unsent rows are carried into it and it is staged. `carry`,
// when given, is the carry into `rebuilt` prepared for the question
// (PreparedCarry): prepared again before `release` when the database in
// use changed since (PreparedCarry::refresh: rows written meanwhile that
// cannot go over are refused before the release), and committed after it
// instead of carried anew (or carried anew when it changed again since).
// With `own`, the program's own connection to the database in use that
// `release` closes, that check is PreparedCarry::holdAndRefresh on it: from
// there to the close no other connection commits to the database in use
// (another program waits, or is told the database is locked, and what it
// commits after the close stays in the file the next start keeps as
// "<stem>_replaced_<stamp>.db"), and what the program itself wrote
// meanwhile goes over as it left it at the close.
QCoro::Task<ReplacedDatabase> replaceWithRebuiltDatabase(std::filesystem::path rebuilt,
                                                         std::function<QCoro::Task<>()> release,
                                                         std::shared_ptr<PreparedCarry> carry = {},
                                                         std::optional<OwnConnection> own = std::nullopt);

// Stages the database file `file` of `target`'s folder (taken over: gone
// afterwards) as the replacement of `target` that the next connect swaps
// in: the journal files it may have go, and it takes the staged name on the
// disk (renameDurably).
void stageDatabaseFile(const std::filesystem::path& file, const std::filesystem::path& target);

// When a replacement of folder/databaseName is staged as a plain file (a
// link, a folder or anything else is refused: logged as an error, moved
// aside to "<name>.staged-refused_<stamp>" and the database left as it is):
// moves the current
// file (with its "-wal", "-shm" and "-journal" companions, so they stay
// paired with it) to a dated name "<stem>_replaced_<YYYY-MM-DDTHH-MM-SS>.db"
// in the folder, then moves the staged file into its place and puts the
// folder's renames on the disk. `stamp` is the date part. Gives the kept file's path, or none when nothing was staged or
// there was no current file. Connect calls it before the database opens.
std::optional<std::filesystem::path> swapInStagedDatabase(const std::filesystem::path& folder,
                                                          const std::string& databaseName, const std::string& stamp);

// Removes what a replace or a start that was cut off (the program killed or
// the machine off) can leave in `folder`: the temporaries the program names
// after its database `databaseName` ("<databaseName>.incoming.XXXXXX" with
// six letters or digits, with their journal files and super-journals, and
// "<databaseName>.partial"), and the super-journals of the database
// ("<databaseName>-mj" and nine hexadecimal digits) while it has no
// journal that could name them, plain files only. Files of other names
// stay, however alike. Gives the names removed. Connect calls it before the
// database opens, when no replace can be running.
std::vector<std::string> removeReplaceLeftovers(const std::filesystem::path& folder, const std::string& databaseName);

// The database in use set aside at the start because it held what the
// program never makes: triggers or views, or declared tables of another
// form (schema::formsNotMade).
struct SetAsideDatabase {
  std::filesystem::path keptAs;  // where the file (with its journal files) now lies
  std::string reason;            // what it held: "trigger t on machine_event_outbox, view v"
  UnsentOutboxRows carried;      // its unsent rows, carried into the new database
  friend bool operator==(const SetAsideDatabase&, const SetAsideDatabase&) = default;
};

// The triggers and views of the database file (triggersAndViews) and its
// declared tables of another form (schema::formsNotMade); none when it is
// no file or does not open or read (the opening reports that).
std::vector<std::string> foreignObjectsOfDatabase(const std::filesystem::path& file);

// When folder/databaseName holds what foreignObjectsOfDatabase finds: puts
// a new database in its place, `initial` (the carried initial database; a
// fresh one when empty) with the unsent rows of the file carried into it
// from a copy without its triggers and views and with its declared tables
// made plain (carryUnsentRows; a declared table that was a view is empty
// there), and keeps the file as it was as "<stem>_foreign_<stamp>.db" in
// the folder (the log and index of a WAL-mode file, empty once it is
// settled, do not stay beside the new database). Gives where and why; none
// when there is nothing to set aside. Fails, with nothing set aside and the file as it was, when the
// file cannot be settled or its unsent rows cannot be carried (a full
// disk, CarryCollisionException). A kill at any moment loses no row: the
// file is replaced in one rename, after everything else is on the disk.
// Connect calls it before the database opens; nothing of the file runs.
std::optional<SetAsideDatabase> setAsideForeignDatabase(const std::filesystem::path& folder,
                                                        const std::string& databaseName, const std::string& stamp,
                                                        const Bytes& initial);

}  // namespace local_db
