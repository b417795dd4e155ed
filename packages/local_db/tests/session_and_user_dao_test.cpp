// Harvest-object sessions, the login session, users and the authorization cache.
#include <nlohmann/json.hpp>

#include "dao_fixture.h"
#include "local_db/dao/authentication_dao_local.h"
#include "local_db/dao/authorization_dao.h"
#include "local_db/dao/harvest_object_session_dao.h"
#include "mirror_seed.h"

using namespace local_db;
using local_db_testing::DaoTest;
using shared_kernel::DateTime;
using shared_kernel::HarvestObjectId;
using shared_kernel::HarvestSubObjectId;

namespace {

// The type defaults to "harvester", so a test passes one only where it checks which write won. The
// creation time is fixed and does not follow the test clock.
SystemUserCompanion user(std::string id, std::string email, std::string type = "harvester") {
  return SystemUserCompanion::insert({.id = std::move(id), .createdAt = DateTime::utc(2024, 1, 1),
                                      .email = std::move(email), .type = std::move(type), .metadata = std::nullopt});
}

}  // namespace

// The watch starts before the first selection, so the later waits prove that a running query emits
// again after a write, not just that a fresh read is right.
TEST_F(DaoTest, HarvestObjectSessionsOpenEndAndWatch) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  HarvestObjectSessionDao dao(database(), clock);
  // The seeded mirror already holds a session row. Without this clearing the counts below would be
  // one too high and the first emission would not be empty.
  await(dao.clearLocalCache());
  auto active = dao.watchActiveSession();
  waitForEmission(*active, 0);
  // Two optionals are nested here: the outer one says whether an emission has arrived, the inner
  // one whether a session is open. "Nothing selected" is therefore an emission holding an empty
  // value.
  ASSERT_TRUE(active->value().has_value());
  EXPECT_FALSE(active->value()->has_value()) << "no open selection";

  const auto first = await(dao.setActiveHarvestObject(HarvestObjectId{1}, std::nullopt, std::nullopt));
  EXPECT_EQ(first.harvestSubObjectId, std::nullopt);
  EXPECT_EQ(first.sessionStartAt, clock.nowLocal());
  EXPECT_TRUE(isNull(cell("SELECT harvest_sub_object_id FROM harvest_object_session")));

  clock.advance(std::chrono::seconds(30));
  const auto second = await(dao.setActiveHarvestObject(HarvestObjectId{1}, HarvestSubObjectId{10}, "u1"));
  EXPECT_EQ(count("harvest_object_session"), 2);
  // Two rows exist but one is open, so a new selection ends the earlier session and keeps it as
  // history instead of overwriting it.
  EXPECT_EQ(cell("SELECT COUNT(*) FROM harvest_object_session WHERE session_end_at IS NULL"),
            SqlValue(std::int64_t{1}));
  // The emission arrives through the event loop, which qWaitFor keeps running. It returns as soon
  // as the condition holds; 30 seconds is only the limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return *active->value() == std::optional(second); }, 30000));

  await(dao.endActiveSession());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !active->value()->has_value(); }, 30000));
  await(dao.endActiveSession());  // no open row: nothing changes
  EXPECT_EQ(count("harvest_object_session"), 2);
}

TEST_F(DaoTest, TheLatestOpenSessionIsTheActiveOne) {
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  HarvestObjectSessionDao dao(database(), clock);
  await(dao.clearLocalCache());
  // Two selections started together can both leave a row open.
  run([&](Session& s) {
    // The rows are inserted directly, because setActiveHarvestObject would close the first one.
    // The row starting 60 seconds later goes in first, so a query that took the last inserted row
    // would pick the wrong one.
    for (auto [id, offset] : {std::pair{"later", 60}, std::pair{"earlier", 0}}) {
      s.insert(forInsert(HarvestObjectSessionCompanion::insert(
          {.id = id, .harvestObjectId = 1, .sessionStartAt = clock.nowLocal().addSeconds(offset)})));
    }
  });
  auto active = dao.watchActiveSession();
  waitForEmission(*active, 0);
  ASSERT_TRUE(active->value()->has_value());
  EXPECT_EQ((*active->value())->sessionStartAt, clock.nowLocal().addSeconds(60));
}

// When the clocks go back, an hour of local time repeats and text order no longer matches real
// order. For instance 02:45 at +02:00 is 00:45 UTC and 02:15 at +01:00 is 01:15 UTC: the later
// instant has the smaller local text.
TEST_F(DaoTest, TheLatestOpenSessionIsFoundByInstantAcrossTheEndOfSummerTime) {
  // The zone has to be set before the toLocal calls below, since they take their offset from it.
  local_db_testing::ScopedTimeZone zone("Europe/Stockholm");
  if (!zone.available()) GTEST_SKIP() << "no time-zone data";
  transaction([](Session& s) { local_db_testing::seedMirror(s); });
  HarvestObjectSessionDao dao(database(), clock);
  await(dao.clearLocalCache());
  run([&](Session& s) {
    for (auto [id, start] : {std::pair{"before", local_db_testing::beforeTheClocksGoBack()},
                             std::pair{"after", local_db_testing::afterTheClocksGoBack()}}) {
      s.insert(forInsert(HarvestObjectSessionCompanion::insert(
          {.id = id, .harvestObjectId = 1, .sessionStartAt = start.toLocal()})));
    }
  });
  auto active = dao.watchActiveSession();
  waitForEmission(*active, 0);
  ASSERT_TRUE(active->value()->has_value());
  EXPECT_EQ((*active->value())->sessionStartAt, local_db_testing::afterTheClocksGoBack().toLocal());
}

