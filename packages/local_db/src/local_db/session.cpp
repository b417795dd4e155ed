/*
 * Builds the SQL text of inserts, upserts, updates and deletes from table specs and column lists,
 * runs it on the session's connection, and notes which tables changed and how. The row-writing
 * methods prepare the text, bind values by position, run the statement and then call recordUpdate.
 * Notes go to the innermost open transaction level, move outward as levels commit, and are dropped
 * when a level rolls back. Those that reach _committed wait for takeCommittedUpdates, which adds
 * the effects of the foreign-key delete rules.
 */
#include "local_db/session.h"

#include <algorithm>

#include "local_db/tables/database_tables.h"

namespace local_db {
namespace {

void addUnique(TableUpdates& updates, std::string_view table, UpdateKind kind) {
  for (const TableUpdate& update : updates) {
    if (update.table == table && update.kind == kind) return;
  }
  updates.push_back({std::string(table), kind});
}

// The name is placed between the quotes as it is, so it must not hold a double quote itself.
std::string quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text.append(1, '"').append(name).append(1, '"');
  return text;
}

using ColumnNames = std::vector<std::string_view>;

ColumnNames namesOf(const ColumnMap& columns) {
  ColumnNames names;
  names.reserve(columns.size());
  for (const ColumnEntry& entry : columns) names.push_back(entry.name);
  return names;
}

// Bit i stands for column i of the table: bits 5 (binary 101) give columns 0 and 2. Names come out
// in declared order, so values must be bound in that order, and 64 bits reach columns 0 to 63
// only.
ColumnNames namesOf(const TableSpec& table, std::uint64_t bits) {
  ColumnNames names;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (bits & (std::uint64_t{1} << i)) names.push_back(table.columns[i].sqlName);
  }
  return names;
}

// For columns id and note of a table landing, InsertMode::insert gives INSERT INTO "landing"
// ("id", "note") VALUES (?, ?). Placeholder k belongs to the k-th listed column, which bindColumns
// relies on.
std::string insertSql(const TableSpec& table, const ColumnNames& columns, InsertMode mode) {
  std::string sql;
  switch (mode) {
    case InsertMode::insert:
      sql = "INSERT INTO ";
      break;
    case InsertMode::insertOrReplace:
      sql = "INSERT OR REPLACE INTO ";
      break;
    case InsertMode::insertOrIgnore:
      sql = "INSERT OR IGNORE INTO ";
      break;
  }
  sql += quoted(table.sqlName);
  if (columns.empty()) return sql + " DEFAULT VALUES";
  std::string names;
  std::string marks;
  for (std::string_view name : columns) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += quoted(name);
    marks += '?';
  }
  return sql + " (" + names + ") VALUES (" + marks + ")";
}

std::string insertSql(const TableSpec& table, const ColumnMap& columns, InsertMode mode) {
  return insertSql(table, namesOf(columns), mode);
}

bool isKeyColumn(const TableSpec& table, std::string_view name) {
  for (int index : table.primaryKey) {
    if (table.columns[static_cast<std::size_t>(index)].sqlName == name) return true;
  }
  return false;
}

// Ends in an open "DO UPDATE SET ", which the caller must complete with at least one assignment or
// cut off, as upsertSql does.
std::string conflictTarget(const TableSpec& table) {
  std::string target = " ON CONFLICT(";
  for (std::size_t i = 0; i < table.primaryKey.size(); ++i) {
    if (i > 0) target += ", ";
    target += quoted(table.columns[static_cast<std::size_t>(table.primaryKey[i])].sqlName);
  }
  return target + ") DO UPDATE SET ";
}

