#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/error.h"
#include "foundation/row_error.h"

#include "local_db/dao/sign_out_cache_dao.h"
#include "local_db/folder_room.h"
#include "local_db/session.h"

namespace local_db {

// What a database file holds that the backend has not had yet: the outbox
// rows a sign-out keeps and the machine events.
struct UnsentOutboxRows {
  KeptOutboxRows outboxes;
  std::int64_t machineEvents = 0;
  // Of what carryUnsentRows finds: the unsent setting values that cannot go
  // over into the other database (not in total()). A value cannot when its
  // definition is missing from its own file, or when the other file has a
  // definition of the same name under another path of the same application.
  std::int64_t settingsLeftBehind = 0;
  // Of what carryUnsentRows finds: the unsent records of the other database
  // whose identity this one holds as sent (an older copy of this database):
  // this one's sent row stands in their place (not in total()).
  std::int64_t sentSince = 0;
  // The unsent rows the program cannot read (a value not of its column's
  // kind): never sent, nor carried into another database (not in total()).
  std::int64_t unreadable = 0;
  // Of what carryUnsentRows finds: the records both files hold unsent with
  // other content. The database in use's version (this machine's latest
  // work) stays; the other file's change does not go over (not in total()).
  std::int64_t notGoingOver = 0;
  // What the operator knows the first few of those records by.
  std::vector<std::string> notGoingOverNames;
  // Of what carryUnsentRows finds, where the other file is an older copy of
  // this machine's own database: its unsent rows of records the database in
  // use no longer holds, in tables whose rows are deleted once sent. They
  // may have been sent from this machine since and would be sent again
  // (not in total()). Also, where the other file went on elsewhere after a
  // split from this one, its rows from before the split that this one holds
  // sent, and those of records deleted once sent that this one no longer
  // holds.
  std::int64_t maybeSentSince = 0;
  // What the operator knows the first few of those records by.
  std::vector<std::string> maybeSentSinceNames;

  std::int64_t total() const { return outboxes.total() + machineEvents; }
  // "UnsentOutboxRows(outboxes: KeptOutboxRows(...), machineEvents: N)".
  std::string toString() const;
  friend bool operator==(const UnsentOutboxRows&, const UnsentOutboxRows&) = default;
};

// Unsent rows that cannot go over into the other database: one of them
// would take the place of a row there that must stay (one the backend has
// not had yet, or one that rows there refer to) under the same unique key
// (`columns` of `table`, holding `values`), or rows of a file without this
// program's unique keys would take each other's place.
class CarryCollisionException : public foundation::RowError {
 public:
  static constexpr const char* kCode = "db.carry_collision";
  CarryCollisionException(std::string table, std::vector<std::string> columns, std::vector<std::string> values);
  // `message` saying how they collide.
  CarryCollisionException(std::string table, std::vector<std::string> columns, std::vector<std::string> values,
                          const std::string& message);

 protected:
  CarryCollisionException(const char* code, std::string table, std::vector<std::string> columns,
                          std::vector<std::string> values, const std::string& message);

 public:
  // table() and values() (RowError): the table and the colliding key.
  const std::vector<std::string>& columns() const { return _columns; }

