/*
 * Works from table descriptions: builds the CREATE TABLE text, finds columns by name, and checks
 * values against what the columns allow. readsAsColumn tests a stored value by running the reader
 * for the column's kind, while validateColumns checks the presence and NULLs of values about to be
 * written. The failures it gathers can be passed to InvalidDataException, which puts them into one
 * message.
 */
#include "local_db/table_spec.h"

#include <exception>

namespace local_db {

bool readsAsColumn(const ColumnSpec& column, const SqlValue& value) {
  // NULL is settled first, because the readers below throw for it even where the column allows it.
  if (isNull(value)) return column.nullable;
  try {
    switch (column.kind) {
      case ColumnKind::integer:
        // The result is dropped, as only an exception matters. Convertible values pass too: the
        // text "12" reads as an integer, "abc" does not.
        readInteger(value);
        break;
      case ColumnKind::real:
        readReal(value);
        break;
      case ColumnKind::boolean:
        readBoolean(value);
        break;
      case ColumnKind::text:
        readText(value);
        break;
      case ColumnKind::dateTime:
        readDateTime(value);
        break;
    }
  } catch (const std::exception&) {
    // What the row decoding would fail with, whatever its kind.
    return false;
  }
  return true;
}

std::string TableSpec::columnDefinition(const ColumnSpec& column) const {
  std::string text;
  // A boolean column "done" with the constraint "NOT NULL" gives: "done" INTEGER NOT NULL.
  text.append(1, '"').append(column.sqlName).append("\" ").append(sqlTypeOf(column.kind));
  if (!column.constraint.empty()) {
    text += ' ';
    text += column.constraint;
  }
  return text;
}

std::string TableSpec::createStatement() const { return createStatement(sqlName); }

std::string TableSpec::createStatement(std::string_view tableName) const {
  std::string sql = "CREATE TABLE IF NOT EXISTS \"";
  sql.append(tableName).append("\" (");
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += columnDefinition(columns[i]);
  }
  // Table constraints follow the last column, as SQL requires.
  for (std::string_view constraint : customConstraints) {
    sql += ", ";
    sql += constraint;
  }
  sql += ");";
  return sql;
}

int TableSpec::columnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].sqlName == name) return static_cast<int>(i);
  }
  return -1;
}

const ColumnSpec* TableSpec::column(std::string_view name) const {
  const int index = columnIndex(name);
  // The pointer leads into columns, so it holds only as long as they are unchanged.
  return index < 0 ? nullptr : &columns[static_cast<std::size_t>(index)];
}

ValidationResult validateColumns(const TableSpec& table, const ColumnMap& columns, bool isInserting) {
  ValidationResult result;
  // Goes through the table's columns and gathers every failure rather than stopping at the first.
  // Entries whose name matches no column are not reported, and of two entries with one name the
  // first counts.
  for (const ColumnSpec& column : table.columns) {
    const ColumnEntry* entry = nullptr;
    for (const ColumnEntry& candidate : columns) {
      if (candidate.name == column.sqlName) {
        entry = &candidate;
        break;
      }
    }
    if (entry) {
      if (isNull(entry->value) && !column.nullable) {
        result.add(std::string(column.fieldName), std::string(kNotNullableMessage));
      }
    } else if (isInserting && column.requiredOnInsert) {
      result.add(std::string(column.fieldName), std::string(kRequiredMessage));
    }
  }
  return result;
}

namespace {

std::string invalidDataMessage(const std::string& description, const ValidationResult& result) {
  std::string message = "Sorry, " + description + " cannot be used for that because: \n";
  for (const ValidationFailure& failure : result.failures()) {
    message += "\u2022 " + failure.fieldName + ": " + failure.message + "\n";
  }
  return message;
}

}  // namespace

// The message holds an opening line with the description, then one bulleted line per failure with
// its field name and reason.
InvalidDataException::InvalidDataException(const std::string& description, const ValidationResult& result)
    : CodedError(kCode, invalidDataMessage(description, result)), _result(result) {}

}  // namespace local_db
