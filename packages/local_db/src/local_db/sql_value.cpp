/*
 * Reads stored SQLite values back as C++ values, and supplies the column types, quoted names and
 * value descriptions that go into SQL and error messages. A reader tries the forms it can convert
 * and otherwise ends in cannotRead, which throws ValueConversionException with the text from
 * describe. NULL matches no conversion, so it ends there too. The functions share no state.
 */
#include "local_db/sql_value.h"

#include <charconv>
#include <cmath>

#include "shared_kernel/text_form.h"

namespace local_db {

std::string quoteIdentifier(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text.append(1, '"').append(name).append(1, '"');
  return text;
}

std::string describe(const SqlValue& value) {
  struct Visitor {
    std::string operator()(SqlNull) const { return "NULL"; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return shared_kernel::formatDouble(v); }
    std::string operator()(const std::string& v) const { return "'" + v + "'"; }
  };
  return std::visit(Visitor{}, value);
}

std::string_view sqlTypeOf(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::integer:
    case ColumnKind::boolean:
      return "INTEGER";
    case ColumnKind::real:
      return "REAL";
    case ColumnKind::text:
    case ColumnKind::dateTime:
      return "TEXT";
  }
  return "TEXT";
}

namespace {

// Marked noreturn so that the readers can end with this call and need no return value for the
// failing case.
[[noreturn]] void cannotRead(const SqlValue& value, std::string_view as) {
  throw ValueConversionException("cannot read " + describe(value) + " as " + std::string(as));
}

}  // namespace

std::int64_t readInteger(const SqlValue& value) {
  if (auto v = std::get_if<std::int64_t>(&value)) return *v;
  if (auto v = std::get_if<double>(&value)) {
    if (!std::isfinite(*v)) cannotRead(value, "an integer");
    // Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(std::trunc(*v));
  }
  if (auto v = std::get_if<std::string>(&value)) {
    std::int64_t result = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), result);
    // The number must fill the whole text: "12" gives 12, while "12a", " 12" and an empty text go
    // on to cannotRead.
    if (ec == std::errc() && end == v->data() + v->size()) return result;
  }
  cannotRead(value, "an integer");
}

double readReal(const SqlValue& value) {
  if (auto v = std::get_if<double>(&value)) return *v;
  if (auto v = std::get_if<std::int64_t>(&value)) return static_cast<double>(*v);
  if (auto v = std::get_if<std::string>(&value)) {
    double result = 0;
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), result);
    if (ec == std::errc() && end == v->data() + v->size()) return result;
  }
  cannotRead(value, "a real");
}

bool readBoolean(const SqlValue& value) {
  if (auto v = std::get_if<std::int64_t>(&value)) return *v != 0;
  // Compared before any truncation, so 0.5 is true; through readInteger it would become 0 and read
  // as false.
  if (auto v = std::get_if<double>(&value)) return *v != 0;
  return readInteger(value) != 0;
}

std::string readText(const SqlValue& value) {
  if (auto v = std::get_if<std::string>(&value)) return *v;
  if (auto v = std::get_if<std::int64_t>(&value)) return std::to_string(*v);
  if (auto v = std::get_if<double>(&value)) return shared_kernel::formatDouble(*v);
  cannotRead(value, "a text");
}

shared_kernel::DateTime readDateTime(const SqlValue& value) {
  auto v = std::get_if<std::string>(&value);
  // Numbers are refused as well as NULL, since a date-time is stored as text.
  if (!v) cannotRead(value, "a date-time");
  try {
    return shared_kernel::DateTime::fromSqlText(*v);
  } catch (const shared_kernel::FormatException& e) {
    // Rethrown as the conversion error, so callers meet one exception type for an unreadable
    // value, with the parser's reason kept at the end of the message.
    throw ValueConversionException(std::string("cannot read ") + describe(value) + " as a date-time: " + e.what());
  }
}

}  // namespace local_db
