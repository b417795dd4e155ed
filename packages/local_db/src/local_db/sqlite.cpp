/*
 * Wraps SQLite's C interface in objects that own its handles and turn its result codes into
 * SqliteException. A Connection opens the database through openAs and hands out cached Statements
 * from prepare. A caller binds arguments to a Statement, then either steps through it, runs it, or
 * collects its rows into a ResultSet, from which ResultRow looks values up. Statements use the
 * connection's handle, so they are finalized before it closes. A Statement must be reset between a
 * step and the next binding, which prepare and run take care of.
 */
#include "local_db/sqlite.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <sqlite3.h>

#include <mutex>

namespace local_db {

const char* SqliteException::codeFor(int sqliteCode) {
  // The low byte of an extended code is its primary code. SQLITE_BUSY_SNAPSHOT, for example, is
  // 517, and 517 & 0xff is 5, SQLITE_BUSY, so it sorts into kBusy.
  switch (sqliteCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kBusy;
    case SQLITE_FULL:
      return kFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return kDamaged;
    case SQLITE_CANTOPEN:
      return kCannotOpen;
    default:
      return kSqlite;
  }
}

void throwSqliteError(sqlite3* db, int rc, std::string_view context) {
  // With a handle, the text is that of the connection's latest failure, so this must run before
  // another call on the same connection replaces it. Without one, only the general text for rc is
  // available.
  std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (!context.empty()) message += " (" + std::string(context) + ")";
  const int extended = db ? sqlite3_extended_errcode(db) : rc;
  throw SqliteException(message, rc & 0xff, extended);
}

// ---------------------------------------------------------------- ResultSet

ResultSet::ResultSet(std::vector<std::string> columnNames) : _columnNames(std::move(columnNames)) {
  for (std::size_t i = 0; i < _columnNames.size(); ++i) {
    // The first column of a name wins, as a reader by name expects.
    _index.emplace(_columnNames[i], static_cast<int>(i));
  }
}

int ResultSet::columnIndex(std::string_view name) const {
  auto it = _index.find(std::string(name));
  return it == _index.end() ? -1 : it->second;
}

const SqlValue* ResultRow::find(std::string_view name) const {
  const int column = _set->columnIndex(name);
  if (column < 0 || _index >= _set->size()) return nullptr;
  // Cells lie row after row in one vector: with 3 columns, row 2 and column 1 are at 2 * 3 + 1 =
  // 7. The pointer leads into that vector, so it ends with the ResultSet and may be invalidated by
  // addCell.
  return &_set->_cells[_index * _set->_columnNames.size() + static_cast<std::size_t>(column)];
}

const SqlValue& ResultRow::at(std::string_view name) const {
  if (const SqlValue* value = find(name)) return *value;
  throw std::out_of_range("the result has no column " + std::string(name));
}

const SqlValue& ResultRow::at(std::size_t column) const {
  if (column >= _set->_columnNames.size() || _index >= _set->size()) {
    throw std::out_of_range("result row or column out of range");
  }
  return _set->_cells[_index * _set->_columnNames.size() + column];
}

std::size_t ResultRow::columnCount() const { return _set->_columnNames.size(); }

// ---------------------------------------------------------------- Statement

namespace {

// Authorizer of a statement being prepared: notes each table it reads and
// allows everything.
int noteReadTable(void* tables, int action, const char* table, const char*, const char*, const char*) {
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves out names such as "sqlite_master".
  if (action == SQLITE_READ && table && std::string_view(table).rfind("sqlite_", 0) != 0) {
    auto& names = *static_cast<std::vector<std::string>*>(tables);
    // SQLite reports a read for each column used, so a table comes up repeatedly; the search keeps
    // its name once, in order of first use.
    if (std::find(names.begin(), names.end(), table) == names.end()) names.emplace_back(table);
  }
  return SQLITE_OK;
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : _db(db), _sql(sql) {
  sqlite3_set_authorizer(db, noteReadTable, &_readTables);
  const int rc = sqlite3_prepare_v2(db, _sql.data(), static_cast<int>(_sql.size()), &_stmt, nullptr);
  // Removed before the result is checked: if the constructor throws, the connection would
  // otherwise keep a pointer to the _readTables of an object that no longer exists.
  sqlite3_set_authorizer(db, nullptr, nullptr);
  if (rc != SQLITE_OK) throwSqliteError(db, rc, _sql);
}

// Finalizing a null statement does nothing, so an empty SQL text, which prepares to no statement,
// needs no special case.
Statement::~Statement() { sqlite3_finalize(_stmt); }

void Statement::fail(int rc) const { throwSqliteError(_db, rc, _sql); }

void Statement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  if (std::holds_alternative<SqlNull>(value)) {
    rc = sqlite3_bind_null(_stmt, index);
  } else if (auto i = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(_stmt, index, *i);
  } else if (auto d = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(_stmt, index, *d);
  } else {
    const std::string& text = std::get<std::string>(value);
    // The caller keeps the value alive until the statement has stepped.
    rc = sqlite3_bind_text64(_stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) fail(rc);
}

void Statement::bindNull(int index) {
  if (const int rc = sqlite3_bind_null(_stmt, index); rc != SQLITE_OK) fail(rc);
}

void Statement::bindInteger(int index, std::int64_t value) {
  if (const int rc = sqlite3_bind_int64(_stmt, index, value); rc != SQLITE_OK) fail(rc);
}

void Statement::bindReal(int index, double value) {
  if (const int rc = sqlite3_bind_double(_stmt, index, value); rc != SQLITE_OK) fail(rc);
}

void Statement::bindText(int index, std::string_view text) {
  const int rc = sqlite3_bind_text64(_stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(rc);
}

void Statement::bindDateTime(int index, const shared_kernel::DateTime& value) {
  char text[shared_kernel::DateTime::kSqlTextCapacity];
  const std::size_t size = value.writeSqlText(text);
  // SQLite copies the text: the buffer ends with this call.
  const int rc = sqlite3_bind_text64(_stmt, index, text, size, SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) fail(rc);
}

void Statement::run() {
  const int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
    // The reset ends the execution, also when it stopped at a row, and lets new values be bound;
    // SQLite refuses a binding on a statement that has been stepped and not reset.
    sqlite3_reset(_stmt);
    return;
  }
  sqlite3_reset(_stmt);
  fail(rc);
}

void Statement::bindAll(const std::vector<SqlValue>& args) {
  // SQLite reports the highest parameter number, so a statement that uses ?1 twice still takes one
  // argument. Without this check, a missing argument would silently be bound as NULL.
  if (static_cast<int>(args.size()) != sqlite3_bind_parameter_count(_stmt)) {
    throw std::invalid_argument("statement takes " + std::to_string(sqlite3_bind_parameter_count(_stmt)) +
                                " arguments, got " + std::to_string(args.size()) + ": " + _sql);
  }
  // Parameters count from 1 and the vector from 0, so args[0] goes to ?1. Texts are bound without
  // a copy, so args must outlive the stepping.
  for (std::size_t i = 0; i < args.size(); ++i) bind(static_cast<int>(i + 1), args[i]);
}

bool Statement::step() {
  const int rc = sqlite3_step(_stmt);
  if (rc == SQLITE_ROW) return true;
  // The statement is left unreset here. Stepping again after false would start the query over, so
  // a loop has to stop at the first false.
  if (rc == SQLITE_DONE) return false;
  // The statement must be reset before the connection reports the detailed error.
  sqlite3_reset(_stmt);
  fail(rc);
}

void Statement::reset() {
  sqlite3_reset(_stmt);
  // sqlite3_reset keeps the bindings, among them pointers to texts whose owners may be gone.
  // Clearing them makes every parameter NULL until it is bound again.
  sqlite3_clear_bindings(_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(_stmt); }

SqlValue Statement::column(int index) const {
  switch (sqlite3_column_type(_stmt, index)) {
    case SQLITE_NULL:
      return SqlNull{};
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(_stmt, index));
    case SQLITE_FLOAT:
      return sqlite3_column_double(_stmt, index);
    default: {
      // Blobs come through here as well and are read as text. The text is fetched before its size,
      // so that the size counts the bytes of the UTF-8 form; a null pointer, as for an empty blob,
      // gives an empty string.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, index));
      const int size = sqlite3_column_bytes(_stmt, index);
      return std::string(text ? text : "", static_cast<std::size_t>(size));
    }
  }
}

ResultSet Statement::collect() {
  const int columns = columnCount();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(columns));
  // Names are taken before the first step, so a result without rows still knows its columns.
  for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(_stmt, i));
  ResultSet result(std::move(names));
  while (step()) {
    // Adding the cells column by column within a row builds the layout that ResultRow::find and
    // ResultRow::at calculate with.
    for (int i = 0; i < columns; ++i) result.addCell(column(i));
  }
  return result;
}

// ---------------------------------------------------------------- Connection

std::unique_ptr<Connection> Connection::open(const std::filesystem::path& path) {
  // NOMUTEX leaves out SQLite's lock on the connection, which is why a connection must not be used
  // by two threads at once.
  return openAs(path.string(), path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

std::unique_ptr<Connection> Connection::openTakingFileNames(const std::filesystem::path& path) {
  return openAs(path.string(), path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI);
}

std::string readOnlyName(const std::filesystem::path& path, bool immutable) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "file:";
  // The path is made absolute and encoded byte by byte, so a "?" in it is not taken for the start
  // of the parameters: "/tmp/a?b" becomes "file:/tmp/a%3Fb?mode=ro", as "?" is 0x3F.
  for (const char c : std::filesystem::absolute(path).string()) {
    // Without the cast, a byte above 127 could be negative, which std::isalnum does not accept and
    // which would index kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      name += c;
    } else {
      name += '%';
      name += kHex[byte >> 4];
      name += kHex[byte & 0xF];
    }
  }
  return name + (immutable ? "?mode=ro&immutable=1" : "?mode=ro");
}

std::unique_ptr<Connection> Connection::openImmutable(const std::filesystem::path& path) {
  // Read-only does not make a file that is missing; an immutable one would
  // read as empty.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw SqliteException("cannot open database " + path.string() + ": no such file", SQLITE_CANTOPEN,
                          SQLITE_CANTOPEN);
  }
  return openAs(readOnlyName(path, true), path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

std::unique_ptr<Connection> Connection::openReadOnly(const std::filesystem::path& path, int busyMs) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw SqliteException("cannot open database " + path.string() + ": no such file", SQLITE_CANTOPEN,
                          SQLITE_CANTOPEN);
  }
  auto connection =
      openAs(readOnlyName(path, false), path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  // Replaces the 5000 ms that openAs has set, so it must come after it.
  sqlite3_busy_timeout(connection->handle(), busyMs);
  return connection;
}

