#include "remote_db/json_fields.h"

#include <cmath>

#include "remote_db/backend_errors.h"

namespace remote_db {
namespace {

[[noreturn]] void bad(std::string_view key, std::string_view what, std::string_view expected) {
  throw ResponseFormatError(std::string(what) + ": \"" + std::string(key) + "\" is missing or not " +
                            std::string(expected));
}

const Json* member(const Json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(std::string(key));
  return it == row.end() ? nullptr : &*it;
}

std::optional<std::int64_t> integerOf(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Beyond the 64-bit range (or not finite) there is no integer part to keep.
    if (!std::isfinite(number) || std::abs(number) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  return std::nullopt;
}

}  // namespace

const Json& objectRow(const Json& row, std::string_view what) {
  if (!row.is_object()) throw ResponseFormatError(std::string(what) + ": the answer is not one row");
  return row;
}

std::string textField(const Json& row, std::string_view key, std::string_view what) {
  const Json* value = member(row, key);
  if (!value || !value->is_string()) bad(key, what, "a text");
  return value->get<std::string>();
}

std::optional<std::string> optionalTextField(const Json& row, std::string_view key, std::string_view what) {
  const Json* value = member(row, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) bad(key, what, "a text");
  return value->get<std::string>();
}

std::int64_t integerField(const Json& row, std::string_view key, std::string_view what) {
  const Json* value = member(row, key);
  std::optional<std::int64_t> number = value ? integerOf(*value) : std::nullopt;
  if (!number) bad(key, what, "a number");
  return *number;
}

std::optional<std::int64_t> optionalIntegerField(const Json& row, std::string_view key, std::string_view what) {
  const Json* value = member(row, key);
  if (!value || value->is_null()) return std::nullopt;
  std::optional<std::int64_t> number = integerOf(*value);
  if (!number) bad(key, what, "a number");
  return number;
}

bool boolField(const Json& row, std::string_view key, std::string_view what) {
  const Json* value = member(row, key);
  if (!value || !value->is_boolean()) bad(key, what, "a boolean");
  return value->get<bool>();
}

}  // namespace remote_db
