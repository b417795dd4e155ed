#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "local_db/sqlite.h"
#include "local_db/table_spec.h"
#include "local_db/table_support.h"

namespace local_db {

// How a write changed a table, as watched queries learn of it.
enum class UpdateKind { insert, update, remove };

struct TableUpdate {
  std::string table;
  UpdateKind kind;

  friend bool operator==(const TableUpdate&, const TableUpdate&) = default;
};
using TableUpdates = std::vector<TableUpdate>;

// Adds what the references make of the deletes among `updates`: a delete in
// a referenced table is also a delete in each table that refers to it with
// ON DELETE CASCADE (and so on down the chain) and an update of each table
// that refers to it with ON DELETE SET NULL. Duplicates are dropped.
TableUpdates withReferenceRules(const TableUpdates& updates);

enum class InsertMode { insert, insertOrReplace, insertOrIgnore };

// The statements of one job on the database worker. All SQL of the local
// database runs through a Session, on the worker thread that owns the
// connection. Writes record which tables they changed; the records of a
// transaction count only once it commits, and a rolled-back savepoint drops
// its own.
class Session {
 public:
  explicit Session(Connection& connection) : _connection(connection) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Connection& connection() { return _connection; }

  // A query; placeholders are bound from `args` in order.
  ResultSet select(const std::string& sql, const std::vector<SqlValue>& args = {});
  // A statement that writes; `writes` names the tables it changes. Returns
  // the number of changed rows.
  std::int64_t execute(const std::string& sql, const std::vector<SqlValue>& args = {},
                       const TableUpdates& writes = {});
  // Schema statements (no arguments, nothing for watchers).
  void executeScript(std::string_view sql);

  void insert(const WriteRow& row, InsertMode mode = InsertMode::insert);
  // Inserts and gives the stored row ("RETURNING *").
  ResultSet insertReturning(const WriteRow& row, InsertMode mode = InsertMode::insert);
  // Inserts every row with one prepared statement per column set.
  void insertAll(const std::vector<WriteRow>& rows, InsertMode mode = InsertMode::insert);
  // Inserts, or on a conflict with the table's primary key updates the
  // existing row with the row's present columns.
  void upsert(const WriteRow& row);
  void upsertAll(const std::vector<WriteRow>& rows);

  // Typed forms of insertAll and upsertAll for companions checked before
  // (validateRecord, validateForInsert): the values are bound straight from
  // the members, with one prepared statement per column set and no column
  // maps, so a batch costs no memory of its own.
  template <typename Record>
  void insertRows(const std::vector<Record>& rows, InsertMode mode = InsertMode::insert) {
    writeRows(rows.data(), rows.size(), formOf(mode));
  }
  template <typename Record>
  void upsertRows(const std::vector<Record>& rows) {
    writeRows(rows.data(), rows.size(), WriteForm::upsert);
  }
  template <typename Record>
  void upsertRow(const Record& row) {
    writeRows(&row, 1, WriteForm::upsert);
  }
  // The statement upsertRows runs for rows of `table` writing `columns`
  // (column bits).
  static std::string upsertStatement(const TableSpec& table, std::uint64_t columns);
  // Inserts, or on a conflict with the primary key sets the given columns to
  // SQL expressions (which may name the proposed row as "excluded"); gives
  // the row as it now stands.
  ResultSet upsertReturning(const WriteRow& row,
                            const std::vector<std::pair<std::string_view, std::string>>& onConflictSet);
  // Writes the present columns of `changes` to the rows matching `where`
  // (placeholders bound from `args`, after the new values). Returns the
  // number of changed rows; a change set without columns writes nothing.
  std::int64_t update(const WriteRow& changes, const std::string& where, const std::vector<SqlValue>& args = {});
  // Deletes the rows matching `where` (every row when it is empty).
  std::int64_t deleteWhere(const TableSpec& table, const std::string& where = {},
                           const std::vector<SqlValue>& args = {});

  // Runs `body` in a transaction: "BEGIN IMMEDIATE" ... "COMMIT TRANSACTION",
  // or, inside another one, a savepoint ("SAVEPOINT s<depth>" ... "RELEASE
  // s<depth>"). A failure rolls the transaction (or savepoint) back and is
  // passed on.
  template <typename F>
  std::invoke_result_t<F> transaction(F&& body) {
    return transactionBegunAs(false, std::forward<F>(body));
  }
  // transaction(), begun "BEGIN DEFERRED": only the files it writes to are
  // locked for writing. With other files attached, a transaction that
  // writes to one file only then commits without a super-journal (which
  // "BEGIN IMMEDIATE" makes, locking every file for writing).
  template <typename F>
  std::invoke_result_t<F> deferredTransaction(F&& body) {
    return transactionBegunAs(true, std::forward<F>(body));
  }
  int transactionDepth() const { return static_cast<int>(_pending.size()); }

  // Notes a change of `table` (done by the write helpers; for custom SQL
  // pass the tables to execute()).
  void recordUpdate(std::string_view table, UpdateKind kind);
  // The changes committed since the last call, with the reference rules
  // applied. Used by the worker after each job.
  TableUpdates takeCommittedUpdates();

 private:
  template <typename F>
  std::invoke_result_t<F> transactionBegunAs(bool deferred, F&& body) {
    beginTransaction(deferred);
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        body();
        commitTransaction();
      } else {
        auto result = body();
        commitTransaction();
        return result;
      }
    } catch (...) {
      rollbackTransaction();
      throw;
    }
  }
  void beginTransaction(bool deferred);
  void commitTransaction();
  void rollbackTransaction() noexcept;
  void runStatement(Statement& statement);

  enum class WriteForm { insert, insertOrReplace, insertOrIgnore, upsert };
  static WriteForm formOf(InsertMode mode) {
    switch (mode) {
      case InsertMode::insertOrReplace: return WriteForm::insertOrReplace;
      case InsertMode::insertOrIgnore: return WriteForm::insertOrIgnore;
      case InsertMode::insert: break;
    }
    return WriteForm::insert;
  }
  // The prepared statement writing the columns `columns` (bits) of `table`.
  Statement& writeStatement(const TableSpec& table, std::uint64_t columns, WriteForm form);
  void recordWrite(const TableSpec& table, WriteForm form);

  template <typename Record>
  void writeRows(const Record* rows, std::size_t count, WriteForm form) {
    if (count == 0) return;
    Statement* statement = nullptr;
    std::uint64_t shape = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t columns = rows[i].presentColumns().present;
      if (!statement || columns != shape) {
        statement = &writeStatement(Record::tableSpec(), columns, form);
        shape = columns;
      }
      rows[i].bindPresent(*statement);
      statement->run();
    }
    recordWrite(Record::tableSpec(), form);
  }

  Connection& _connection;
  // One list of uncommitted changes per open transaction level.
  std::vector<TableUpdates> _pending;
  TableUpdates _committed;
};

}  // namespace local_db
