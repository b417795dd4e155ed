/*
 * Keeps the signed-in session and the known users in the local database. The session text is
 * sealed with the data protection service before it is written and opened again after it is read,
 * both under kSessionPurpose, so callers deal in plain text while the table holds the sealed form.
 * A stored session that no longer opens is reported as no session by loadSession, and
 * holdsUnusableSession tells that case from an empty table.
 */
#include "local_db/dao/authentication_dao_local.h"

#include "foundation/logger.h"
#include "local_db/dao/dao_support.h"
#include "local_db/tables/organization_context.h"

namespace local_db {

// Gives the row with its session in plain text, or none when it cannot be opened. The failure is
// logged and the stored row is left in place, which is what lets holdsUnusableSession find it
// later.
std::optional<AuthSessionData> AuthenticationDaoLocal::opened(AuthSessionData row) {
  try {
    row.session = _dataProtection.unprotectText(row.session, kSessionPurpose);
    return row;
  } catch (const foundation::DataProtectionException& e) {
    foundation::logger().w(std::string("AuthenticationDaoLocal: the stored session cannot be opened, so there is none: ") +
                           e.what());
    return std::nullopt;
  }
}

QCoro::Task<AuthSessionData> AuthenticationDaoLocal::saveSession(std::string sessionJson, std::string systemUserId) {
  const shared_kernel::DateTime now = _clock.nowLocal();
  const std::string sealed = _dataProtection.protectText(sessionJson, kSessionPurpose);
  WriteRow row = forInsert(AuthSessionCompanion::insert(
      {.createdAt = now, .updatedAt = now, .systemUserId = std::move(systemUserId), .session = sealed}));
  auto task = _database.run([row = std::move(row)](Session& s) {
    // What an existing row keeps or takes on a second save: saved at 09:00 and again at 10:00,
    // created_at stays 09:00 and updated_at becomes 10:00. The new row sets no password, so
    // COALESCE keeps the stored one instead of clearing it.
    const std::vector<std::pair<std::string_view, std::string>> onConflict = {
        {"created_at", "\"auth_session\".\"created_at\""},
        {"updated_at", "excluded.\"updated_at\""},
        {"system_user_id", "excluded.\"system_user_id\""},
        {"session", "excluded.\"session\""},
        {"password", "COALESCE(excluded.\"password\", \"auth_session\".\"password\")"},
    };
    return AuthSession::map(s.upsertReturning(row, onConflict)[0]);
  });
  AuthSessionData stored = co_await std::move(task);
  // The returned row came back sealed from the table; the caller gets the plain text it passed in.
  stored.session = std::move(sessionJson);
  co_return stored;
}

QCoro::Task<std::optional<AuthSessionData>> AuthenticationDaoLocal::loadSession() {
  auto task = _database.run(
      [](Session& s) { return readRow<AuthSession>(s, "SELECT * FROM auth_session WHERE id = 1 LIMIT 1"); });
  auto row = co_await std::move(task);
  if (!row) co_return std::nullopt;
  co_return opened(std::move(*row));
}

QCoro::Task<bool> AuthenticationDaoLocal::holdsUnusableSession() {
  auto task = _database.run(
      [](Session& s) { return readRow<AuthSession>(s, "SELECT * FROM auth_session WHERE id = 1 LIMIT 1"); });
  auto row = co_await std::move(task);
  // No row means nobody is signed in, which is not an unusable session. Only a data protection
  // failure gives true; other errors reach the caller.
  if (!row) co_return false;
  try {
    _dataProtection.unprotectText(row->session, kSessionPurpose);
  } catch (const foundation::DataProtectionException&) {
    co_return true;
  }
  co_return false;
}

QCoro::Task<> AuthenticationDaoLocal::upsertUser(SystemUserCompanion user) {
  WriteRow row = forInsert(user);
  auto task = _database.run([row = std::move(row)](Session& s) { s.upsert(row); });
  co_await std::move(task);
}

QCoro::Task<> AuthenticationDaoLocal::ensureUserExists(SystemUserCompanion user) {
  WriteRow row = forInsert(user);
  // Unlike upsertUser, this leaves a user already stored untouched, so sparse details cannot
  // overwrite fuller ones.
  auto task = _database.run([row = std::move(row)](Session& s) { s.insert(row, InsertMode::insertOrIgnore); });
  co_await std::move(task);
}

QCoro::Task<std::vector<SystemUserData>> AuthenticationDaoLocal::loadUsersByIds(std::set<std::string> ids) {
  // No ids, no query. Otherwise one placeholder is made per id, and ids without a stored user are
  // simply absent from the result.
  if (ids.empty()) co_return std::vector<SystemUserData>{};
  std::vector<SqlValue> args(ids.begin(), ids.end());
  auto task = _database.run([args = std::move(args)](Session& s) {
    return readRows<SystemUserTable>(s, "SELECT * FROM system_user WHERE id IN " + placeholders(args.size()), args);
  });
  co_return co_await std::move(task);
}

QCoro::Task<> AuthenticationDaoLocal::clearLocalCache() {
  // One transaction, so a failure cannot leave a session behind without its user; the session goes
  // before the users it refers to.
  auto task = _database.transaction([](Session& s) {
    s.deleteWhere(AuthSession::tableSpec());
    s.deleteWhere(OrganizationContext::tableSpec());
    s.deleteWhere(SystemUserTable::tableSpec());
  });
  co_await std::move(task);
}

}  // namespace local_db