std::string upsertSql(const TableSpec& table, const ColumnNames& columns) {
  // SQLite accepts no ON CONFLICT clause after DEFAULT VALUES, so a row without columns is a plain
  // insert and a key conflict is an error there.
  if (columns.empty()) return insertSql(table, columns, InsertMode::insert);
  std::string sql = insertSql(table, columns, InsertMode::insert) + conflictTarget(table);
  // The key columns are equal on a conflict; leaving them out of the update
  // spares SQLite the foreign-key checks of the rows that refer to them.
  std::string assignments;
  for (std::string_view name : columns) {
    if (isKeyColumn(table, name)) continue;
    if (!assignments.empty()) assignments += ", ";
    assignments += quoted(name) + " = excluded." + quoted(name);
  }
  // Only key columns were given, so nothing is left to update. The open ending is cut off, turning
  // ON CONFLICT("id") DO UPDATE SET into ON CONFLICT("id") DO NOTHING, and an existing row stays
  // as it is.
  if (assignments.empty()) return sql.substr(0, sql.size() - std::string_view(" DO UPDATE SET ").size()) + " DO NOTHING";
  return sql + assignments;
}

// Order counts: the same names in another order are a different shape, because values are bound by
// position.
bool sameColumns(const ColumnMap& a, const ColumnMap& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name) return false;
  }
  return true;
}

void bindColumns(Statement& statement, const ColumnMap& columns, int first = 1) {
  for (std::size_t i = 0; i < columns.size(); ++i) statement.bind(first + static_cast<int>(i), columns[i].value);
}

}  // namespace

TableUpdates withReferenceRules(const TableUpdates& updates) {
  TableUpdates result;
  for (const TableUpdate& update : updates) addUnique(result, update.table, update.kind);
  // Follow cascades down the chain; each table's delete is expanded once.
  for (std::size_t i = 0; i < result.size(); ++i) {
    // The list grows during the walk, so deletes added by a cascade get their own turn later. If b
    // cascades from a, and c is set to null from b, a delete in a adds a delete in b and then an
    // update of c, which goes no further. A cycle of references ends too, since addUnique adds no
    // pair twice.
    if (result[i].kind != UpdateKind::remove) continue;
    // A copy, because addUnique may reallocate the list while the rules are still being compared
    // with this name.
    const std::string referenced = result[i].table;
    for (const ReferrerRule& rule : DatabaseTables::referrerRules()) {
      if (rule.referencedTable != referenced) continue;
      if (rule.onDelete == DeleteAction::cascade) {
        addUnique(result, rule.referringTable, UpdateKind::remove);
      } else if (rule.onDelete == DeleteAction::setNull) {
        addUnique(result, rule.referringTable, UpdateKind::update);
      }
    }
  }
  return result;
}

ResultSet Session::select(const std::string& sql, const std::vector<SqlValue>& args) {
  Statement& statement = _connection.prepare(sql);
  statement.bindAll(args);
  ResultSet result = statement.collect();
  statement.reset();
  return result;
}

void Session::runStatement(Statement& statement) {
  while (statement.step()) {
  }
  statement.reset();
}

std::int64_t Session::execute(const std::string& sql, const std::vector<SqlValue>& args, const TableUpdates& writes) {
  Statement& statement = _connection.prepare(sql);
  statement.bindAll(args);
  runStatement(statement);
  // Noted only after the statement ran, so an exception leaves no note. The tables are not read
  // from the SQL: one missing from `writes` goes unannounced.
  for (const TableUpdate& write : writes) recordUpdate(write.table, write.kind);
  return _connection.changes();
}

void Session::executeScript(std::string_view sql) { _connection.executeScript(sql); }

void Session::insert(const WriteRow& row, InsertMode mode) {
  Statement& statement = _connection.prepare(insertSql(*row.table, row.columns, mode));
  bindColumns(statement, row.columns);
  runStatement(statement);
  // REPLACE deletes conflicting rows before it inserts, so a delete is noted too, whether or not a
  // row was replaced. Without it, withReferenceRules would not report the tables reached by
  // cascades.
  recordUpdate(row.table->sqlName, mode == InsertMode::insertOrReplace ? UpdateKind::remove : UpdateKind::insert);
  if (mode == InsertMode::insertOrReplace) recordUpdate(row.table->sqlName, UpdateKind::insert);
}

