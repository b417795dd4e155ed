#pragma once

// Query managers of the printer-mark, log-match-criteria and
// control-measurement tables: conditions built with filter composers
// (reference filters join the referenced table once), orderings, and the
// reads, watches, inserts, updates and deletes over the matching rows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"
#include "local_db/tables/control_measurement.h"
#include "local_db/tables/harvest_object_unique_printer_mark.h"
#include "local_db/tables/log_match_criteria.h"

namespace local_db {

// A left outer join that a condition needs: the referenced table under its
// reference alias.
struct Join {
  std::string table;
  std::string alias;
  std::string on;

  friend bool operator==(const Join&, const Join&) = default;
};

// A condition in SQL with its arguments and joins.
struct Filter {
  std::string sql;
  std::vector<SqlValue> args;
  std::vector<Join> joins;
};
// Both conditions; a join the two share is added once.
Filter operator&&(Filter a, Filter b);

struct Ordering {
  std::string sql;
};

// Conditions on one column.
template <typename T>
class ColumnFilter {
 public:
  ColumnFilter(std::string column, std::vector<Join> joins) : _column(std::move(column)), _joins(std::move(joins)) {}

  // "= value", or "IS NULL" when no value is given.
  Filter equals(const std::optional<T>& value) const {
    if (!value) return isNull();
    return {_column + " = ?", {toSqlValue(*value)}, _joins};
  }
  Filter isNull() const { return {_column + " IS NULL", {}, _joins}; }
  Filter isNotNull() const { return {_column + " IS NOT NULL", {}, _joins}; }
  Filter isBiggerThan(const T& value) const { return compare(" > ", value); }
  Filter isBiggerOrEqualTo(const T& value) const { return compare(" >= ", value); }
  Filter isSmallerThan(const T& value) const { return compare(" < ", value); }
  Filter isSmallerOrEqualTo(const T& value) const { return compare(" <= ", value); }

 private:
  Filter compare(const char* op, const T& value) const { return {_column + op + "?", {toSqlValue(value)}, _joins}; }

  std::string _column;
  std::vector<Join> _joins;
};

class ColumnOrdering {
 public:
  explicit ColumnOrdering(std::string column) : _column(std::move(column)) {}
  Ordering asc() const { return {_column + " ASC"}; }
  Ordering desc() const { return {_column + " DESC"}; }

 private:
  std::string _column;
};

// The base of the composers: the table they address and the joins that led
// to it.
class ComposerBase {
 public:
  ComposerBase(std::string tableName, std::vector<Join> joins) : _tableName(std::move(tableName)), _joins(std::move(joins)) {}

 protected:
  std::string column(std::string_view name) const;
  template <typename T>
  ColumnFilter<T> filter(std::string_view name) const {
    return ColumnFilter<T>(column(name), _joins);
  }
  // The joins so far plus a left outer join of `referencedTable` under the
  // reference alias of `referringColumn`.
  std::vector<Join> joinReference(std::string_view referringTable, std::string_view referringColumn,
                                  std::string_view referencedTable, std::string_view referencedColumn) const;
  const std::string& tableName() const { return _tableName; }

