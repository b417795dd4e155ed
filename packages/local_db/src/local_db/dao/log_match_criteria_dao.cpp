/*
 * Implements the upload outboxes of the log match criteria and the control measurements, and the
 * clearing of those tables and of the deviation policies. The DAO classes are thin: two shared
 * helpers do the writing, one stamping synced_at on a list of ids, the other emptying a table. An
 * upload calls loadUnsynced, sends the rows and passes their ids to markSynced; rows not named
 * there stay pending.
 */
#include "local_db/dao/log_match_criteria_dao.h"

#include <algorithm>
#include <cstddef>

#include "local_db/dao/dao_support.h"
#include "local_db/managers.h"
#include "local_db/tables/control_measurement_deviation_policy.h"

namespace local_db {

namespace {
constexpr std::size_t kIdsPerStatement = 500;
}  // namespace

QCoro::Task<> detail::markRowsSynced(AppDatabase& database, const TableSpec& table, std::vector<std::string> ids,
                                     shared_kernel::DateTime time) {
  // Without this an empty list would still open a transaction.
  if (ids.empty()) co_return;
  ColumnMap synced{{"synced_at", toSqlValue(time)}};
  // The row keeps a pointer to the table spec, so the spec must live until the transaction has
  // run.
  WriteRow row{&table, std::move(synced)};
  // One transaction for them all, in statements of at most kIdsPerStatement
  // ids (SQLite's bound on a statement's parameters).
  auto task = database.transaction([row = std::move(row), ids = std::move(ids)](Session& s) {
    // For example, 1200 ids run as statements of 500, 500 and 200; the min keeps the last slice
    // inside the list.
    for (std::size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
      const std::size_t last = std::min(ids.size(), first + kIdsPerStatement);
      std::vector<SqlValue> args(ids.begin() + static_cast<std::ptrdiff_t>(first),
                                 ids.begin() + static_cast<std::ptrdiff_t>(last));
      s.update(row, "id IN " + placeholders(args.size()), args);
    }
  });
  co_await std::move(task);
}

QCoro::Task<> detail::clearTable(AppDatabase& database, const TableSpec& table) {
  // The spec is captured by reference and must outlive the awaited task.
  auto task = database.transaction([&table](Session& s) { s.deleteWhere(table); });
  co_await std::move(task);
}

QCoro::Task<std::vector<LogMatchCriteriaData>> LogMatchCriteriaDao::getLogMatchCriteria() {
  auto task = _database.managers().logMatchCriteria().get();
  co_return co_await std::move(task);
}

QCoro::Task<std::vector<LogMatchCriteriaData>> LogMatchCriteriaDao::loadUnsynced() {
  auto task = _database.run(
      [](Session& s) { return readReadableRows<LogMatchCriteria>(s, "SELECT * FROM log_match_criteria WHERE synced_at IS NULL"); });
  co_return co_await std::move(task);
}

QCoro::Task<> LogMatchCriteriaDao::markSynced(std::vector<std::string> ids, shared_kernel::DateTime time) {
  co_await detail::markRowsSynced(_database, LogMatchCriteria::tableSpec(), std::move(ids), time);
}

QCoro::Task<> LogMatchCriteriaDao::clearLocalCache() {
  co_await detail::clearTable(_database, LogMatchCriteria::tableSpec());
}

QCoro::Task<std::vector<ControlMeasurementData>> ControlMeasurementDao::loadUnsynced() {
  auto task = _database.run([](Session& s) {
    return readReadableRows<ControlMeasurement>(
        s, "SELECT * FROM control_measurement WHERE synced_at IS NULL ORDER BY measurement_date ASC");
  });
  co_return co_await std::move(task);
}

QCoro::Task<> ControlMeasurementDao::markSynced(std::vector<std::string> ids, shared_kernel::DateTime time) {
  co_await detail::markRowsSynced(_database, ControlMeasurement::tableSpec(), std::move(ids), time);
}

// Run this before clearing the criteria: that delete fails while a measurement still names a
// criteria row.
QCoro::Task<> ControlMeasurementDao::clearLocalCache() {
  co_await detail::clearTable(_database, ControlMeasurement::tableSpec());
}

QCoro::Task<> ControlMeasurementDeviationPolicyDao::clearLocalCache() {
  co_await detail::clearTable(_database, ControlMeasurementDeviationPolicy::tableSpec());
}

}  // namespace local_db