// With insertOrIgnore, a conflicting row is skipped and RETURNING yields nothing, so the result
// can be empty.
ResultSet Session::insertReturning(const WriteRow& row, InsertMode mode) {
  Statement& statement = _connection.prepare(insertSql(*row.table, row.columns, mode) + " RETURNING *");
  bindColumns(statement, row.columns);
  ResultSet result = statement.collect();
  statement.reset();
  recordUpdate(row.table->sqlName, UpdateKind::insert);
  return result;
}

void Session::insertAll(const std::vector<WriteRow>& rows, InsertMode mode) {
  Statement* statement = nullptr;
  const ColumnMap* shape = nullptr;
  for (const WriteRow& row : rows) {
    // A new statement is prepared only when the columns differ from those of the row before. Table
    // names are not compared, and the notes below use the first row's table, so all rows must
    // belong to one table.
    if (!statement || !sameColumns(*shape, row.columns)) {
      statement = &_connection.prepare(insertSql(*row.table, row.columns, mode));
      shape = &row.columns;
    }
    bindColumns(*statement, row.columns);
    runStatement(*statement);
  }
  if (!rows.empty()) {
    if (mode == InsertMode::insertOrReplace) recordUpdate(rows.front().table->sqlName, UpdateKind::remove);
    recordUpdate(rows.front().table->sqlName, UpdateKind::insert);
  }
}

void Session::upsert(const WriteRow& row) { upsertAll({row}); }

// Opens no transaction of its own; a caller that needs all rows or none wraps the call in
// transaction(). As in insertAll, the rows must share one table.
void Session::upsertAll(const std::vector<WriteRow>& rows) {
  Statement* statement = nullptr;
  const ColumnMap* shape = nullptr;
  for (const WriteRow& row : rows) {
    if (!statement || !sameColumns(*shape, row.columns)) {
      statement = &_connection.prepare(upsertSql(*row.table, namesOf(row.columns)));
      shape = &row.columns;
    }
    bindColumns(*statement, row.columns);
    runStatement(*statement);
  }
  if (!rows.empty()) {
    // Which rows were inserted and which updated is not tracked, so both kinds are noted.
    recordUpdate(rows.front().table->sqlName, UpdateKind::insert);
    recordUpdate(rows.front().table->sqlName, UpdateKind::update);
  }
}

Statement& Session::writeStatement(const TableSpec& table, std::uint64_t columns, WriteForm form) {
  const ColumnNames names = namesOf(table, columns);
  switch (form) {
    case WriteForm::insert: return _connection.prepare(insertSql(table, names, InsertMode::insert));
    case WriteForm::insertOrReplace: return _connection.prepare(insertSql(table, names, InsertMode::insertOrReplace));
    case WriteForm::insertOrIgnore: return _connection.prepare(insertSql(table, names, InsertMode::insertOrIgnore));
    case WriteForm::upsert: break;
  }
  return _connection.prepare(upsertSql(table, names));
}

std::string Session::upsertStatement(const TableSpec& table, std::uint64_t columns) {
  return upsertSql(table, namesOf(table, columns));
}

void Session::recordWrite(const TableSpec& table, WriteForm form) {
  if (form == WriteForm::insertOrReplace) recordUpdate(table.sqlName, UpdateKind::remove);
  recordUpdate(table.sqlName, UpdateKind::insert);
  if (form == WriteForm::upsert) recordUpdate(table.sqlName, UpdateKind::update);
}

ResultSet Session::upsertReturning(const WriteRow& row,
                                   const std::vector<std::pair<std::string_view, std::string>>& onConflictSet) {
  // The row needs at least one column and `onConflictSet` at least one entry, or the text is not
  // valid SQL. The expressions become part of the statement; only the row's values are bound.
  std::string sql = insertSql(*row.table, row.columns, InsertMode::insert) + conflictTarget(*row.table);
  for (std::size_t i = 0; i < onConflictSet.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quoted(onConflictSet[i].first) + " = " + onConflictSet[i].second;
  }
  sql += " RETURNING *";
  Statement& statement = _connection.prepare(sql);
  bindColumns(statement, row.columns);
  ResultSet result = statement.collect();
  statement.reset();
  recordUpdate(row.table->sqlName, UpdateKind::insert);
  recordUpdate(row.table->sqlName, UpdateKind::update);
  return result;
}