std::unique_ptr<Connection> Connection::openAs(const std::string& name, const std::filesystem::path& path, int flags) {
  // One connection per thread needs no allocation statistics, whose global
  // mutex every allocation would take. Only possible before SQLite starts.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the handle and is copied before the close. A failed open usually
    // still yields a handle that has to be closed; a null one is accepted by sqlite3_close_v2.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw SqliteException("cannot open database " + path.string() + ": " + message, rc, rc);
  }
  // From here on result codes may carry details above the low byte, which is why the error paths
  // mask with 0xff to get the primary code.
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  // A page cache of 1 MiB rather than SQLite's 2 MiB. The cache keeps every
  // page it has read until it is full, so a database smaller than the bound
  // grows the heap with every row written over a shift. Pages beyond it come
  // from the system's file cache; mirroring, upserts and opening an object's
  // map are no slower with it.
  std::string cacheSize = "PRAGMA cache_size = -";
  // The minus sign makes SQLite take the number as KiB rather than as pages: -1024 means 1024 KiB.
  cacheSize += std::to_string(kPageCacheKib);
  sqlite3_exec(db, cacheSize.c_str(), nullptr, nullptr, nullptr);
  return std::unique_ptr<Connection>(new Connection(db));
}

std::unique_ptr<Connection> Connection::openInMemory() { return open(":memory:"); }

