#pragma once

#include "foundation/clock.h"
#include "local_db/app_database.h"

namespace local_db {

class ForwardingDao {
 public:
  ForwardingDao(AppDatabase& database, const foundation::Clock& clock) : _database(database), _clock(clock) {}

 private:
  AppDatabase& _database;
  const foundation::Clock& _clock;
};

}  // namespace local_db
