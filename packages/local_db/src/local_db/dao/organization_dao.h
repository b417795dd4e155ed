#pragma once

#include "local_db/app_database.h"

namespace local_db {

class OrganizationDao {
 public:
  explicit OrganizationDao(AppDatabase& database) : _database(database) {}

 private:
  AppDatabase& _database;
};

}  // namespace local_db
