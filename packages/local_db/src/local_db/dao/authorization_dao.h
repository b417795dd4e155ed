#pragma once

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"

namespace local_db {

// The local cache of roles and permissions: created by the schema, emptied
// at sign-out, never filled by this system.
class AuthorizationDao {
 public:
  explicit AuthorizationDao(AppDatabase& database) : _database(database) {}

  QCoro::Task<> clearLocalCache();
  // The deletes (system_user_role, role_permission_grant, role, permission)
  // inside the caller's transaction.
  static void clearLocalCacheInTransaction(Session& session);

 private:
  AppDatabase& _database;
};

}  // namespace local_db
