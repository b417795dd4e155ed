#pragma once

// Small helpers shared by the DAOs.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "local_db/session.h"
#include "local_db/sql_value.h"
#include "local_db/table_support.h"

namespace local_db {

// A new random version-4 UUID in its 36-character text form.
std::string newUuid();

// "17:4": the text key of a machine object.
std::string machineObjectKey(std::int64_t machineId, std::int64_t objectKey);

// "(?, ?, ?)" for `count` values.
std::string placeholders(std::size_t count);

// Reads every row of a query into row records of `Table`.
template <typename Table>
std::vector<typename Table::Row> readRows(Session& session, const std::string& sql, const std::vector<SqlValue>& args = {}) {
  std::vector<typename Table::Row> rows;
  ResultSet result = session.select(sql, args);
  rows.reserve(result.size());
  for (ResultRow row : result) rows.push_back(Table::map(row));
  return rows;
}

// Logs a row of `table` that the row decoding refused: the table, the row's
// key and the columns it cannot read, never the values; each row of a
// database file once while the program runs.
void logUnreadableRow(Session& session, const TableSpec& table, const ResultRow& row);

// readRows for the reads of what is to be sent: a row the program cannot
// read (a value not of its column's kind, brought by an import or written
// by hand) is logged (logUnreadableRow) and left out, so that it never
// holds up the rows after it.
template <typename Table>
std::vector<typename Table::Row> readReadableRows(Session& session, const std::string& sql,
                                                  const std::vector<SqlValue>& args = {}) {
  std::vector<typename Table::Row> rows;
  ResultSet result = session.select(sql, args);
  rows.reserve(result.size());
  for (ResultRow row : result) {
    try {
      rows.push_back(Table::map(row));
    } catch (const ValueConversionException&) {
      logUnreadableRow(session, Table::tableSpec(), row);
    } catch (const RowReadException&) {
      logUnreadableRow(session, Table::tableSpec(), row);
    }
  }
  return rows;
}

// The first row of a query, if any.
template <typename Table>
std::optional<typename Table::Row> readRow(Session& session, const std::string& sql, const std::vector<SqlValue>& args = {}) {
  ResultSet result = session.select(sql, args);
  if (result.empty()) return std::nullopt;
  return Table::map(result[0]);
}

// Rows sorted by the instant `when(row)` gives, earliest first (rows at the
// same instant keep their order). Stored date-time texts do not sort as text:
// local times carry their UTC offset, which changes with daylight saving.
template <typename Row, typename When>
std::vector<Row> sortedByInstant(std::vector<Row> rows, When when) {
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) { return when(a).isBefore(when(b)); });
  return rows;
}

// The row with the latest instant `when(row)` (of rows at the same instant,
// the last one read).
template <typename Row, typename When>
std::optional<Row> latestByInstant(std::vector<Row> rows, When when) {
  if (rows.empty()) return std::nullopt;
  auto latest = rows.begin();
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (!when(*it).isBefore(when(*latest))) latest = it;
  }
  return std::move(*latest);
}

// COUNT(`counted`) of `table` per machine object, keyed "machineId:objectKey"
// (a NULL count taken as 0; objects without rows have no entry).
std::map<std::string, std::int64_t> countPerMachineObject(Session& session, std::string_view table,
                                                          std::string_view counted);

// The integer in the first column of the first row (0 when there is none or it is NULL).
std::int64_t readCount(Session& session, const std::string& sql, const std::vector<SqlValue>& args = {});

}  // namespace local_db
