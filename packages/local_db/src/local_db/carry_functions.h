#pragma once

#include <sqlite3.h>

#include <string>

#include "local_db/carry_tables.h"
#include "local_db/sqlite.h"

// The SQL functions a carry makes known on its connection.
namespace local_db {

// brannoc_new_value(x): 1 when `x` is not the value of the call before
// (by type and value), else 0: rows of one load read one after another are
// taken once, without sorting them all.
class NewValues {
 public:
  explicit NewValues(Connection& connection) : _function(connection, "brannoc_new_value", &_last, test) {}
  ~NewValues() { sqlite3_value_free(_last); }
  NewValues(const NewValues&) = delete;
  NewValues& operator=(const NewValues&) = delete;

  // SQL giving 1 when `value` (SQL) is not the value of the call before.
  std::string of(const std::string& value) const { return _function.of(value); }

 private:
  static void test(sqlite3_context* context, int, sqlite3_value** args);

  sqlite3_value* _last = nullptr;
  ScopedFunction _function;
};

}  // namespace local_db
