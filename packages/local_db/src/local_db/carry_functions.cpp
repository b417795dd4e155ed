/*
 * Gives 1 where a value differs from the one in the preceding call, so 5, 5, 7, 5 yields 1, 0, 1,
 * 1.
 */
#include "local_db/carry_functions.h"

#include <cstring>

namespace local_db {

void NewValues::test(sqlite3_context* context, int, sqlite3_value** args) {
  auto& last = *static_cast<sqlite3_value**>(sqlite3_user_data(context));
  const int type = sqlite3_value_type(args[0]);
  bool same = last && sqlite3_value_type(last) == type;
  // Two NULLs in a row match none of these branches and stay the same.
  if (same && type == SQLITE_INTEGER) same = sqlite3_value_int64(last) == sqlite3_value_int64(args[0]);
  else if (same && type == SQLITE_FLOAT) same = sqlite3_value_double(last) == sqlite3_value_double(args[0]);
  else if (same && type != SQLITE_NULL) {
    const auto bytes = [type](sqlite3_value* value) {
      return type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
    };
    const void* a = bytes(args[0]);
    const void* b = bytes(last);
    const int size = sqlite3_value_bytes(args[0]);
    // An empty blob comes back as a null pointer, which memcmp must not get.
    same = size == sqlite3_value_bytes(last) && (size == 0 || std::memcmp(a, b, static_cast<std::size_t>(size)) == 0);
  }
  if (!same) {
    sqlite3_value_free(last);
    // The argument is valid only during this call, so a copy is kept.
    last = sqlite3_value_dup(args[0]);
  }
  sqlite3_result_int(context, same ? 0 : 1);
}

}  // namespace local_db
