/*
 * Empties the cached role and permission tables in one transaction, the two link tables before the
 * roles and permissions they join, so that no link row is left pointing at a deleted parent
 * between the steps.
 */
#include "local_db/dao/authorization_dao.h"
#include "local_db/tables/permission.h"
#include "local_db/tables/role.h"
#include "local_db/tables/role_permission_grant.h"
#include "local_db/tables/system_user_role.h"

namespace local_db {

void AuthorizationDao::clearLocalCacheInTransaction(Session& s) {
  s.deleteWhere(SystemUserRole::tableSpec());
  s.deleteWhere(RolePermissionGrant::tableSpec());
  s.deleteWhere(Role::tableSpec());
  s.deleteWhere(Permission::tableSpec());
}

QCoro::Task<> AuthorizationDao::clearLocalCache() {
  auto task = _database.transaction([](Session& s) { clearLocalCacheInTransaction(s); });
  co_await std::move(task);
}

}  // namespace local_db
