#include "local_db/row_readability.h"

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "local_db/sql_value.h"
#include "local_db/tables/database_tables.h"

namespace local_db {
namespace {

// Whether the row decoding reads the stored `stored` as a value of a column
// of `kind` (readsAsColumn).
bool readsAs(ColumnKind kind, bool nullable, sqlite3_value* stored) {
  const int type = sqlite3_value_type(stored);
  // The stored types a kind always reads, without building the value.
  switch (kind) {
    case ColumnKind::integer:
    case ColumnKind::boolean:
      if (type == SQLITE_INTEGER) return true;
      break;
    case ColumnKind::real:
      if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) return true;
      break;
    case ColumnKind::text:
      if (type == SQLITE_TEXT) return true;
      break;
    case ColumnKind::dateTime:
      break;
  }
  ColumnSpec column{.sqlName = {},
                    .fieldName = {},
                    .kind = kind,
                    .constraint = {},
                    .nullable = nullable,
                    .requiredOnInsert = false};
  SqlValue value;
  switch (type) {
    case SQLITE_NULL:
      value = SqlNull{};
      break;
    case SQLITE_INTEGER:
      value = static_cast<std::int64_t>(sqlite3_value_int64(stored));
      break;
    case SQLITE_FLOAT:
      value = sqlite3_value_double(stored);
      break;
    default: {
      // As a result row reads it (Statement::column): anything else as text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(stored));
      value = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(stored)));
    }
  }
  return readsAsColumn(column, value);
}

// brannoc_reads_as(kind, nullable, value): 1 when the program's row decoding
// reads `value` as a value of a column of that kind (readsAsColumn), else 0.
void readsAsFunction(sqlite3_context* context, int, sqlite3_value** args) {
  const bool reads =
      readsAs(static_cast<ColumnKind>(sqlite3_value_int(args[0])), sqlite3_value_int(args[1]) != 0, args[2]);
  sqlite3_result_int(context, reads ? 1 : 0);
}

// Whether `test(kind, nullable, value)` holds for every value of a call
// (kinds, value...): `kinds` holds two letters a value, its column's kind
// (the digit of ColumnKind) and whether it may be empty ('1') or not ('0').
// None, with the call's error set, when the kinds do not match the values.
template <typename Test>
std::optional<bool> everyValue(sqlite3_context* context, int count, sqlite3_value** args, const char* function,
                               Test test) {
  const auto* kinds = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  const auto length = static_cast<std::size_t>(sqlite3_value_bytes(args[0]));
  if (!kinds || length != 2 * static_cast<std::size_t>(count - 1)) {
    sqlite3_result_error(context, (std::string(function) + ": the kinds do not match the values").c_str(), -1);
    return std::nullopt;
  }
  for (int i = 1; i < count; ++i) {
    const char* kind = kinds + 2 * (i - 1);
    if (!test(static_cast<ColumnKind>(kind[0] - '0'), kind[1] == '1', args[i])) return false;
  }
  return true;
}

// brannoc_reads_row(kinds, value...): 1 when the row decoding reads every
// value, else 0 (everyValue).
void readsRowFunction(sqlite3_context* context, int count, sqlite3_value** args) {
  if (const auto reads = everyValue(context, count, args, "brannoc_reads_row", readsAs)) {
    sqlite3_result_int(context, *reads ? 1 : 0);
  }
}

// Whether `value`, stored into a column of `kind` (of the affinity the
// program's schema gives it), is stored as it is and read by the row
// decoding: a value of a stored type the column's affinity keeps and the
// kind reads.
bool keptAndRead(ColumnKind kind, bool nullable, sqlite3_value* value) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return nullable;
    case SQLITE_INTEGER:
      // A REAL column stores it as a number, which it reads too.
      return kind == ColumnKind::integer || kind == ColumnKind::boolean || kind == ColumnKind::real;
    case SQLITE_FLOAT:
      return kind == ColumnKind::real;
    case SQLITE_TEXT:
      return kind == ColumnKind::text || (kind == ColumnKind::dateTime && readsAs(kind, nullable, value));
    default:
      return false;
  }
}