std::int64_t Session::update(const WriteRow& changes, const std::string& where, const std::vector<SqlValue>& args) {
  // An empty SET list would be invalid SQL; returning here also leaves no note for watchers.
  if (changes.columns.empty()) return 0;
  std::string sql = "UPDATE " + quoted(changes.table->sqlName) + " SET ";
  for (std::size_t i = 0; i < changes.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quoted(changes.columns[i].name) + " = ?";
  }
  if (!where.empty()) sql += " WHERE " + where;
  Statement& statement = _connection.prepare(sql);
  bindColumns(statement, changes.columns);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Placeholders count from 1 and the new values come first: with 2 changed columns, args[0]
    // goes to placeholder 2 + 0 + 1 = 3.
    statement.bind(static_cast<int>(changes.columns.size() + i + 1), args[i]);
  }
  runStatement(statement);
  recordUpdate(changes.table->sqlName, UpdateKind::update);
  return _connection.changes();
}

std::int64_t Session::deleteWhere(const TableSpec& table, const std::string& where, const std::vector<SqlValue>& args) {
  std::string sql = "DELETE FROM " + quoted(table.sqlName);
  if (!where.empty()) sql += " WHERE " + where;
  Statement& statement = _connection.prepare(sql);
  statement.bindAll(args);
  runStatement(statement);
  recordUpdate(table.sqlName, UpdateKind::remove);
  return _connection.changes();
}

void Session::recordUpdate(std::string_view table, UpdateKind kind) {
  // Outside a transaction a statement commits by itself, so its note counts as committed at once.
  addUnique(_pending.empty() ? _committed : _pending.back(), table, kind);
}

TableUpdates Session::takeCommittedUpdates() {
  TableUpdates committed = withReferenceRules(_committed);
  _committed.clear();
  return committed;
}

void Session::beginTransaction(bool deferred) {
  const int depth = transactionDepth();
  if (depth == 0) {
    // IMMEDIATE takes the write lock now, so a busy database shows up here and not halfway through
    // the body; DEFERRED waits for the first write.
    _connection.executeScript(deferred ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE");
  } else {
    _connection.executeScript("SAVEPOINT s" + std::to_string(depth));
  }
  // Added only once the SQL succeeded, so a failed begin leaves the depth unchanged.
  // transactionBegunAs does not roll back in that case.
  _pending.emplace_back();
}

void Session::commitTransaction() {
  // The level being ended, numbered as when it began: with two levels open this is 1, and s1 is
  // released.
  const int depth = transactionDepth() - 1;
  if (depth == 0) {
    _connection.executeScript("COMMIT TRANSACTION");
  } else {
    _connection.executeScript("RELEASE s" + std::to_string(depth));
  }
  TableUpdates done = std::move(_pending.back());
  // The level is removed before its notes are recorded again, so that recordUpdate puts them in
  // the enclosing level, or in _committed after the outermost commit. If the SQL above throws, the
  // level is still there for rollbackTransaction to remove.
  _pending.pop_back();
  for (const TableUpdate& update : done) recordUpdate(update.table, update.kind);
}

void Session::rollbackTransaction() noexcept {
  const int depth = transactionDepth() - 1;
  try {
    if (depth == 0) {
      // SQLite ends the transaction by itself on some errors, such as a full disk, and a ROLLBACK
      // would then fail.
      if (_connection.inTransaction()) _connection.executeScript("ROLLBACK TRANSACTION");
    } else {
      _connection.executeScript("ROLLBACK TO s" + std::to_string(depth));
      // ROLLBACK TO undoes the changes but keeps the savepoint open; RELEASE removes it.
      _connection.executeScript("RELEASE s" + std::to_string(depth));
    }
  } catch (...) {
    // The original failure is what the caller needs to see.
  }
  // Runs even when the SQL failed, so the depth stays in step with the calls and the notes of the
  // undone level are dropped.
  _pending.pop_back();
}

}  // namespace local_db
