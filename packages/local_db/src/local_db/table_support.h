#pragma once

// What the generated table code builds on: column objects, the table base
// class, the row reader, and the helpers for text forms, JSON and hashes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/error.h"
#include "local_db/sql_value.h"
#include "local_db/sqlite.h"
#include "local_db/table_spec.h"
#include "local_db/value.h"
#include "shared_kernel/date_time.h"
#include "shared_kernel/text_form.h"

namespace local_db {

class AppDatabase;

// A column of one table object: its declaration plus the name under which
// the table is addressed (the alias when the table object has one).
class Column {
 public:
  Column(const ColumnSpec& spec, std::string tableName) : _spec(&spec), _tableName(std::move(tableName)) {}

  std::string_view sqlName() const { return _spec->sqlName; }
  std::string_view fieldName() const { return _spec->fieldName; }
  const std::string& tableName() const { return _tableName; }
  ColumnKind kind() const { return _spec->kind; }
  std::string_view constraintText() const { return _spec->constraint; }
  bool nullable() const { return _spec->nullable; }
  bool requiredOnInsert() const { return _spec->requiredOnInsert; }
  // "table"."column", qualified by the table's aliased name.
  std::string qualifiedName() const {
    return "\"" + _tableName + "\".\"" + std::string(_spec->sqlName) + "\"";
  }

 private:
  const ColumnSpec* _spec;
  std::string _tableName;
};

// The common part of every table object: the owning database, an optional
// alias and the column objects (made on first use and kept). Table objects
// are used on the thread that owns the database.
class TableBase {
 public:
  TableBase(AppDatabase& database, const TableSpec& spec, std::optional<std::string> alias);
  virtual ~TableBase() = default;
  TableBase(const TableBase&) = delete;
  TableBase& operator=(const TableBase&) = delete;

  const TableSpec& spec() const { return *_spec; }
  AppDatabase& database() const { return *_database; }
  // The table's SQL name.
  std::string entityName() const { return std::string(_spec->sqlName); }
  // The alias when one is set, else the SQL name.
  const std::string& aliasedName() const { return _aliasedName; }
  const std::optional<std::string>& alias() const { return _alias; }

  const std::vector<const Column*>& columns() const;
  const std::unordered_map<std::string, const Column*>& columnsByName() const;
  std::vector<const Column*> primaryKey() const;
  std::vector<std::string> customConstraints() const;

  // Checks a column map before it is written (see validateColumns).
  ValidationResult validateIntegrity(const ColumnMap& columns, bool isInserting = false) const {
    return validateColumns(*_spec, columns, isInserting);
  }

  // Equal when the other is a table object of the same class, with an
  // equal aliased name, owned by the very same database.
  bool operator==(const TableBase& other) const;
  std::size_t hash() const;

 protected:
  const Column& column(int index) const { return *columns()[static_cast<std::size_t>(index)]; }

 private:
  AppDatabase* _database;
  const TableSpec* _spec;
  std::optional<std::string> _alias;
  std::string _aliasedName;
  mutable std::vector<std::unique_ptr<Column>> _columnObjects;
  mutable std::vector<const Column*> _columns;
  mutable std::unordered_map<std::string, const Column*> _columnsByName;
};

template <typename T>
using IsOptional = IsOptionalValue<T>;

// Reads the columns of one table from a result row, each under its SQL name
// or under "prefix.name". A NULL (or missing column) in a non-null column
// fails the read.

class RowReader {
 public:
  RowReader(const ResultRow& row, std::string_view prefix, const TableSpec& spec)
      : _row(row), _prefix(prefix), _spec(spec) {}

  template <typename T>
  T read(int column) const {
    const SqlValue* value = find(column);
    if constexpr (IsOptional<T>::value) {
      if (!value || isNull(*value)) return std::nullopt;
      return readSqlValue<typename T::value_type>(*value);
    } else {
      if (!value || isNull(*value)) nullInNonNullColumn(column);
      return readSqlValue<T>(*value);
    }
  }

 private:
  const SqlValue* find(int column) const;
  [[noreturn]] void nullInNonNullColumn(int column) const;

  const ResultRow& _row;
  std::string_view _prefix;
  const TableSpec& _spec;
};

// Rows whose non-null column reads NULL cannot be built.
class RowReadException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.row_unreadable";
  explicit RowReadException(const std::string& message) : CodedError(kCode, message) {}
};

// A row or companion turned into what a statement writes: the table and the
// column map, validated on the caller's thread.
struct WriteRow {
  const TableSpec* table = nullptr;
  ColumnMap columns;
};

// Validates a row record or companion for an insert (or an update) and
// returns its column map; throws InvalidDataException when it fails.
template <typename Record>
WriteRow forInsert(const Record& record) {
  WriteRow row{&Record::tableSpec(), record.toColumns()};
  ValidationResult result = validateColumns(*row.table, row.columns, true);
  if (!result.isValid()) throw InvalidDataException(record.toString(), result);
  return row;
}

