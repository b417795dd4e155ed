#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "local_db/dao/sign_out_cache_dao.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"

// The words the carry's rules (outbox_carry.cpp), its check
// (carry_check.cpp) and its counts (carry_counts.cpp) share: which tables
// it answers for, when a row of them waits to be sent, what a row is known
// by. For the carry's own files only.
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

// SQL true for a row `alias` (none: unqualified) of `table` in the
// database `schemaName` that waits to be sent, by the columns the program
// declares: a claim also while its release waits, a track while its load
// has unsent work, an object's groups while the object waits to be saved.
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

// The columns of `schemaName`'s `table` (none when it has no such table).
std::vector<std::string> columnsOf(Session& s, const std::string& schemaName, const std::string& table);

// The primary key columns of `schemaName`'s `table`.
std::vector<std::string> primaryKeyOf(Session& s, const std::string& table,
                                      const std::string& schemaName = kCarryTarget);

// SQL true for a row `alias` (none: unqualified) of the source's (`main`)
// `table` that the program can read, tested on its values by the declared
// columns the source has.
std::string readableValuesIn(Session& s, const std::string& table, const std::string& alias = {});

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

}  // namespace local_db
