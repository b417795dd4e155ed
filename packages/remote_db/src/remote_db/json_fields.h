#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "remote_db/session.h"
#include "shared_kernel/date_time.h"

namespace remote_db::json_fields {

// Readers of one member of a JSON object from the backend. A member that is
// missing or of another JSON type fails with a ResponseFormatError that names
// the row and the key (never the value). "Number" readers take any JSON
// number (a fractional one truncated toward zero); "strict" integers must be
// JSON integers. Date-times are ISO 8601 text.

const Json& member(const Json& object, std::string_view row, std::string_view key);
const Json* memberOrNull(const Json& object, std::string_view key);

std::string text(const Json& object, std::string_view row, std::string_view key);
std::optional<std::string> textOrNull(const Json& object, std::string_view row, std::string_view key);
std::int64_t number(const Json& object, std::string_view row, std::string_view key);
std::optional<std::int64_t> numberOrNull(const Json& object, std::string_view row, std::string_view key);
std::int64_t strictInteger(const Json& object, std::string_view row, std::string_view key);
double real(const Json& object, std::string_view row, std::string_view key);
std::optional<double> realOrNull(const Json& object, std::string_view row, std::string_view key);
shared_kernel::DateTime dateTime(const Json& object, std::string_view row, std::string_view key);
std::optional<shared_kernel::DateTime> dateTimeOrNull(const Json& object, std::string_view row, std::string_view key);

bool boolean(const Json& object, std::string_view row, std::string_view key);

// Fails unless `value` is a JSON object.
void requireObject(const Json& value, std::string_view row);
// Fails with "<what> is not a list" unless `value` is a JSON array.
void requireList(const Json& value, std::string_view what);

// Each element of the list `rows` read by `read`, in order.
template <typename Read>
auto listOf(const Json& rows, std::string_view what, Read read) {
  requireList(rows, what);
  std::vector<std::invoke_result_t<Read&, const Json&>> list;
  list.reserve(rows.size());
  for (const auto& row : rows) list.push_back(read(row));
  return list;
}

}  // namespace remote_db::json_fields

namespace remote_db {

// The same readers with the key first and the row's name last, as the remote
// DAOs of settings, proposals, features and markings call them.
inline std::string textField(const Json& row, std::string_view key, std::string_view what) {
  return json_fields::text(row, what, key);
}
inline std::optional<std::string> optionalTextField(const Json& row, std::string_view key, std::string_view what) {
  return json_fields::textOrNull(row, what, key);
}
inline std::int64_t integerField(const Json& row, std::string_view key, std::string_view what) {
  return json_fields::number(row, what, key);
}
inline std::optional<std::int64_t> optionalIntegerField(const Json& row, std::string_view key,
                                                        std::string_view what) {
  return json_fields::numberOrNull(row, what, key);
}
inline bool boolField(const Json& row, std::string_view key, std::string_view what) {
  return json_fields::boolean(row, what, key);
}
inline const Json& objectRow(const Json& row, std::string_view what) {
  json_fields::requireObject(row, what);
  return row;
}

}  // namespace remote_db
