#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "foundation/error.h"
#include "local_db/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace local_db {

// A failure reported by SQLite: its message, with SQLite's primary and
// extended result codes. code() sorts the primary code into kBusy (busy or
// locked), kFull (disk or database full), kDamaged (corrupt, or not a
// database), kCannotOpen, or kSqlite for every other failure.
class SqliteException : public foundation::CodedError {
 public:
  static constexpr const char* kSqlite = "db.sqlite";
  static constexpr const char* kBusy = "db.busy";
  static constexpr const char* kFull = "db.full";
  static constexpr const char* kDamaged = "db.damaged";
  static constexpr const char* kCannotOpen = "db.cannot_open";

  SqliteException(const std::string& message, int sqliteCode, int extendedCode)
      : CodedError(codeFor(sqliteCode), message), _sqliteCode(sqliteCode), _extendedCode(extendedCode) {}
  // SQLite's primary and extended result codes.
  int sqliteCode() const { return _sqliteCode; }
  int extendedCode() const { return _extendedCode; }

  // The stable code of a SQLite result code.
  static const char* codeFor(int sqliteCode);

 private:
  int _sqliteCode;
  int _extendedCode;
};

class ResultSet;

// One row of a ResultSet. Columns are found by their result name (the SQL
// column name, or "alias.column" where a query names them so).
class ResultRow {
 public:
  ResultRow(const ResultSet& set, std::size_t index) : _set(&set), _index(index) {}

  // The value under `name`, or nullptr when the result has no such column.
  const SqlValue* find(std::string_view name) const;
  // The value under `name`; throws when the result has no such column.
  const SqlValue& at(std::string_view name) const;
  const SqlValue& at(std::size_t column) const;
  std::size_t columnCount() const;

 private:
  const ResultSet* _set;
  std::size_t _index;
};

// The rows a query produced, read out completely.
class ResultSet {
 public:
  ResultSet() = default;
  explicit ResultSet(std::vector<std::string> columnNames);

  const std::vector<std::string>& columnNames() const { return _columnNames; }
  std::size_t size() const { return _columnNames.empty() ? 0 : _cells.size() / _columnNames.size(); }
  bool empty() const { return size() == 0; }
  ResultRow row(std::size_t index) const { return ResultRow(*this, index); }
  ResultRow operator[](std::size_t index) const { return row(index); }
  // Index of a result column, or -1.
  int columnIndex(std::string_view name) const;

  void addCell(SqlValue value) { _cells.push_back(std::move(value)); }

  class Iterator {
   public:
    Iterator(const ResultSet* set, std::size_t index) : _set(set), _index(index) {}
    ResultRow operator*() const { return ResultRow(*_set, _index); }
    Iterator& operator++() {
      ++_index;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return _index != other._index; }

   private:
    const ResultSet* _set;
    std::size_t _index;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  friend class ResultRow;
  std::vector<std::string> _columnNames;
  std::unordered_map<std::string, int> _index;
  std::vector<SqlValue> _cells;
};

// One prepared statement. Owned by its Connection's cache or by the caller.
template <typename T>
struct IsOptionalValue : std::false_type {};
template <typename T>
struct IsOptionalValue<std::optional<T>> : std::true_type {};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds the arguments to ?1, ?2, ... in order (after a reset).
  void bindAll(const std::vector<SqlValue>& args);
  void bind(int index, const SqlValue& value);

