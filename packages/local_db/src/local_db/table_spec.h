#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.h"
#include "local_db/sql_value.h"

namespace local_db {

// One column as the table declares it. `nullable`, `hasDefault` and
// `requiredOnInsert` follow from the constraint text alone: a column is
// non-null when its text holds "NOT NULL"; it is required on insert when it
// is non-null, has no DEFAULT and is not an INTEGER column whose own text
// declares the primary key (SQLite's row id).
struct ColumnSpec {
  std::string_view sqlName;
  std::string_view fieldName;
  ColumnKind kind;
  std::string_view constraint;
  bool nullable;
  bool requiredOnInsert;
};

// What deleting a referenced row does to the rows that refer to it.
enum class DeleteAction { noAction, cascade, setNull, restrict };

// A reference from one table to another, as a delete in the referenced
// table propagates to watchers.
struct ReferenceSpec {
  std::string_view referencedTable;
  DeleteAction onDelete;
};

// The static description of one table, made by the table generator from its
// declaration. Immutable, so it may be read from any thread.
struct TableSpec {
  std::string_view sqlName;
  std::span<const ColumnSpec> columns;
  std::span<const std::string_view> customConstraints;
  // Indices into `columns` of the primary-key columns, in key order.
  std::span<const int> primaryKey;
  // True when the primary key is not a single INTEGER column, so the table
  // keeps SQLite's hidden row id (and the companion a `rowid` member).
  bool hasRowid;
  std::span<const ReferenceSpec> references;

  // "CREATE TABLE IF NOT EXISTS "name" (...);" with the column definitions
  // in declaration order and then the table constraints.
  std::string createStatement() const;
  // The same statement for a table of another name (a copy being rebuilt).
  std::string createStatement(std::string_view tableName) const;
  // The definition of one column: "\"name\" TYPE constraint".
  std::string columnDefinition(const ColumnSpec& column) const;
  int columnIndex(std::string_view sqlName) const;
  const ColumnSpec* column(std::string_view sqlName) const;
};

// Whether the program's row decoding (RowReader) reads `value` as a value of
// `column`: NULL only where the column is nullable, anything else as its
// kind's reader (readInteger, readReal, readBoolean, readText,
// readDateTime) takes it.
bool readsAsColumn(const ColumnSpec& column, const SqlValue& value);

// The columns a row record or companion writes, in column order. The names
// point into the static table descriptions.
struct ColumnEntry {
  std::string_view name;
  SqlValue value;

  friend bool operator==(const ColumnEntry&, const ColumnEntry&) = default;
};
using ColumnMap = std::vector<ColumnEntry>;

// One failed column of a validation: the field name and the failure text.
struct ValidationFailure {
  std::string fieldName;
  std::string message;
};

class ValidationResult {
 public:
  bool isValid() const { return _failures.empty(); }
  const std::vector<ValidationFailure>& failures() const { return _failures; }
  void add(std::string fieldName, std::string message) {
    _failures.push_back({std::move(fieldName), std::move(message)});
  }

 private:
  std::vector<ValidationFailure> _failures;
};

inline constexpr std::string_view kNotNullableMessage =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
inline constexpr std::string_view kRequiredMessage = "This value was required, but isn't present";

// Checks the columns a row record or companion writes before an insert
// (`isInserting` true) or an update: a present NULL in a non-null column,
// and, on an insert, a missing column that is required.
ValidationResult validateColumns(const TableSpec& table, const ColumnMap& columns, bool isInserting);

// A write refused by validation: "Sorry, <text form> cannot be used for that
// because: \n• field: failure\n...".
class InvalidDataException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.invalid_data";
  InvalidDataException(const std::string& description, const ValidationResult& result);
  const ValidationResult& result() const { return _result; }

 private:
  ValidationResult _result;
};

}  // namespace local_db