 private:
  std::string _tableName;
  std::vector<Join> _joins;
};

// "referring__column__referenced__column", the alias of a joined table.
std::string referenceAlias(std::string_view referringTable, std::string_view referringColumn,
                           std::string_view referencedTable, std::string_view referencedColumn);

class HarvestObjectFilterComposer : public ComposerBase {
 public:
  using ComposerBase::ComposerBase;
  ColumnFilter<std::int64_t> id() const { return filter<std::int64_t>("id"); }
};

class HarvestSubObjectFilterComposer : public ComposerBase {
 public:
  using ComposerBase::ComposerBase;
  ColumnFilter<std::int64_t> id() const { return filter<std::int64_t>("id"); }
};

class HarvestObjectUniquePrinterMarkFilterComposer : public ComposerBase {
 public:
  using ComposerBase::ComposerBase;
  ColumnFilter<std::string> id() const { return filter<std::string>("id"); }
  HarvestObjectFilterComposer harvestObjectId() const;
  HarvestSubObjectFilterComposer harvestSubObjectId() const;
};

class HarvestObjectUniquePrinterMarkOrderingComposer : public ComposerBase {
 public:
  using ComposerBase::ComposerBase;
  ColumnOrdering markingInitiatedAt() const { return ColumnOrdering(column("marking_initiated_at")); }
};

class LogMatchCriteriaFilterComposer : public ComposerBase {
 public:
  using ComposerBase::ComposerBase;
  ColumnFilter<std::string> id() const { return filter<std::string>("id"); }
};

class LogMatchCriteriaOrderingComposer : public ComposerBase {
 public:
  using ComposerBase::ComposerBase;
};

class ControlMeasurementFilterComposer : public ComposerBase {
 public:
  using ComposerBase::ComposerBase;
  ColumnFilter<std::int64_t> topOb() const { return filter<std::int64_t>("top_ob"); }
  ColumnFilter<std::int64_t> midOb() const { return filter<std::int64_t>("mid_ob"); }
  ColumnFilter<std::int64_t> buttOb() const { return filter<std::int64_t>("butt_ob"); }
  ColumnFilter<std::int64_t> length() const { return filter<std::int64_t>("length"); }
  HarvestObjectUniquePrinterMarkFilterComposer harvestObjectUniquePrinterMarkId() const;
  LogMatchCriteriaFilterComposer logMatchCriteriaId() const;
};

class ControlMeasurementOrderingComposer : public ComposerBase {
 public:
  using ComposerBase::ComposerBase;
  ColumnOrdering topOb() const { return ColumnOrdering(column("top_ob")); }
  ColumnOrdering midOb() const { return ColumnOrdering(column("mid_ob")); }
  ColumnOrdering buttOb() const { return ColumnOrdering(column("butt_ob")); }
  ColumnOrdering length() const { return ColumnOrdering(column("length")); }
};

// The generic operations of a query manager over one table. A manager is a
// short-lived value: each filter or ordering gives a new one.
template <typename TableT, typename Filters, typename Orderings>
class TableManager {
 public:
  using Row = typename TableT::Row;
  using Companion = typename TableT::Companion;

  TableManager(AppDatabase& database, const TableT& table) : _database(&database), _table(&table) {}

  // Restricts the rows further (AND).
  TableManager filter(const std::function<Filter(const Filters&)>& build) const {
    TableManager next = *this;
    Filter added = build(Filters(_table->aliasedName(), {}));
    next._filter = _filter ? std::move(*_filter) && std::move(added) : std::move(added);
    return next;
  }
  TableManager orderBy(const std::function<Ordering(const Orderings&)>& build) const {
    TableManager next = *this;
    next._orderings.push_back(build(Orderings(_table->aliasedName(), {})));
    return next;
  }

  // "SELECT "table".* FROM ... [joins] [WHERE ...] [ORDER BY ...]".
  std::string selectSql() const {
    std::string sql = "SELECT \"" + _table->aliasedName() + "\".* FROM " + fromClause();
    if (_filter) sql += " WHERE " + _filter->sql;
    for (std::size_t i = 0; i < _orderings.size(); ++i) sql += (i == 0 ? " ORDER BY " : ", ") + _orderings[i].sql;
    return sql;
  }
  // The tables a watch of this query follows: the table and every join.
  std::vector<std::string> readTables() const {
    std::vector<std::string> tables{_table->entityName()};
    if (_filter) {
      for (const Join& join : _filter->joins) tables.push_back(join.table);
    }
    return tables;
  }

  QCoro::Task<std::vector<Row>> get() const { return _database->run(reader()); }

  std::unique_ptr<QueryWatch<std::vector<Row>>> watch() const {
    return _database->template watch<std::vector<Row>>(readTables(), reader());
  }
  // A watch whose rows are turned into another value on the worker.
  template <typename T>
  std::unique_ptr<QueryWatch<T>> watchAs(std::function<T(std::vector<Row>)> transform) const {
    auto read = reader();
    return _database->template watch<T>(readTables(),
                                        [read, transform](Session& s) { return transform(read(s)); });
  }

