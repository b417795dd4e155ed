/*
 * Reads typed values out of backend answers, with error texts that name the key but not the row.
 * The value readers go through member, which turns a missing key into JSON null, and then check
 * the type themselves. A required reader therefore reports a missing key as a wrong type, while
 * optionalText takes it as none.
 */
#include "remote_db/dao/wire_values.h"

#include <cmath>

#include "remote_db/backend_errors.h"

namespace remote_db::wire {
namespace {

const Json& member(const Json& object, const char* key) {
  // Static because a reference to it is returned and must outlive the call.
  static const Json null;
  if (!object.is_object()) throw ResponseFormatError(std::string("expected an object holding \"") + key + "\"");
  auto it = object.find(key);
  return it == object.end() ? null : *it;
}

[[noreturn]] void wrongType(const char* key, const char* expected) {
  throw ResponseFormatError(std::string("\"") + key + "\" is not " + expected);
}

}  // namespace

void requireObject(const Json& json, const std::string& what) {
  if (!json.is_object()) throw ResponseFormatError(what + " is not an object");
}

void requireArray(const Json& json, const std::string& what) {
  if (!json.is_array()) throw ResponseFormatError(what + " is not a list");
}

std::int64_t integer(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    // Truncation comes before the range check: 2.9 gives 2 and -2.9 gives -2. The bound 9.2e18
    // lies just under 2^63 (about 9.22e18), so the cast below stays defined; NaN and infinity are
    // refused as well.
    const double number = std::trunc(value.get<double>());
    if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18) wrongType(key, "an integer in range");
    return static_cast<std::int64_t>(number);
  }
  wrongType(key, "a number");
}

std::int64_t strictInteger(const Json& object, const char* key) {
  const Json& value = member(object, key);
  // Even 5.0 is refused here, because JSON text with a fraction parses as a float; integer would
  // read it as 5.
  if (!value.is_number_integer()) wrongType(key, "an integer");
  return value.get<std::int64_t>();
}

double real(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_number()) wrongType(key, "a number");
  return value.get<double>();
}

std::string text(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) wrongType(key, "a text");
  return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) wrongType(key, "a text or null");
  return value.get<std::string>();
}

shared_kernel::DateTime dateTime(const Json& object, const char* key) {
  const std::string value = text(object, key);
  try {
    return shared_kernel::DateTime::parse(value);
  } catch (const std::exception&) {
    // The parser's own error is replaced, so callers meet one error type and the text that failed
    // is not repeated in it.
    wrongType(key, "an ISO 8601 date-time");
  }
}

}  // namespace remote_db::wire
