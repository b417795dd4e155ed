/*
 * Builds SQL fragments and text keys, reads counts, and reports rows that cannot be decoded. The
 * log helper is called by readReadableRows after a failed decoding, while the count readers turn
 * NULL into 0 so that callers always get a number.
 */
#include "local_db/dao/dao_support.h"

#include <mutex>
#include <set>

#include <sqlite3.h>

#include <QUuid>

#include "foundation/logger.h"

namespace local_db {

void logUnreadableRow(Session& session, const TableSpec& table, const ResultRow& row) {
  constexpr std::size_t kShown = 64;
  std::string key;
  for (int index : table.primaryKey) {
    const ColumnSpec& column = table.columns[static_cast<std::size_t>(index)];
    // A key column missing from the result is shown as "?", so a partial SELECT still gives a log
    // line.
    const SqlValue* value = row.find(column.sqlName);
    std::string shown = value ? describe(*value) : "?";
    if (shown.size() > kShown) shown = shown.substr(0, kShown) + "...";
    key += (key.empty() ? "" : ", ") + std::string(column.sqlName) + " " + shown;
  }
  std::string columns;
  for (const ColumnSpec& column : table.columns) {
    const SqlValue* value = row.find(column.sqlName);
    // Only columns that are missing or hold the wrong kind of value get past this check and are
    // named.
    if (value && readsAsColumn(column, *value)) continue;
    columns += (columns.empty() ? "" : ", ") + std::string(column.sqlName);
  }
  // Named once a start: the outbox passes read such a row again each time.
  // Kept by the file it is in, so that a row of another database (one
  // offered for import, a copy) is named too.
  const char* file = sqlite3_db_filename(session.connection().handle(), "main");
  // Shared by all sessions in the process, so the mutex guards the set against calls from several
  // threads.
  static std::mutex guard;
  static std::set<std::string> named;
  {
    const std::lock_guard<std::mutex> lock(guard);
    // insert gives false for a row already named. SQLite may give a null file name, which must not
    // reach std::string, hence the empty fallback.
    if (!named.insert(std::string(file ? file : "") + ": " + std::string(table.sqlName) + " (" + key + ")").second) {
      return;
    }
  }
  foundation::logger().w("local_db: a row of " + std::string(table.sqlName) + " (" + key +
                         ") cannot be read and is left out: its column(s) " + columns +
                         " hold values not of their kind");
}

std::string newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::string machineObjectKey(std::int64_t machineId, std::int64_t objectKey) {
  return std::to_string(machineId) + ":" + std::to_string(objectKey);
}

// A count of 0 gives "()".
std::string placeholders(std::size_t count) {
  std::string text = "(";
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ", ?";
  return text + ")";
}

// SQL cannot bind identifiers, so both names go into the text as they are. COUNT of a column skips
// NULLs: three rows with one NULL count as 2.
std::map<std::string, std::int64_t> countPerMachineObject(Session& session, std::string_view table,
                                                          std::string_view counted) {
  std::map<std::string, std::int64_t> counts;
  const std::string sql = "SELECT machine_id, object_key, COUNT(" + std::string(counted) + ") AS counted FROM " +
                          std::string(table) + " GROUP BY machine_id, object_key";
  for (ResultRow row : session.select(sql)) {
    const SqlValue& value = row.at("counted");
    counts[machineObjectKey(readInteger(row.at("machine_id")), readInteger(row.at("object_key")))] =
        isNull(value) ? 0 : readInteger(value);
  }
  return counts;
}

std::int64_t readCount(Session& session, const std::string& sql, const std::vector<SqlValue>& args) {
  ResultSet result = session.select(sql, args);
  if (result.empty() || isNull(result[0].at(std::size_t{0}))) return 0;
  return readInteger(result[0].at(std::size_t{0}));
}

}  // namespace local_db