TEST_F(DaoTest, SessionsAreSavedSealedAndTheFirstCreationStays) {
  AuthenticationDaoLocal dao(database(), clock, protection);
  await(dao.upsertUser(user("u1", "u1@example.com")));
  const std::string first = R"({"access_token":"first","refresh_token":"r1"})";
  const std::string second = R"({"access_token":"second","refresh_token":"r2"})";

  const DateTime created = clock.nowLocal();
  await(dao.saveSession(first, "u1"));
  // This write goes past the DAO to fill a column that saveSession is not given. If the second
  // save deleted and reinserted the row, both 'kept' and the first creation time would be lost.
  run([](Session& s) { s.execute("UPDATE auth_session SET password = 'kept'", {}); });
  // Five minutes pass so that the two timestamps differ: createdAt must stay at the first save
  // while updatedAt moves to the second.
  clock.advance(std::chrono::minutes(5));
  const AuthSessionData saved = await(dao.saveSession(second, "u1"));
  EXPECT_EQ(saved.session, second);

  EXPECT_EQ(count("auth_session"), 1);
  auto loaded = await(dao.loadSession());
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->createdAt, created);
  EXPECT_EQ(loaded->updatedAt, clock.nowLocal());
  EXPECT_EQ(loaded->session, second);
  EXPECT_EQ(loaded->password, "kept");

  // In the file the session is neither JSON nor readable.
  const std::string stored = readText(cell("SELECT session FROM auth_session"));
  EXPECT_EQ(stored.find("access_token"), std::string::npos);
  EXPECT_FALSE(nlohmann::json::accept(stored));

  // Another user's (or machine's) key cannot open it: no session.
  foundation::KeyFileDataProtection otherUser(dir.file("other/data-protection.key"));
  // Both DAOs read the same row and differ only in their key. The failed opening comes back as an
  // empty optional, not an exception, so callers handle it like a missing session.
  AuthenticationDaoLocal elsewhere(database(), clock, otherUser);
  EXPECT_EQ(await(elsewhere.loadSession()), std::nullopt);
}

TEST_F(DaoTest, SessionsNeedTheirUserAndGoWithIt) {
  AuthenticationDaoLocal dao(database(), clock, protection);
  EXPECT_EQ(await(dao.loadSession()), std::nullopt);
  // The session row references its user, so saving for an id that is not stored fails in SQLite.
  // Callers must store the user first.
  EXPECT_THROW(await(dao.saveSession("{}", "nobody")), SqliteException);
  await(dao.upsertUser(user("u1", "u1@example.com")));
  await(dao.saveSession("{}", "u1"));
  await(dao.clearLocalCache());
  EXPECT_EQ(await(dao.loadSession()), std::nullopt);
  EXPECT_EQ(count("system_user"), 0);
}

TEST_F(DaoTest, UsersAreUpsertedOrKeptAndReadById) {
  AuthenticationDaoLocal dao(database(), clock, protection);
  await(dao.upsertUser(user("u1", "u1@example.com", "harvester")));
  await(dao.upsertUser(user("u1", "u1@example.com", "forwarder")));
  // An existing id is left untouched by ensureUserExists, so neither the new e-mail nor "other"
  // may show up below. The second upsertUser call did replace the type with "forwarder".
  await(dao.ensureUserExists(user("u1", "changed@example.com", "other")));
  await(dao.ensureUserExists(user("u2", "u1@example.com")));  // same e-mail: skipped
  await(dao.ensureUserExists(user("u3", "u3@example.com")));
  // An upsert resolves a conflict on the id only. Here "u4" is new but its e-mail belongs to "u3",
  // so the error reaches the caller, whereas ensureUserExists skipped the same kind of clash.
  EXPECT_THROW(await(dao.upsertUser(user("u4", "u3@example.com"))), SqliteException);

  EXPECT_TRUE(await(dao.loadUsersByIds({})).empty());
  auto users = await(dao.loadUsersByIds({"u1", "u3", "missing"}));
  // Unknown ids are left out without an error. The order of the result is not promised, which is
  // why the loop looks for "u1" by id.
  ASSERT_EQ(users.size(), 2u);
  for (const SystemUserData& u : users) {
    if (u.id == "u1") {
      EXPECT_EQ(u.type, "forwarder");
      EXPECT_EQ(u.email, "u1@example.com");
    }
  }
}

TEST_F(DaoTest, AuthorizationCacheClearsEmptyOrFull) {
  AuthorizationDao dao(database());
  EXPECT_NO_THROW(await(dao.clearLocalCache()));
  run([](Session& s) {
    s.execute("INSERT INTO role VALUES (1, 'admin', 'organization', 'Admin')", {});
    s.execute("INSERT INTO permission VALUES (1, 'read')", {});
    s.execute("INSERT INTO role_permission_grant VALUES (1, 1)", {});
    s.execute("INSERT INTO system_user_role VALUES ('u1', 1)", {});
  });
  await(dao.clearLocalCache());
  // Each table received one row above, so a table left out of the clearing would show up here with
  // a count of 1.
  for (const char* table : {"role", "permission", "role_permission_grant", "system_user_role"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}