Connection::~Connection() {
  // Members are destroyed only after this body, so the cached statements are finalized here first.
  // A Statement still held by a caller keeps SQLite from freeing the connection until it is
  // finalized.
  _cache.clear();
  sqlite3_close_v2(_db);
}

void Connection::executeScript(std::string_view sql) {
  std::string text(sql);
  char* error = nullptr;
  // Execution stops at the first statement that fails. Those before it keep their effect unless
  // the script opened a transaction, which then may still be open.
  const int rc = sqlite3_exec(_db, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    // SQLite allocated this text, so it is released with sqlite3_free, after the copy into
    // message; freeing null does nothing.
    sqlite3_free(error);
    throw SqliteException(message + " (" + text + ")", rc & 0xff, sqlite3_extended_errcode(_db));
  }
}

Statement& Connection::prepare(const std::string& sql) {
  auto it = _cache.find(sql);
  if (it == _cache.end()) {
    // Keep the cache bounded: statements built from changing column sets
    // would otherwise pile up.
    if (_cache.size() >= 512) _cache.clear();
    it = _cache.emplace(sql, std::make_unique<Statement>(_db, sql)).first;
  }
  // The tables were noted when the statement was compiled, so one taken from the cache is recorded
  // just like a new one.
  if (_readRecorder) _readRecorder->insert(it->second->readTables().begin(), it->second->readTables().end());
  it->second->reset();
  return *it->second;
}

std::int64_t Connection::changes() const { return sqlite3_changes64(_db); }

std::int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(_db); }

// Autocommit is off from BEGIN to COMMIT or ROLLBACK. Asking SQLite also gives the right answer
// after an error that made it roll back by itself.
bool Connection::inTransaction() const { return sqlite3_get_autocommit(_db) == 0; }

}  // namespace local_db
