/*
 * Reads typed members of backend rows, with errors that name both the row and the key. Required
 * readers go through member, which fails on an absent key; the OrNull readers go through
 * memberOrNull, which treats absent and null alike. Integer readers all end in truncated, so they
 * share one range rule. The key-first helpers in the header forward to these functions.
 */
#include "remote_db/json_fields.h"

#include <cmath>
#include <limits>

#include "remote_db/backend_errors.h"

namespace remote_db::json_fields {
namespace {

// Marked noreturn so that readers can end in a call to it without a return value after it.
[[noreturn]] void fail(std::string_view row, std::string_view key, std::string_view expected) {
  throw ResponseFormatError(std::string(row) + ": \"" + std::string(key) + "\" must be " + std::string(expected));
}

// Integers above the signed 64-bit range are refused like fractions of that
// size, never wrapped to negative values.
std::int64_t truncated(const Json& value, std::string_view row, std::string_view key) {
  // Unsigned values must be tested first, because is_number_integer is true for them too and the
  // plain get would wrap. For example 9223372036854775807 passes, while 9223372036854775808 is
  // refused.
  if (value.is_number_unsigned()) {
    const std::uint64_t whole = value.get<std::uint64_t>();
    if (whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail(row, key, "a number in range");
    return static_cast<std::int64_t>(whole);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const double real = value.get<double>();
  // Checked before the cast, since converting an out-of-range double to an integer is undefined.
  // The limit sits a little below 2^63, so a float such as 9.21e18 is refused although it would
  // fit; -2.9 passes and becomes -2.
  if (!std::isfinite(real) || std::fabs(real) >= 9.2e18) fail(row, key, "a number in range");
  return static_cast<std::int64_t>(real);
}

}  // namespace

void requireObject(const Json& value, std::string_view row) {
  if (!value.is_object()) throw ResponseFormatError(std::string(row) + ": expected a JSON object");
}

void requireList(const Json& value, std::string_view what) {
  if (!value.is_array()) throw ResponseFormatError(std::string(what) + " is not a list");
}

// A null pointer stands for three cases: not an object, key absent, or value null. Otherwise the
// pointer refers into `object` and is valid only while that lives unchanged.
const Json* memberOrNull(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// A null value counts as present and is returned, so it is the caller's type check that refuses
// it. The reference points into `object`, so it must not outlive it.
const Json& member(const Json& object, std::string_view row, std::string_view key) {
  requireObject(object, row);
  auto it = object.find(key);
  if (it == object.end()) fail(row, key, "present");
  return *it;
}

bool boolean(const Json& object, std::string_view row, std::string_view key) {
  const Json& value = member(object, row, key);
  if (!value.is_boolean()) fail(row, key, "a boolean");
  return value.get<bool>();
}

std::string text(const Json& object, std::string_view row, std::string_view key) {
  const Json& value = member(object, row, key);
  if (!value.is_string()) fail(row, key, "text");
  return value.get<std::string>();
}

std::optional<std::string> textOrNull(const Json& object, std::string_view row, std::string_view key) {
  // Needed because memberOrNull also gives nullptr for a non-object; without this check a
  // malformed row would read as an absent value. The other OrNull readers rely on the same order.
  requireObject(object, row);
  const Json* value = memberOrNull(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) fail(row, key, "text or null");
  return value->get<std::string>();
}

std::int64_t number(const Json& object, std::string_view row, std::string_view key) {
  const Json& value = member(object, row, key);
  if (!value.is_number()) fail(row, key, "a number");
  return truncated(value, row, key);
}

std::optional<std::int64_t> numberOrNull(const Json& object, std::string_view row, std::string_view key) {
  requireObject(object, row);
  const Json* value = memberOrNull(object, key);
  if (!value) return std::nullopt;
  if (!value->is_number()) fail(row, key, "a number or null");
  return truncated(*value, row, key);
}

std::int64_t strictInteger(const Json& object, std::string_view row, std::string_view key) {
  const Json& value = member(object, row, key);
  // Refuses 5.0 but takes 5. The value still passes through truncated, here only for its range
  // check, as no fraction can be left.
  if (!value.is_number_integer() && !value.is_number_unsigned()) fail(row, key, "an integer");
  return truncated(value, row, key);
}

double real(const Json& object, std::string_view row, std::string_view key) {
  const Json& value = member(object, row, key);
  if (!value.is_number()) fail(row, key, "a number");
  // Integers are accepted and converted, so those beyond 2^53 may lose precision.
  return value.get<double>();
}

std::optional<double> realOrNull(const Json& object, std::string_view row, std::string_view key) {
  requireObject(object, row);
  const Json* value = memberOrNull(object, key);
  if (!value) return std::nullopt;
  if (!value->is_number()) fail(row, key, "a number or null");
  return value->get<double>();
}

shared_kernel::DateTime dateTime(const Json& object, std::string_view row, std::string_view key) {
  const std::string value = text(object, row, key);
  try {
    return shared_kernel::DateTime::parse(value);
  } catch (const std::exception&) {
    // Replaces the parser's exception with a ResponseFormatError, so callers handle one error type
    // for a malformed row.
    fail(row, key, "an ISO 8601 date-time");
  }
}

std::optional<shared_kernel::DateTime> dateTimeOrNull(const Json& object, std::string_view row, std::string_view key) {
  const auto value = textOrNull(object, row, key);
  // Only an absent or null value gives none; an empty or malformed text still goes to the parser,
  // and its failure fails the row.
  if (!value) return std::nullopt;
  try {
    return shared_kernel::DateTime::parse(*value);
  } catch (const std::exception&) {
    fail(row, key, "an ISO 8601 date-time or null");
  }
}

}  // namespace remote_db::json_fields
