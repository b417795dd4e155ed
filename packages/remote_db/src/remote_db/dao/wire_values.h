#pragma once

// Reading the values of backend answers: a missing member or one of the
// wrong type fails with a ResponseFormatError naming the member (never its
// value).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "remote_db/rest_query.h"
#include "shared_kernel/date_time.h"

namespace remote_db::wire {

void requireObject(const Json& json, const std::string& what);
void requireArray(const Json& json, const std::string& what);

// Each element of the list `rows` read by `read`, in order.
template <typename Read>
auto listOf(const Json& rows, const std::string& what, Read read) {
  requireArray(rows, what);
  std::vector<std::invoke_result_t<Read&, const Json&>> list;
  list.reserve(rows.size());
  for (const auto& row : rows) list.push_back(read(row));
  return list;
}
// A number; a real is truncated towards zero.
std::int64_t integer(const Json& object, const char* key);
// Strictly an integer (a real is refused).
std::int64_t strictInteger(const Json& object, const char* key);
double real(const Json& object, const char* key);
std::string text(const Json& object, const char* key);
// Text or null (a missing member reads as null).
std::optional<std::string> optionalText(const Json& object, const char* key);
// ISO 8601 text; a zone or offset makes the value UTC.
shared_kernel::DateTime dateTime(const Json& object, const char* key);

}  // namespace remote_db::wire
