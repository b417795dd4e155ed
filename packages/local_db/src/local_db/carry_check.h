#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "local_db/outbox_carry.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"

namespace local_db {

// The database a carry's rows go into, attached to the connection on the
// one they come from (`main`).
inline constexpr const char* kCarryTarget = "carried";

// A table whose unsent rows the carry answers for, and what a row of it is
// counted as: one record a row (`records`, or a machine event), or the load
// it belongs to (`load`; a track counts with its load's other work, not by
// itself). The groups of an object waiting to be saved are not counted by
// themselves (their object's outbox row is).
struct CarriedTable {
  const char* table;
  const char* load = nullptr;  // the column naming the load of a forwarding row
  std::int64_t KeptOutboxRows::*records = nullptr;
  bool countsLoad = true;
  bool counted = true;
  // SQL over a row "r" true for one of a record whose row the program
  // deletes once the backend has had its last change (a landing once its
  // deletion is sent, a claim once its release or refusal is, an object's
  // groups): where an older copy holds such a row of a key the database in
  // use no longer holds, it may have been sent from this machine since.
  const char* goneOnceSent = "0";
};

// Every table whose rows wait to be sent, in the order the carry takes them.
std::span<const CarriedTable> carriedTables();

// SQL true for a row `alias` of `table` in the database `schemaName` that
// waits to be sent, by the columns the program declares.
std::string waitingRow(const std::string& table, const std::string& alias, const std::string& schemaName);

// SQL of the name the operator knows a row `r` of `table` by (its name, its
// printed rows, its log), or its key (by the primary key `schemaName`
// declares).
std::string carriedRowName(Session& s, const std::string& table, const std::string& r,
                           const std::string& schemaName = kCarryTarget);

// "a.x <op> b.x AND ..." over `columns` (`op` with its spaces, " = " or
// " IS "); empty for none.
std::string sameColumns(const std::vector<std::string>& columns, const std::string& a, const char* op,
                        const std::string& b);

// A function of one argument made known on a connection for as long as
// this lives, `data` its user data.
class ScopedFunction {
 public:
  using Body = void (*)(sqlite3_context*, int, sqlite3_value**);
  ScopedFunction(Connection& connection, std::string name, void* data, Body body);
  ~ScopedFunction();
  ScopedFunction(const ScopedFunction&) = delete;
  ScopedFunction& operator=(const ScopedFunction&) = delete;

  // SQL calling it on `argument` (SQL).
  std::string of(const std::string& argument) const { return _name + "(" + argument + ")"; }

 private:
  Connection& _connection;
  std::string _name;
};

// What the check of the whole result counted: the source's rows that went
// over (with the target's rows that gave way, counted apart) and the
// target's own unsent rows that stay as they are, each counted as
// countUnsentRows counts them.
struct CarryOutcome {
  UnsentOutboxRows carried;
  UnsentOutboxRows staying;
};

// The check of the whole result of a carry, on the connection on the
// source with the target attached as kCarryTarget. Made before any rule
// runs: it keeps what the target holds unsent (each row as it is, one
// statement a table from the schema) and which of its rows name a row that
// is not there, and from then on notes any change of the source's tables
// (a carry only reads them: what the source holds unsent now is what it
// held). check() then looks at the result alone:
//  - every row the source holds unsent that the program can read is in the
//    target with its values (references aside: a row the target holds of
//    the same thing under another id may stand for the one named);
//  - every row the target held unsent is there as it was, or is one of the
//    counted give-ways: the source holds the record unsent with other
//    content (its version stays: notGoingOver, the first names in
//    notGoingOverNames), or the source holds it as sent and the target is
//    an older copy of it (sentSince); rows of records the source no longer
//    holds, in tables whose rows are deleted once sent, of an older copy
//    stay but are counted apart (maybeSentSince);
//  - no row of the target names a row of a table the carry writes that is
//    not there, unless it did so in its own file before.
// A miss refuses the carry with CarryCheckException naming the row.
class CarryCheck {
 public:
  explicit CarryCheck(Session& s);
  CarryCheck(const CarryCheck&) = delete;
  CarryCheck& operator=(const CarryCheck&) = delete;

  // After the rules; gives what it counted. `settingsGoing` a SELECT of the
  // ids of the source's unsent setting values that go over (the others are
  // left behind, counted apart by the carry).
  CarryOutcome check(Session& s, const std::string& settingsGoing);

  // Whether the target is an older copy of the source (carriedIsOlderCopy),
  // as the files stood before the rules.
  bool olderCopy() const { return _olderCopy; }

 private:
  bool _olderCopy = false;
  bool _partlyCovered = false;  // the file went on elsewhere after a split (CarriedOrigin)
};

}  // namespace local_db