  // Binding straight from typed values, for writers of many rows. A text is
  // bound without a copy: it must stay alive until the statement has
  // stepped. A date-time is bound as its SQL text (DateTime::toSqlText).
  void bindNull(int index);
  void bindInteger(int index, std::int64_t value);
  void bindReal(int index, double value);
  void bindText(int index, std::string_view text);
  void bindDateTime(int index, const shared_kernel::DateTime& value);
  template <typename T>
  void bindValue(int index, const T& value) {
    if constexpr (IsOptionalValue<T>::value) {
      if (value) {
        bindValue(index, *value);
      } else {
        bindNull(index);
      }
    } else if constexpr (std::is_same_v<T, bool>) {
      bindInteger(index, value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T>) {
      bindInteger(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
      bindReal(index, static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, shared_kernel::DateTime>) {
      bindDateTime(index, value);
    } else {
      bindText(index, std::string_view(value));
    }
  }

  // Steps once: true while a row is available.
  bool step();
  // Steps a statement that gives no rows, then makes it ready to run again
  // with new bindings (the old ones stay until they are replaced).
  void run();
  void reset();
  // Runs the statement to its end and collects every row.
  ResultSet collect();
  int columnCount() const;
  SqlValue column(int index) const;
  const std::string& sql() const { return _sql; }
  // The tables the statement reads, as SQLite reported them while preparing
  // it (views resolved to their tables; SQLite's own tables left out).
  const std::vector<std::string>& readTables() const { return _readTables; }

 private:
  [[noreturn]] void fail(int rc) const;

  sqlite3* _db;
  sqlite3_stmt* _stmt = nullptr;
  std::string _sql;
  std::vector<std::string> _readTables;
};

// One SQLite connection with a cache of prepared statements. Used by one
// thread at a time (the database worker).
class Connection {
 public:
  // The bound of a connection's page cache, in KiB.
  static constexpr int kPageCacheKib = 1024;

  // Opens (creating when missing) the file at `path`.
  static std::unique_ptr<Connection> open(const std::filesystem::path& path);
  static std::unique_ptr<Connection> openInMemory();
  // Opens the file at `path` only to read it as it lies: nothing is made,
  // written or rolled back in it or beside it (SQLite's read-only open of
  // an immutable file, which does not look at its journal files). Fails
  // when there is no such file. Its ATTACH takes "file:" names
  // (readOnlyName).
  static std::unique_ptr<Connection> openImmutable(const std::filesystem::path& path);
  // Opens the file at `path` only to read it, taking SQLite's locks as any
  // reader does: while a read transaction lasts, a writer of another
  // program neither commits nor writes its pages into the file, and one
  // writing them keeps it from being read (SQLITE_BUSY, once `busyMs` have
  // passed). Nothing is made beside a file of a rollback journal. Fails
  // when there is no such file. Its ATTACH takes "file:" names.
  static std::unique_ptr<Connection> openReadOnly(const std::filesystem::path& path, int busyMs);
  // Opens as open does; its ATTACH takes "file:" names too (readOnlyName).
  static std::unique_ptr<Connection> openTakingFileNames(const std::filesystem::path& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs SQL without arguments or results (may hold several statements).
  void executeScript(std::string_view sql);
  // A prepared statement for `sql`, reset and kept for the next use.
  Statement& prepare(const std::string& sql);
  std::int64_t changes() const;
  std::int64_t lastInsertRowId() const;
  // While a recorder is set, the tables read by every statement prepared
  // (or taken from the cache) are added to it. Null stops recording.
  void recordReads(std::set<std::string>* recorder) { _readRecorder = recorder; }
  bool inTransaction() const;
  sqlite3* handle() const { return _db; }

 private:
  explicit Connection(sqlite3* db) : _db(db) {}
  static std::unique_ptr<Connection> openAs(const std::string& name, const std::filesystem::path& path, int flags);

  sqlite3* _db;
  std::unordered_map<std::string, std::unique_ptr<Statement>> _cache;
  std::set<std::string>* _readRecorder = nullptr;
};

// The "file:" name that opens (or attaches) `path` read-only, also when it
// holds "?", "#" or "%"; with `immutable` as Connection::openImmutable
// opens it.
std::string readOnlyName(const std::filesystem::path& path, bool immutable);

// Raises SqliteException for the connection's last error.
[[noreturn]] void throwSqliteError(sqlite3* db, int rc, std::string_view context = {});

}  // namespace local_db
