/*
 * Holds a reference to the database, which must outlive this object; no queries are declared.
 */
#pragma once

#include "local_db/app_database.h"

namespace local_db {

class ControlMeasurementDeviationPolicyDao {
 public:
  explicit ControlMeasurementDeviationPolicyDao(AppDatabase& database) : _database(database) {}

 private:
  AppDatabase& _database;
};

}  // namespace local_db
