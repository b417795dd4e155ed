#include "local_db/row_readability.h"

#include <sqlite3.h>

#include <cstdint>

#include "local_db/sql_value.h"
#include "local_db/tables/database_tables.h"

namespace local_db {
namespace {

// brannoc_reads_as(kind, nullable, value): 1 when the program's row decoding
// reads `value` as a value of a column of that kind (readsAsColumn), else 0.
void readsAsFunction(sqlite3_context* context, int, sqlite3_value** args) {
  ColumnSpec column{.sqlName = {},
                    .fieldName = {},
                    .kind = static_cast<ColumnKind>(sqlite3_value_int(args[0])),
                    .constraint = {},
                    .nullable = sqlite3_value_int(args[1]) != 0,
                    .requiredOnInsert = false};
  SqlValue value;
  switch (sqlite3_value_type(args[2])) {
    case SQLITE_NULL:
      value = SqlNull{};
      break;
    case SQLITE_INTEGER:
      value = static_cast<std::int64_t>(sqlite3_value_int64(args[2]));
      break;
    case SQLITE_FLOAT:
      value = sqlite3_value_double(args[2]);
      break;
    default: {
      // As a result row reads it (Statement::column): anything else as text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[2]));
      value = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(args[2])));
    }
  }
  sqlite3_result_int(context, readsAsColumn(column, value) ? 1 : 0);
}

}  // namespace

void registerReadsAs(Connection& connection) {
  const int registered = sqlite3_create_function_v2(connection.handle(), "brannoc_reads_as", 3,
                                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, readsAsFunction,
                                                    nullptr, nullptr, nullptr);
  if (registered != SQLITE_OK) throwSqliteError(connection.handle(), registered, "register brannoc_reads_as");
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

std::string readableRow(const TableSpec& table, const std::string& alias) {
  std::string tests;
  for (const ColumnSpec& column : table.columns) tests += (tests.empty() ? "" : " AND ") + readableColumn(column, alias);
  return tests.empty() ? "1" : "(" + tests + ")";
}

const TableSpec* declaredTable(std::string_view name) {
  for (const TableSpec* table : DatabaseTables::allTableSpecs()) {
    if (table->sqlName == name) return table;
  }
  return nullptr;
}

}  // namespace local_db
