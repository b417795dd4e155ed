#pragma once

#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"
#include "local_db/tables/control_measurement.h"
#include "local_db/tables/log_match_criteria.h"

namespace local_db {

// The log match criteria of the organizations and their upload outbox.
class LogMatchCriteriaDao {
 public:
  explicit LogMatchCriteriaDao(AppDatabase& database) : _database(database) {}

  // Every row, of every organization.
  QCoro::Task<std::vector<LogMatchCriteriaData>> getLogMatchCriteria();
  QCoro::Task<std::vector<LogMatchCriteriaData>> loadUnsynced();
  // No statement for an empty list.
  QCoro::Task<> markSynced(std::vector<std::string> ids, shared_kernel::DateTime time);
  // One transaction; fails (and keeps every row) while a control
  // measurement names a criteria row.
  QCoro::Task<> clearLocalCache();

 private:
  AppDatabase& _database;
};

// The control measurements and their upload outbox.
class ControlMeasurementDao {
 public:
  explicit ControlMeasurementDao(AppDatabase& database) : _database(database) {}

  // Oldest measurement first.
  QCoro::Task<std::vector<ControlMeasurementData>> loadUnsynced();
  QCoro::Task<> markSynced(std::vector<std::string> ids, shared_kernel::DateTime time);
  QCoro::Task<> clearLocalCache();

 private:
  AppDatabase& _database;
};

// The deviation policies: only cleared.
class ControlMeasurementDeviationPolicyDao {
 public:
  explicit ControlMeasurementDeviationPolicyDao(AppDatabase& database) : _database(database) {}

  QCoro::Task<> clearLocalCache();

 private:
  AppDatabase& _database;
};

namespace detail {
// Sets synced_at on the rows whose id is in `ids`, in one transaction;
// nothing for an empty list.
QCoro::Task<> markRowsSynced(AppDatabase& database, const TableSpec& table, std::vector<std::string> ids,
                             shared_kernel::DateTime time);
// Deletes every row of the table in one transaction.
QCoro::Task<> clearTable(AppDatabase& database, const TableSpec& table);
}  // namespace detail

}  // namespace local_db
