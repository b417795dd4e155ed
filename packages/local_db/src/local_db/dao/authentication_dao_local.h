#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/data_protection.h"
#include "local_db/app_database.h"
#include "local_db/tables/auth_session.h"
#include "local_db/tables/system_user.h"

namespace local_db {

// The stored login session, the users known on this machine and the
// selected-organization table. The session text never sits in the file in
// clear: it is sealed for the current user through the data-protection
// service, so a copied database carries no usable session.
class AuthenticationDaoLocal {
 public:
  // The purpose the session is sealed for.
  static constexpr std::string_view kSessionPurpose = "auth_session";

  AuthenticationDaoLocal(AppDatabase& database, const foundation::Clock& clock,
                         foundation::DataProtection& dataProtection)
      : _database(database), _clock(clock), _dataProtection(dataProtection) {}

  // Stores the session as row 1 (created_at kept from the first save, a
  // stored password kept) and gives the row as stored, its session opened.
  QCoro::Task<AuthSessionData> saveSession(std::string sessionJson, std::string systemUserId);
  // Row 1 with its session opened, or none. A session that cannot be opened
  // (another user's or machine's key, damaged) reads as none.
  QCoro::Task<std::optional<AuthSessionData>> loadSession();
  // Whether row 1 holds a session that cannot be opened here: one sealed on
  // another machine or for another user (a database brought from another
  // installation), or a damaged one.
  QCoro::Task<bool> holdsUnusableSession();
  // Insert; on a conflict of the id, update every column the companion holds.
  QCoro::Task<> upsertUser(SystemUserCompanion user);
  // Insert or ignore: a row with that id (or e-mail) stays untouched.
  QCoro::Task<> ensureUserExists(SystemUserCompanion user);
  QCoro::Task<std::vector<SystemUserData>> loadUsersByIds(std::set<std::string> ids);
  // One transaction: auth_session, organization_context, system_user.
  QCoro::Task<> clearLocalCache();

 private:
  std::optional<AuthSessionData> opened(AuthSessionData row);

  AppDatabase& _database;
  const foundation::Clock& _clock;
  foundation::DataProtection& _dataProtection;
};

}  // namespace local_db
