// The settings store: ids, definitions, values and proposals.
#include "dao_fixture.h"
#include "local_db/dao/authentication_dao_local.h"
#include "local_db/dao/user_settings_dao.h"

using namespace local_db;
using local_db_testing::DaoTest;
using shared_kernel::ApplicationSettingMetadataId;
using shared_kernel::DateTime;

namespace {

// Only the path and the name vary, since these are what the tests look definitions up by or make
// collide. The rest is one fixed integer setting with default 1 and range 0 to 9.
SettingMetadataValues definition(std::string path, std::string name) {
  return {.path = std::move(path), .type = "int", .name = std::move(name), .description = "", .defaultValue = "1",
          .minValue = "0", .maxValue = "9", .enumOptions = ""};
}

// The status is left unset here; the proposals test reads it back as "pending" after storing. Id
// and creation time are the only differences between proposals, which lets the test check their
// order.
ApplicationSettingProposalCompanion proposal(std::string id, DateTime created) {
  ApplicationSettingProposalCompanion p;
  p.id = std::move(id);
  p.createdAt = created;
  p.targetSystemUserId = "u1";
  p.settingPath = "printer/font";
  p.proposedValue = "3";
  p.proposedBySystemUserId = "support";
  return p;
}

}  // namespace

class UserSettingsDaoTest : public DaoTest {
 protected:
  // Setting values can only be stored for a known user, so both users must exist before a test
  // writes any. The DAO used for this is gone after SetUp, but its rows stay in the database.
  void SetUp() override {
    AuthenticationDaoLocal users(database(), clock, protection);
    for (const char* id : {"u1", "u2"}) {
      await(users.upsertUser(SystemUserCompanion::insert(
          {.id = id, .createdAt = DateTime::utc(2024, 1, 1), .email = std::string(id) + "@example.com", .type = "t"})));
    }
  }

  // This member is built after the base class but before SetUp() runs, so database() must already
  // work once the base is constructed. The DAO is given the fixture's clock, which is how
  // advancing that clock in a test changes the times it records.
  UserSettingsDao dao{database(), clock};
};

TEST_F(UserSettingsDaoTest, TheApplicationAndItsReleaseAreMadeOnce) {
  const auto application = await(dao.ensureApplicationExists());
  EXPECT_EQ(application.id.id, 1);
  EXPECT_EQ(application.name, "brannoc");
  EXPECT_EQ(application.createdAt, clock.nowLocal());
  const auto release = await(dao.ensureReleaseExists(application.id));
  EXPECT_EQ(release.id.id, 1);
  EXPECT_EQ(release.version, 1);
  EXPECT_EQ(release.releaseNotes, "Initial release");
  // With the clock moved, a second call that wrote a new row or refreshed the old one would show a
  // different creation time and fail the equality checks.
  clock.advance(std::chrono::hours(1));
  EXPECT_EQ(await(dao.ensureApplicationExists()), application);
  EXPECT_EQ(await(dao.ensureReleaseExists(application.id)), release);
  EXPECT_EQ(count("application"), 1);
  EXPECT_EQ(count("application_release"), 1);
}

TEST_F(UserSettingsDaoTest, DefinitionIdsFollowTheHighestId) {
  const auto application = await(dao.ensureApplicationExists());
  // The gap is intended. The next id is the highest plus one, 7 + 1 = 8, and neither the first
  // free id (3) nor the row count plus one (4).
  for (std::int64_t id : {1, 2, 7}) {
    await(dao.insertSettingMetadata(application.id, id, definition("p" + std::to_string(id), "n" + std::to_string(id))));
  }
  EXPECT_EQ(await(dao.getNextSettingMetadataId()), 8);

  // An existing path comes back unchanged, whatever was declared.
  const auto existing = await(dao.ensureSettingMetadataExists(application.id, definition("p2", "other name")));
  EXPECT_EQ(existing.id.id, 2);
  EXPECT_EQ(existing.name, "n2");
  const auto created = await(dao.ensureSettingMetadataExists(application.id, definition("printer/font", "Font")));
  // Still 8, because the call for the existing path p2 inserted nothing and so used up no id.
  EXPECT_EQ(created.id.id, 8);
  EXPECT_EQ(created.scope, "machine");

  // The update takes name and limits from the new definition but keeps the stored path, so
  // "ignored" must not appear afterwards.
  auto changed = definition("ignored", "Typsnitt");
  changed.maxValue = "12";
  const auto updated = await(dao.updateSettingMetadata(created.id, changed));
  EXPECT_EQ(updated.path, "printer/font");
  EXPECT_EQ(updated.maxValue, "12");
  EXPECT_EQ(updated.name, "Typsnitt");
  EXPECT_THROW(await(dao.updateSettingMetadata(ApplicationSettingMetadataId{99}, changed)), std::runtime_error);
  // Id 9 and path "x" are both free. The insert fails on the name alone, which the update above
  // gave to definition 8.
  EXPECT_THROW(await(dao.insertSettingMetadata(application.id, 9, definition("x", "Typsnitt"))), SqliteException)
      << "names are unique per application";
}