 private:
  std::vector<std::string> _columns;
};

// The carried result lacks a row it must hold: an unsent row of either
// file that is not there (nor a row that stands in its place), or a row
// that names one that is not there. No row takes another's place here: a
// row is missing. The row is named by what the operator knows it by
// (`values()`, one text).
class CarryCheckException : public foundation::RowError {
 public:
  static constexpr const char* kCode = "db.carry_incomplete";
  CarryCheckException(std::string table, std::string row, const std::string& message);
};

// What runs inside the carry after the rules of each table and before the
// check of the whole result, or before the rules and after the check took
// what both files hold, on the connection of the source with the target
// attached as "carried" (tests make a rule lose a row with it).
using CarryRulesEnd = std::function<void(Session&)>;

// The unsent rows of the open database that the program can read, and
// apart from them those it cannot (unreadable).
UnsentOutboxRows countUnsentRows(Session& session);
// The unsent rows of the database file, read through a connection of its
// own on the calling thread (also while the program has the file open);
// nothing when there is no such file.
UnsentOutboxRows countUnsentRowsOfFile(const std::filesystem::path& file);
// countUnsentRowsOfFile of folder/fileName on a worker thread.
QCoro::Task<UnsentOutboxRows> unsentRowsOfDatabase(std::string fileName);

// Copies the unsent rows of the database file `from` into the database file
// `into`, in one transaction, so that the outbox passes of `into` send them
// as they would have been sent from `from`: unsent criteria, markings,
// control measurements (with the criteria, policy and marking they refer
// to), landings, loads with anything unsent (the load, its claims, drops
// and track, and the landings they name; the rows `into` holds of such a
// load under other keys, another log or another drop, are its own work and
// stay), the assortment groups of every object waiting to be saved, the
// setting values (with their users) and the machine events. A row of `into`
// of the same identity (primary key; for a claim of a log, also its load)
// gives way to them, and so does one of another identity with the same
// unique key that is sent and that no row of `into` refers to; any other
// row of `into` with such a key (one not sent yet, or one that rows refer
// to) refuses the carry with CarryCollisionException, so that no such row
// is ever deleted. A row that carried rows refer to and that `into` holds
// under another id with the same unique key is the same thing: the carried
// rows refer to the row of `into`. A row `into` holds as not sent yet whose
// key `from` holds as sent takes the sent row of `from` in its place, so
// that it is not sent again (sentSince), only where `into` is an older copy
// of this machine's own `from` (carriedIsOlderCopy; for a claim, its log,
// which may have moved to another load since); otherwise the row of `into`
// is its own work and stays, and the sent row of `from` does not go over.
// A record both hold unsent with other content: the version of `from`
// (this machine's latest work) stays, and the change of `into` does not go
// over (notGoingOver, the first few named). Where `into` is an older copy,
// its unsent rows of a table whose rows are deleted once sent (landings,
// claims, assortment groups) of keys `from` no longer holds stay, counted
// apart: they may have been sent from here since (maybeSentSince, the first
// few named); so do, where `into` went on elsewhere after a split from
// `from`, its unsent rows of such keys and those of keys `from` holds sent.
// Setting definitions are numbered apart in each file: a value goes over to
// the definition of `into` with the same path under the application of the
// same name; what `into` lacks of them (application, release, definition) is made
// there as the program makes it, numbered after the highest id, and the
// value's user goes with it. After these rules one check of the whole
// result, which looks at the result alone (CarryCheck, carry_check.h):
// every unsent row of either file is there with its values, or is one of
// the give-ways it counts, and nothing names a row of the carry's tables
// that is not there unless it did so in its own file before; a miss
// refuses the carry with CarryCheckException naming the row. Neither file
// may be in use. When either has something unsent, `into` is first brought
// to this program's schema. A row of `from` the program cannot read stays
// behind, counted (unreadable). Gives what was carried, as the check
// counted the rows it found there (and the setting values left behind, the
// rows sent since, the records both files changed whose change in `into`
// does not go over, the rows an older copy would send again and the
// unreadable rows left behind); a failed copy changes no row of `into`.
// `afterRules` runs before the check, `beforeRules` before the rules.
UnsentOutboxRows carryUnsentRows(const std::filesystem::path& from, const std::filesystem::path& into,
                                 const CarryRulesEnd& afterRules = {}, const CarryRulesEnd& beforeRules = {});

// What carryUnsentRows(from, into) would carry now, counted the same way,
// without changing either file (also while `from` is in use): the carry is
// done on a copy of `from` (PreparedCarry), checked and undone, so that
// what it would refuse is refused here too (CarryCollisionException,
// CarryCheckException). `into` is of this program's schema. `afterRules`
// as carryUnsentRows takes it; `whileCarrying`, when given, is called while
// the carry's rows are read.
UnsentOutboxRows unsentRowsToCarry(const std::filesystem::path& from, const std::filesystem::path& into,
                                   const CarryRulesEnd& afterRules = {},
                                   const std::function<void()>& whileCarrying = {},
                                   const CarryRulesEnd& beforeRules = {});

// The carry of the unsent rows of the database in use `from` into `into`
// (of this program's schema), done ahead of the replace while the program
// still writes to `from`, and kept uncommitted until the replace:
//  - `from` is copied as it stands at one moment into a file beside it
//    ("<name>.incoming.XXXXXX", removed by removeReplaceLeftovers when a
//    kill leaves it), a state between two commits (never one a writer
//    rolled back), without holding a lock on `from` that would hold up a
//    writer of the program beyond one piece of the copy;
//  - the copy's unsent rows are carried into `into` as carryUnsentRows
//    carries them, refused as it refuses them (CarryCollisionException,
//    CarryCheckException), in a transaction left open; the check of the
//    whole result counts what went over and what `into` keeps of its own
//    unsent rows (those of a key `from` holds no unsent row of; where
//    `into` is an older copy, no row at all, and none of those that may
//    have been sent since: maybeSentSince), counted as countUnsentRows
//    counts them (a load when `into` holds unsent work of it of its own);
//  - refresh(), while the program still writes to `from`, prepares the
//    carry again from a new copy when `from` changed since the copy, so
//    that rows written meanwhile that cannot go over are refused while the
//    database in use still works (the replace calls it before the release);
//  - commit(), once nothing writes to `from` any more, commits that
//    transaction when `from` has not changed since the copy (SQLite's data
//    version of it), and otherwise undoes it and carries again from `from`
//    itself (what was written between the last refresh() and the end of
//    the writing).
// Going without commit() undoes the carry; `into` is then as it was. The
// copy goes in either case. Construct and use it on one thread at a time.
// The copy takes the room `room` tells `from`'s folder has, all but
// `reserveBytes`: when the copy does not fit there, or the disk runs full
// while it is made, the carry fails with ImportFileException (kNoSpace,
// `bytes()` the room it needs) and leaves nothing behind.
struct CarryRoom {
  std::int64_t reserveBytes = std::int64_t{64} << 20;  // as a rebuild keeps free
  FolderRoomFn room = folderRoom;
};
class PreparedCarry {
 public:
  PreparedCarry(const std::filesystem::path& from, const std::filesystem::path& into,
                const std::function<void()>& whileCarrying = {}, const CarryRulesEnd& afterRules = {},
                CarryRoom room = {}, const CarryRulesEnd& beforeRules = {});
  ~PreparedCarry();
  PreparedCarry(const PreparedCarry&) = delete;
  PreparedCarry& operator=(const PreparedCarry&) = delete;