  // Inserts the row built by the insert form.
  QCoro::Task<> create(typename Companion::Insert values) const {
    WriteRow row = forInsert(Companion::insert(std::move(values)));
    return _database->run([row = std::move(row)](Session& s) { s.insert(row); });
  }
  // Inserts and gives the row as stored.
  QCoro::Task<Row> createReturning(typename Companion::Insert values) const {
    WriteRow row = forInsert(Companion::insert(std::move(values)));
    return _database->run([row = std::move(row)](Session& s) { return TableT::map(s.insertReturning(row)[0]); });
  }
  // Writes the present members of `changes` to every matching row.
  QCoro::Task<std::int64_t> update(const Companion& changes) const {
    WriteRow row = forUpdate(changes);
    auto [where, args] = rowCondition();
    return _database->run([row = std::move(row), where, args](Session& s) { return s.update(row, where, args); });
  }
  // Deletes every matching row.
  QCoro::Task<std::int64_t> deleteAll() const {
    auto [where, args] = rowCondition();
    return _database->run([where, args](Session& s) { return s.deleteWhere(TableT::tableSpec(), where, args); });
  }

 private:
  std::string fromClause() const {
    std::string from = quoteIdentifier(_table->entityName());
    if (_table->aliasedName() != _table->entityName()) from.append(" AS ").append(quoteIdentifier(_table->aliasedName()));
    if (_filter) {
      for (const Join& join : _filter->joins) {
        from += " LEFT OUTER JOIN \"" + join.table + "\" AS \"" + join.alias + "\" ON " + join.on;
      }
    }
    return from;
  }
  std::function<std::vector<Row>(Session&)> reader() const {
    std::string sql = selectSql();
    std::vector<SqlValue> args = _filter ? _filter->args : std::vector<SqlValue>{};
    return [sql, args](Session& s) {
      std::vector<Row> rows;
      ResultSet result = s.select(sql, args);
      rows.reserve(result.size());
      for (ResultRow row : result) rows.push_back(TableT::map(row));
      return rows;
    };
  }
  // The condition of an update or delete; with joins it selects the row ids.
  std::pair<std::string, std::vector<SqlValue>> rowCondition() const {
    if (!_filter) return {};
    if (_filter->joins.empty()) return {_filter->sql, _filter->args};
    return {"rowid IN (SELECT \"" + _table->aliasedName() + "\".rowid FROM " + fromClause() + " WHERE " +
                _filter->sql + ")",
            _filter->args};
  }

  AppDatabase* _database;
  const TableT* _table;
  std::optional<Filter> _filter;
  std::vector<Ordering> _orderings;
};

using HarvestObjectUniquePrinterMarkTableManager =
    TableManager<HarvestObjectUniquePrinterMark, HarvestObjectUniquePrinterMarkFilterComposer,
                 HarvestObjectUniquePrinterMarkOrderingComposer>;
using LogMatchCriteriaTableManager =
    TableManager<LogMatchCriteria, LogMatchCriteriaFilterComposer, LogMatchCriteriaOrderingComposer>;
using ControlMeasurementTableManager =
    TableManager<ControlMeasurement, ControlMeasurementFilterComposer, ControlMeasurementOrderingComposer>;

// The managers over one database; a new holder at each call of
// AppDatabase::managers().
class DatabaseManagers {
 public:
  explicit DatabaseManagers(AppDatabase& database) : _database(&database) {}
  HarvestObjectUniquePrinterMarkTableManager harvestObjectUniquePrinterMark() const;
  LogMatchCriteriaTableManager logMatchCriteria() const;
  ControlMeasurementTableManager controlMeasurement() const;

 private:
  AppDatabase* _database;
};

// The control measurements that name a printer mark, or a criteria row.
ControlMeasurementTableManager controlMeasurementRefs(AppDatabase& database,
                                                      const HarvestObjectUniquePrinterMarkData& mark);
ControlMeasurementTableManager controlMeasurementRefs(AppDatabase& database, const LogMatchCriteriaData& criteria);

}  // namespace local_db