// brannoc_kept_row(kinds, value...): 1 when every value is kept and read
// as it is (keptAndRead), else 0 (everyValue).
void keptRowFunction(sqlite3_context* context, int count, sqlite3_value** args) {
  if (const auto kept = everyValue(context, count, args, "brannoc_kept_row", keptAndRead)) {
    sqlite3_result_int(context, *kept ? 1 : 0);
  }
}

// "'kinds', a.x, a.y, ..." of brannoc_reads_row and brannoc_kept_row.
std::string kindsAndValues(const std::vector<const ColumnSpec*>& columns, const std::string& alias) {
  std::string kinds;
  std::string values;
  for (const ColumnSpec* column : columns) {
    kinds += static_cast<char>('0' + static_cast<int>(column->kind));
    kinds += column->nullable ? '1' : '0';
    values += ", " + (alias.empty() ? "" : alias + ".") + quoteIdentifier(column->sqlName);
  }
  return "'" + kinds + "'" + values;
}

}  // namespace

std::string keptRow(const TableSpec& table) {
  std::vector<const ColumnSpec*> columns;
  for (const ColumnSpec& column : table.columns) columns.push_back(&column);
  if (columns.empty()) return "1";
  return "brannoc_kept_row(" + kindsAndValues(columns, {}) + ")";
}

void registerReadsAs(Connection& connection) {
  const int registered = sqlite3_create_function_v2(connection.handle(), "brannoc_reads_as", 3,
                                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, readsAsFunction,
                                                    nullptr, nullptr, nullptr);
  if (registered != SQLITE_OK) throwSqliteError(connection.handle(), registered, "register brannoc_reads_as");
  const int row = sqlite3_create_function_v2(connection.handle(), "brannoc_reads_row", -1,
                                             SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, readsRowFunction, nullptr,
                                             nullptr, nullptr);
  if (row != SQLITE_OK) throwSqliteError(connection.handle(), row, "register brannoc_reads_row");
  const int kept = sqlite3_create_function_v2(connection.handle(), "brannoc_kept_row", -1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, keptRowFunction, nullptr,
                                              nullptr, nullptr);
  if (kept != SQLITE_OK) throwSqliteError(connection.handle(), kept, "register brannoc_kept_row");
}

std::string readableColumn(const ColumnSpec& column, const std::string& alias) {
  const std::string name = (alias.empty() ? "" : alias + ".") + quoteIdentifier(column.sqlName);
  const std::string call = "brannoc_reads_as(" + std::to_string(static_cast<int>(column.kind)) + ", " +
                           (column.nullable ? "1" : "0") + ", " + name + ")";
  switch (column.kind) {
    case ColumnKind::integer:
    case ColumnKind::boolean:
      return "(typeof(" + name + ") = 'integer' OR " + call + ")";
    case ColumnKind::real:
      return "(typeof(" + name + ") IN ('real', 'integer') OR " + call + ")";
    case ColumnKind::text:
      return "(typeof(" + name + ") = 'text' OR " + call + ")";
    case ColumnKind::dateTime:
      break;
  }
  return call;
}

std::string readableColumns(const std::vector<const ColumnSpec*>& columns, const std::string& alias) {
  if (columns.empty()) return "1";
  return "brannoc_reads_row(" + kindsAndValues(columns, alias) + ")";
}

std::string readableRow(const TableSpec& table, const std::string& alias) {
  std::vector<const ColumnSpec*> columns;
  for (const ColumnSpec& column : table.columns) columns.push_back(&column);
  return readableColumns(columns, alias);
}

const TableSpec* declaredTable(std::string_view name) {
  for (const TableSpec* table : DatabaseTables::allTableSpecs()) {
    if (table->sqlName == name) return table;
  }
  return nullptr;
}

}  // namespace local_db
