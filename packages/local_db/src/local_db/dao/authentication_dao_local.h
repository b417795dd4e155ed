#pragma once

#include "foundation/clock.h"
#include "foundation/data_protection.h"
#include "local_db/app_database.h"

namespace local_db {

class AuthenticationDaoLocal {
 public:
  AuthenticationDaoLocal(AppDatabase& database, const foundation::Clock& clock,
                         foundation::DataProtection& dataProtection)
      : _database(database), _clock(clock), _dataProtection(dataProtection) {}

 private:
  AppDatabase& _database;
  const foundation::Clock& _clock;
  foundation::DataProtection& _dataProtection;
};

}  // namespace local_db
