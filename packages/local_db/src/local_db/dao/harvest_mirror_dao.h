#pragma once

#include "local_db/app_database.h"

namespace local_db {

class HarvestMirrorDao {
 public:
  explicit HarvestMirrorDao(AppDatabase& database) : _database(database) {}

 private:
  AppDatabase& _database;
};

}  // namespace local_db