template <typename Record>
WriteRow forUpdate(const Record& record) {
  WriteRow row{&Record::tableSpec(), record.toColumns()};
  ValidationResult result = validateColumns(*row.table, row.columns, false);
  if (!result.isValid()) throw InvalidDataException(record.toString(), result);
  return row;
}

// The columns a companion writes, one bit per column in column order, and
// which of them it writes as NULL.
struct ColumnBits {
  std::uint64_t present = 0;
  std::uint64_t nulls = 0;
  friend bool operator==(const ColumnBits&, const ColumnBits&) = default;
};

// The same checks as validateColumns, on column bits: what a table refuses
// as NULL, and what an insert must write.
struct ColumnRules {
  std::uint64_t notNullable = 0;
  std::uint64_t required = 0;

  static ColumnRules of(const TableSpec& table) {
    ColumnRules rules;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (!table.columns[i].nullable) rules.notNullable |= std::uint64_t{1} << i;
      if (table.columns[i].requiredOnInsert) rules.required |= std::uint64_t{1} << i;
    }
    return rules;
  }
  bool accepts(const ColumnBits& bits, bool isInserting) const {
    return (bits.nulls & notNullable) == 0 && (!isInserting || (required & ~bits.present) == 0);
  }
};

// Checks a companion as forInsert (or forUpdate) does, without building its
// column map; throws the same InvalidDataException when it fails.
template <typename Record>
void validateRecord(const Record& record, bool isInserting) {
  static const ColumnRules rules = ColumnRules::of(Record::tableSpec());
  if (rules.accepts(record.presentColumns(), isInserting)) return;
  ValidationResult result = validateColumns(Record::tableSpec(), record.toColumns(), isInserting);
  throw InvalidDataException(record.toString(), result);
}

// Checks every companion for an insert (see validateRecord).
template <typename Record>
void validateForInsert(const std::vector<Record>& records) {
  for (const Record& record : records) validateRecord(record, true);
}

template <typename Record>
std::vector<WriteRow> forInsertAll(const std::vector<Record>& records) {
  std::vector<WriteRow> rows;
  rows.reserve(records.size());
  for (const Record& record : records) rows.push_back(forInsert(record));
  return rows;
}

namespace detail {

// Row JSON values: numbers, texts, booleans, ISO-8601 date-times, null.
inline nlohmann::ordered_json jsonValue(std::int64_t v) { return v; }
inline nlohmann::ordered_json jsonValue(double v) { return v; }
inline nlohmann::ordered_json jsonValue(bool v) { return v; }
inline nlohmann::ordered_json jsonValue(const std::string& v) { return v; }
inline nlohmann::ordered_json jsonValue(const shared_kernel::DateTime& v) { return v.toIso8601(); }
template <typename T>
nlohmann::ordered_json jsonValue(const std::optional<T>& v) {
  return v ? jsonValue(*v) : nlohmann::ordered_json(nullptr);
}

// The text that stands for a secret in text forms.
inline constexpr std::string_view kMask = "<hidden>";

template <typename T>
std::string maskedText(const std::optional<T>& v) {
  return v ? std::string(kMask) : std::string("null");
}
inline std::string maskedText(const std::string&) { return std::string(kMask); }

template <typename T>
std::string maskedValueText(const Value<T>& v) {
  if (!v.present()) return "Value.absent()";
  return "Value(" + maskedText(v.value()) + ")";
}

// Notes a present companion member in the column bits.
template <typename T>
void notePresent(ColumnBits& bits, int column, const Value<T>& member) {
  if (!member.present()) return;
  bits.present |= std::uint64_t{1} << column;
  if constexpr (IsOptional<T>::value) {
    if (!member.value()) bits.nulls |= std::uint64_t{1} << column;
  }
}

// Binds a present companion member to the next parameter.
template <typename T>
void bindPresent(Statement& statement, int& parameter, const Value<T>& member) {
  if (member.present()) statement.bindValue(parameter++, member.value());
}

// Adds a present companion member to the column map.
template <typename T>
void addPresent(ColumnMap& map, std::string_view name, const Value<T>& member) {
  if (member.present()) map.push_back({name, toSqlValue(member.value())});
}

// Adds a row field to the column map. A field without value is left out,
// or added as NULL when `nullToAbsent` is false.
template <typename T>
void addField(ColumnMap& map, std::string_view name, const T& field, bool nullToAbsent) {
  if constexpr (requires { field.has_value(); }) {
    if (field) {
      map.push_back({name, toSqlValue(*field)});
    } else if (!nullToAbsent) {
      map.push_back({name, SqlValue{}});
    }
  } else {
    map.push_back({name, toSqlValue(field)});
  }
}

// The hash of one companion member; summed, so the order plays no part.
template <typename T>
std::size_t memberHash(std::string_view name, const Value<T>& member) {
  if (!member.present()) return 0;
  std::size_t seed = std::hash<std::string_view>()(name);
  shared_kernel::hashCombine(seed, shared_kernel::hashOf(member.value()));
  return seed;
}

}  // namespace detail

}  // namespace local_db
