#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/error.h"

#include "local_db/dao/sign_out_cache_dao.h"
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
class CarryCollisionException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.carry_collision";
  CarryCollisionException(std::string table, std::vector<std::string> columns, std::vector<std::string> values);
  // `message` saying how they collide.
  CarryCollisionException(std::string table, std::vector<std::string> columns, std::vector<std::string> values,
                          const std::string& message);
  const std::string& table() const { return _table; }
  const std::vector<std::string>& columns() const { return _columns; }
  const std::vector<std::string>& values() const { return _values; }

 private:
  std::string _table;
  std::vector<std::string> _columns;
  std::vector<std::string> _values;
};

// The unsent rows of the open database.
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
// to), landings, loads with anything unsent (whole: the load, its claims,
// drops and track, and the landings they name), the assortment groups of
// every object waiting to be saved, the setting values and the machine
// events. A row of `into` of the same identity (primary key; for a claim
// of a log, also its load) gives way to them, and so does one of another
// identity with the same unique key that is sent and that no row of `into`
// refers to; any other row of `into` with such a key (one not sent yet, or
// one that rows refer to) refuses the carry with CarryCollisionException,
// so that no such row is ever deleted. Setting
// definitions are numbered apart in each file: a value goes over to the
// definition of `into` with the same path under the application of the same
// name; what `into` lacks of them (application, release, definition) is made
// there as the program makes it, numbered after the highest id, and the
// value's user goes with it. Neither file may be in use. When there is
// something to carry, `into` is first brought to this program's schema.
// Gives what was carried (and the setting values left behind); a failed copy
// changes no row of `into`.
UnsentOutboxRows carryUnsentRows(const std::filesystem::path& from, const std::filesystem::path& into);

// What carryUnsentRows(from, into) would carry now, counted the same way,
// without changing either file (also while `from` is in use): the carry is
// done on a copy of `from` (PreparedCarry) and undone, so that what it
// would refuse is refused here too (CarryCollisionException). `into` is of
// this program's schema. `whileCarrying`, when given, is called while the
// carry's rows are read.
UnsentOutboxRows unsentRowsToCarry(const std::filesystem::path& from, const std::filesystem::path& into,
                                   const std::function<void()>& whileCarrying = {});

// The carry of the unsent rows of the database in use `from` into `into`
// (of this program's schema), done ahead of the replace while the program
// still writes to `from`, and kept uncommitted until the replace:
//  - `from` is copied as it stands at one moment into a file beside it
//    ("<name>.incoming.XXXXXX", removed by removeReplaceLeftovers when a
//    kill leaves it), without holding a lock on `from` that would hold up
//    a writer of the program beyond one page read;
//  - what `into` keeps of its own unsent rows is counted (as
//    unsentRowsStaying), then the copy's unsent rows are carried into
//    `into` as carryUnsentRows carries them, refused as it refuses them
//    (CarryCollisionException), in a transaction left open;
//  - commit(), once nothing writes to `from` any more, commits that
//    transaction when `from` has not changed since the copy (SQLite's data
//    version of it), and otherwise undoes it and carries again from `from`
//    itself.
// Going without commit() undoes the carry; `into` is then as it was. The
// copy goes in either case. Construct and use it on one thread at a time.
class PreparedCarry {
 public:
  PreparedCarry(const std::filesystem::path& from, const std::filesystem::path& into,
                const std::function<void()>& whileCarrying = {});
  ~PreparedCarry();
  PreparedCarry(const PreparedCarry&) = delete;
  PreparedCarry& operator=(const PreparedCarry&) = delete;

  // What goes over, with the setting values left behind.
  const UnsentOutboxRows& carried() const;
  // The unsent rows `into` holds itself that the carry leaves as they are.
  const UnsentOutboxRows& staying() const;
  const std::filesystem::path& into() const;
  // Makes the carry lasting (see above); gives what was carried. Once.
  UnsentOutboxRows commit();

 private:
  struct State;
  std::unique_ptr<State> _state;
};

// The unsent rows `into` holds itself that carryUnsentRows(from, into)
// would leave as they are (those no carried row of the same key takes the
// place of), counted as countUnsentRows counts them, without writing to
// either file (also while `from` is in use). After the carry, what waits in
// `into` is these and what was carried.
UnsentOutboxRows unsentRowsStaying(const std::filesystem::path& from, const std::filesystem::path& into);

}  // namespace local_db