  // What goes over, with the setting values left behind.
  const UnsentOutboxRows& carried() const;
  // The unsent rows `into` holds itself that the carry leaves as they are.
  const UnsentOutboxRows& staying() const;
  const std::filesystem::path& into() const;
  // Whether `into` keeps no record of whose work it holds (an earlier
  // version's file, or one made by something else,
  // database_identity.h): it is no older copy, and its own unsent records
  // are sent as they are.
  bool withoutRecord() const;
  // Prepares the carry again when `from` changed since the copy (see
  // above); refused as the constructor refuses. Gives whether it did.
  bool refresh();
  // The replace's last check, on the program's own connection to `from`
  // (`own`, run among its statements): refresh() while no other connection
  // can commit to `from`, after which that connection keeps `from` to
  // itself (SQLite's exclusive locking mode) until it closes: the program
  // writes on, every other connection waits (or is told the database is
  // locked), so that nothing another program commits after the check is
  // carried or refused after the release. Refused as refresh() refuses,
  // with the lock let go and the program's connection as it was. A
  // database with a write-ahead log cannot be kept so while other
  // connections have it open: it is only refreshed.
  void holdAndRefresh(Session& own);
  // On the program's own connection as its last statement before it
  // closes, after holdAndRefresh: when the program wrote to `from` since,
  // `from` is copied as that connection leaves it (ImportFileException
  // kNoSpace when the folder has no room), so that commit() carries that
  // state and nothing committed after the close.
  void takeLastState(Session& own);
  // Makes the carry lasting (see above); gives what was carried. Once.
  // After holdAndRefresh and takeLastState: committed as it is when the
  // program did not write since the check, else carried anew from the
  // last state. Without takeLastState as commit() does without a hold.
  UnsentOutboxRows commit();

 private:
  struct State;
  void prepare(const std::function<void()>& whileCarrying);
  // The carry from the copy made (State::copy), left uncommitted.
  void carryFromCopy(const std::function<void()>& whileCarrying);
  std::unique_ptr<State> _state;
};

// The unsent rows of the database file `file` that the database file
// `other` does not hold (no row of the same identity, sent or not; a load
// with unsent work counts unless `other` has it with each of its unsent
// claims and drops), counted as countUnsentRows counts them, without
// writing to either file: what of `file` would be lost with it while
// `other` stays. All of `file`'s unsent rows when there is no `other`.
UnsentOutboxRows unsentRowsNotHeld(const std::filesystem::path& file, const std::filesystem::path& other);

// unsentRowsNotHeld(file, other) of a file no connection of the program
// has open (one about to be deleted), read where it lies without changing
// it or making anything beside it: `file` is opened read-only as immutable
// (Connection::openImmutable), so no journal of it is rolled back and no
// -wal or -shm is made, and `other` read-only; every unsent row of `file`
// when `other` is empty or missing. A file beside a write-ahead log or a
// rollback journal that holds anything cannot be counted so (what they
// hold would be left out) and fails with ImportFileException's kPendingLog
// or kPendingJournal; a missing file, and one that cannot be read as a
// database of this program, fail too.
//
// The file is counted in one committed state: one of a rollback journal is
// read under the shared lock of a read transaction, so that another
// program writing to it can neither commit nor write its pages meanwhile;
// while it writes them the file cannot be counted (SqliteException of
// code kBusy, after a short wait). `afterLook` is called once the files
// beside it were looked at, before it is read (tests write to it there).
UnsentOutboxRows unsentRowsNotHeldWhereItLies(const std::filesystem::path& file,
                                              const std::filesystem::path& other = {},
                                              const std::function<void()>& afterLook = {});

}  // namespace local_db
