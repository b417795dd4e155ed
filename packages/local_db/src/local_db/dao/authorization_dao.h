#pragma once

#include "local_db/app_database.h"

namespace local_db {

class AuthorizationDao {
 public:
  explicit AuthorizationDao(AppDatabase& database) : _database(database) {}

 private:
  AppDatabase& _database;
};

}  // namespace local_db