TEST_F(UserSettingsDaoTest, TheCurrentValueIsTheUsersLatest) {
  const auto application = await(dao.ensureApplicationExists());
  const auto release = await(dao.ensureReleaseExists(application.id));
  const auto font = await(dao.ensureSettingMetadataExists(application.id, definition("printer/font", "Font")));
  const auto bold = await(dao.ensureSettingMetadataExists(application.id, definition("printer/bold", "Bold")));

  // Definitions without a stored value are left out of the result; their default of "1" is not
  // filled in.
  EXPECT_TRUE(await(dao.getCurrentSettingsForApplication(application.id, "u1")).empty());
  await(dao.insertSettingValue(font.id, "u1", "2", release.id));
  // The step gives each write a distinct time, so which value is latest does not depend on how
  // equal times are ordered.
  clock.advance(std::chrono::seconds(1));
  const auto latest = await(dao.insertSettingValue(font.id, "u1", "3", release.id));
  clock.advance(std::chrono::seconds(1));
  // This is the newest value of the setting but belongs to the other user, so u1 must still get
  // "3".
  await(dao.insertSettingValue(font.id, "u2", "9", release.id));
  await(dao.insertSettingValue(bold.id, "u2", "1", release.id));

  EXPECT_EQ(await(dao.getCurrentSettingValue(font.id, "u1")), latest);
  auto current = await(dao.getCurrentSettingsForApplication(application.id, "u1"));
  // Only font is listed: bold has a value for u2 alone.
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current.at(font.id).value, "3");

  // Each insertSettingValue() adds a row instead of replacing the earlier one, so the values 2, 3,
  // 9 and 1 are all waiting to be synced.
  EXPECT_EQ(await(dao.getUnsyncedSettings()).size(), 4u);
  std::vector<shared_kernel::ApplicationSettingId> ids;
  for (const auto& value : await(dao.getUnsyncedSettings())) ids.push_back(value.id);
  await(dao.markAsSynced(ids));
  EXPECT_TRUE(await(dao.getUnsyncedSettings()).empty());
  // Marking values as synced takes them off the unsynced list but deletes nothing; the history
  // keeps its four rows.
  EXPECT_EQ(count("application_setting"), 4);
  EXPECT_THROW(await(dao.insertSettingValue(font.id, "nobody", "1", release.id)), SqliteException);
}

TEST_F(UserSettingsDaoTest, TheCurrentValueIsTheLatestInstantAcrossTheEndOfSummerTime) {
  local_db_testing::ScopedTimeZone zone("Europe/Stockholm");
  if (!zone.available()) GTEST_SKIP() << "no time-zone data";
  const auto application = await(dao.ensureApplicationExists());
  const auto release = await(dao.ensureReleaseExists(application.id));
  const auto font = await(dao.ensureSettingMetadataExists(application.id, definition("printer/font", "Font")));
  // When summer time ends, an hour of local clock time repeats. 02:10 standard time comes twenty
  // minutes after 02:50 summer time, yet reads as earlier. Ordering by the local reading could
  // therefore return the older "7"; the order has to follow the instant.
  clock.setUtc(local_db_testing::beforeTheClocksGoBack());
  await(dao.insertSettingValue(font.id, "u1", "7", release.id));
  clock.setUtc(local_db_testing::afterTheClocksGoBack());
  await(dao.insertSettingValue(font.id, "u1", "9", release.id));
  EXPECT_EQ(await(dao.getCurrentSettingValue(font.id, "u1"))->value, "9");
  // The lookup for a whole application must choose by instant too, so it is checked separately
  // from the single-setting lookup.
  EXPECT_EQ(await(dao.getCurrentSettingsForApplication(application.id, "u1")).at(font.id).value, "9");
}

TEST_F(UserSettingsDaoTest, ProposalsAreReplacedResolvedAndCleared) {
  // The proposals are passed newest first, and p1 comes back first because the pending list is
  // ordered by creation time.
  await(dao.replacePendingProposals({proposal("p2", DateTime::utc(2025, 1, 2)), proposal("p1", DateTime::utc(2025, 1, 1))}));
  auto pending = await(dao.getPendingProposals());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].id, "p1");
  EXPECT_EQ(pending[0].status, "pending");
  await(dao.markProposalResolved("p1", false));
  pending = await(dao.getPendingProposals());
  ASSERT_EQ(pending.size(), 1u);
  // A resolved proposal no longer appears in the pending list, so its status is read straight from
  // the table. Passing false above stored it as declined.
  EXPECT_EQ(cell("SELECT status FROM application_setting_proposal WHERE id = 'p1'"), SqlValue(std::string("declined")));
  // Replacing with an empty list also removes the already declined p1, not just the pending p2, so
  // the table ends up empty.
  await(dao.replacePendingProposals({}));
  EXPECT_EQ(count("application_setting_proposal"), 0);

  // An application and a release are created first so that clearing the cache has rows to remove.
  await(dao.ensureReleaseExists((await(dao.ensureApplicationExists())).id));
  await(dao.clearLocalCache());
  EXPECT_EQ(await(dao.getApplicationByName()), std::nullopt);
  EXPECT_EQ(count("application_release"), 0);
}
