#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation/error.h"
#include "shared_kernel/date_time.h"

namespace local_db {

// SQL NULL as a value of its own.
struct SqlNull {
  friend bool operator==(SqlNull, SqlNull) { return true; }
};

// A value as SQLite stores it: NULL, a 64-bit integer, a double or a text.
using SqlValue = std::variant<SqlNull, std::int64_t, double, std::string>;

inline bool isNull(const SqlValue& value) { return std::holds_alternative<SqlNull>(value); }

// An SQL identifier between double quotes: "name".
std::string quoteIdentifier(std::string_view name);

// A short description for error messages ("NULL", "12", "'abc'").
std::string describe(const SqlValue& value);

// The five kinds of column the tables declare, and the SQL type each is
// created with.
enum class ColumnKind { integer, text, real, boolean, dateTime };

std::string_view sqlTypeOf(ColumnKind kind);

// Code value -> stored form. Booleans are stored as 1 and 0, date-times as
// text (DateTime::toSqlText, which refuses a local offset that is not whole
// minutes with std::invalid_argument).
template <typename T>
SqlValue toSqlValue(const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, SqlValue>) {
    return value;
  } else if constexpr (std::is_same_v<V, SqlNull> || std::is_same_v<V, std::nullopt_t>) {
    return SqlNull{};
  } else if constexpr (std::is_same_v<V, bool>) {
    return std::int64_t{value ? 1 : 0};
  } else if constexpr (std::is_integral_v<V>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_same_v<V, shared_kernel::DateTime>) {
    return value.toSqlText();
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return std::string(std::string_view(value));
  } else {
    // std::optional<U>
    if (!value) return SqlNull{};
    return toSqlValue(*value);
  }
}

// Builds an argument list for a statement: sqlArgs(1, "x", someDateTime).
template <typename... Ts>
std::vector<SqlValue> sqlArgs(const Ts&... values) {
  std::vector<SqlValue> args;
  args.reserve(sizeof...(Ts));
  (args.push_back(toSqlValue(values)), ...);
  return args;
}

// A stored value that cannot be read as the kind its column declares.
class ValueConversionException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.value_conversion";
  explicit ValueConversionException(const std::string& message) : CodedError(kCode, message) {}
};

// Stored form -> code value, by the column's kind. NULL must have been
// handled by the caller. Integers read back from reals by truncation; a
// boolean is false for 0 and true for any other value; a date-time is read
// with DateTime::fromSqlText.
std::int64_t readInteger(const SqlValue& value);
double readReal(const SqlValue& value);
bool readBoolean(const SqlValue& value);
std::string readText(const SqlValue& value);
shared_kernel::DateTime readDateTime(const SqlValue& value);

template <typename T>
T readSqlValue(const SqlValue& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return readBoolean(value);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<T>(readInteger(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(readReal(value));
  } else if constexpr (std::is_same_v<T, shared_kernel::DateTime>) {
    return readDateTime(value);
  } else {
    static_assert(std::is_same_v<T, std::string>, "unsupported column value type");
    return readText(value);
  }
}

}  // namespace local_db
