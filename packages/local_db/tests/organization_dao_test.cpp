// The organization cache and the organization harvest-object cache.
#include "dao_fixture.h"
#include "local_db/dao/authentication_dao_local.h"
#include "local_db/dao/organization_dao.h"

using namespace local_db;
using local_db_testing::DaoTest;
using shared_kernel::DateTime;

namespace {

// Leaves isDeleted and syncedAt unset; the first test checks what the stored row holds for them.
OrganizationCompanion organization(std::int64_t id) {
  return OrganizationCompanion::insert({.id = id, .createdAt = DateTime::utc(2024, 1, 1),
                                        .updatedAt = DateTime::utc(2024, 1, 1), .businessName = "Skog " + std::to_string(id),
                                        .businessId = std::to_string(id)});
}

// The user is optional because a member may have none; a given user must already be stored, as the
// rollback test shows.
OrganizationMemberCompanion member(std::int64_t id, std::int64_t organizationId, std::optional<std::string> user) {
  OrganizationMemberCompanion m;
  m.id = id;
  m.createdAt = DateTime::utc(2024, 1, 1);
  m.organizationId = organizationId;
  m.systemUserId = user;
  m.roleIdentifier = std::nullopt;
  m.roleName = std::nullopt;
  m.name = "Member " + std::to_string(id);
  m.model = std::nullopt;
  return m;
}

// The acceptance fields stay empty whatever the status, so the status text alone tells invitations
// apart.
OrganizationInvitationCompanion invitation(std::string id, std::int64_t organizationId, std::string status) {
  OrganizationInvitationCompanion i;
  i.id = std::move(id);
  i.createdAt = DateTime::utc(2024, 1, 1);
  i.organizationId = organizationId;
  i.invitedEmail = "new@example.com";
  i.invitedByMemberId = std::nullopt;
  i.status = std::move(status);
  i.expiresAt = DateTime::utc(2024, 2, 1);
  i.acceptedByUserId = std::nullopt;
  i.acceptedAt = std::nullopt;
  return i;
}

// The harvest object id and the object key are separate arguments because the cache is looked up
// by the first, while stems belong to machine 5 and the second.
OrgHarvestObjectCompanion orgObject(std::int64_t organizationId, std::int64_t harvestObjectId, std::int64_t objectKey) {
  return OrgHarvestObjectCompanion::insert({.organizationId = organizationId, .harvestObjectId = harvestObjectId,
                                            .machineId = 5, .objectKey = objectKey, .objectName = "N",
                                            .contractNumber = "K", .objectUserId = "O", .machineName = std::nullopt,
                                            .startDate = DateTime::utc(2024, 1, 1), .stemCount = 2, .logCount = 8,
                                            .latitude = std::nullopt});
}

// Machine 5 and the object key form the group that loadObjectStemCounts reports, so stem(7, 1)
// counts under "5:7".
OrgHarvestObjectStemCompanion stem(std::int64_t objectKey, std::int64_t stemNumber) {
  return OrgHarvestObjectStemCompanion::insert({.machineId = 5, .objectKey = objectKey, .stemNumber = stemNumber,
                                                .speciesGroupKey = 1, .harvestDate = DateTime::utc(2024, 1, 1),
                                                .logCount = 4});
}

}  // namespace

class OrganizationDaoTest : public DaoTest {
 protected:
  // The user has to be stored before the context, because member 7 refers to "u1" and the replace
  // would otherwise fail. Each test therefore starts with two organizations, three members and two
  // invitations.
  void SetUp() override {
    AuthenticationDaoLocal users(database(), clock, protection);
    await(users.upsertUser(SystemUserCompanion::insert(
        {.id = "u1", .createdAt = DateTime::utc(2024, 1, 1), .email = "u1@example.com", .type = "forwarder"})));
    await(dao.replaceOrganizationContext({invitation("i1", 1, "pending"), invitation("i2", 1, "expired")},
                                         {member(7, 1, "u1"), member(8, 1, std::nullopt), member(9, 1, std::nullopt)},
                                         {organization(1), organization(2)}));
  }

  // Constructed after the DaoTest base, so database() is ready when the initializer calls it.
  OrganizationDao dao{database()};
};

TEST_F(OrganizationDaoTest, ReplacesTheCacheAsAWhole) {
  EXPECT_EQ(await(dao.loadAllOrganizations()).size(), 2u);
  // Members 8 and 9 both have a null user, which a unique index in SQLite treats as distinct.
  EXPECT_EQ(count("organization_member"), 3) << "members without a user do not collide";
  EXPECT_EQ(count("organization_invitation"), 2);
  auto stored = await(dao.loadAllOrganizations());
  EXPECT_FALSE(stored[0].isDeleted);
  EXPECT_EQ(stored[0].syncedAt, std::nullopt);

  // Empty lists are a valid replacement and empty the three tables, rather than meaning "no
  // change".
  await(dao.replaceOrganizationContext({}, {}, {}));
  for (const char* table : {"organization", "organization_member", "organization_invitation"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}

TEST_F(OrganizationDaoTest, AMemberWithoutItsUserRollsTheReplaceBack) {
  // Organization 3 is valid by itself; the member's unknown user is what breaks the foreign key.
  // The replace must then undo its removal of the old rows as well as its own inserts.
  EXPECT_THROW(await(dao.replaceOrganizationContext({}, {member(7, 3, "missing-user")}, {organization(3)})),
               SqliteException);
  auto organizations = await(dao.loadAllOrganizations());
  ASSERT_EQ(organizations.size(), 2u) << "the old cache stays";
  EXPECT_EQ(count("organization_member"), 3);
  EXPECT_EQ(count("organization_invitation"), 2);
}

// Replacing one organization's objects, or one object's stems, must leave those of the others
// alone.
TEST_F(OrganizationDaoTest, HarvestObjectCacheIsReplacedPerOrganizationAndObject) {
  await(dao.replaceOrgHarvestObjects({orgObject(1, 100, 7), orgObject(1, 101, 8)}, 1));
  await(dao.replaceOrgHarvestObjects({orgObject(2, 100, 7)}, 2));
  // Leaves object 100 out of organization 1's list, so that row goes while organization 2's row
  // for the same object stays. Two rows remain: (1, 101) and (2, 100).
  await(dao.replaceOrgHarvestObjects({orgObject(1, 101, 8)}, 1));
  auto objects = await(dao.loadAllOrgHarvestObjects());
  EXPECT_EQ(objects.size(), 2u);
  EXPECT_EQ(await(dao.organizationIdForHarvestObject(101)), 1);
  // Answers 2 only because organization 1 no longer holds object 100.
  EXPECT_EQ(await(dao.organizationIdForHarvestObject(100)), 2);
  EXPECT_EQ(await(dao.organizationIdForHarvestObject(555)), std::nullopt);

  await(dao.replaceObjectStems(5, 7, {stem(7, 1), stem(7, 2), stem(7, 3)}));
  await(dao.replaceObjectStems(5, 8, {stem(8, 1)}));
  // Replaces the three stems of object key 7 with one and must not touch key 8, hence one stem
  // under each key below.
  await(dao.replaceObjectStems(5, 7, {stem(7, 4)}));
  EXPECT_EQ(await(dao.loadObjectStemCounts()), (std::map<std::string, std::int64_t>{{"5:7", 1}, {"5:8", 1}}));

  // Clears the object and stem caches along with the organization tables, which SetUp filled.
  await(dao.clearLocalCache());
  for (const char* table : {"organization", "organization_member", "organization_invitation", "org_harvest_object",
                            "org_harvest_object_stem"}) {
    EXPECT_EQ(count(table), 0) << table;
  }
}

// Rows made on the database thread go a chunk at a time, in the replace's one
// transaction: a source that fails after several chunks leaves the cache as
// it was.
TEST_F(OrganizationDaoTest, MadeRowsReplaceAllOrNothing) {
  // These two stems are the state that must survive the failed replace.
  await(dao.replaceObjectStems(5, 7, {stem(7, 1), stem(7, 2)}));
  // Makes a source of 10000 rows that throws at index failAt. Indexes run from 0 to 9999, so 10000
  // means it never throws. Stem numbers start at 10, so made rows never share a key with stems 1
  // and 2.
  const auto made = [](std::size_t failAt) {
    return MadeRows<OrgHarvestObjectStemCompanion>{10000, [failAt](std::size_t i) {
                                                     if (i == failAt) throw std::runtime_error("the source broke off");
                                                     return stem(7, static_cast<std::int64_t>(i + 10));
                                                   }};
  };
  // The source breaks off after 9000 good rows. The exception must reach the caller with its own
  // type, not wrapped as a database error.
  EXPECT_THROW(await(dao.replaceObjectStems(5, 7, made(9000))), std::runtime_error);
  // A count of 2 shows that both the removal of the old stems and the inserted rows were undone; a
  // partial commit would show another number.
  EXPECT_EQ(await(dao.loadObjectStemCounts()), (std::map<std::string, std::int64_t>{{"5:7", 2}}));
  // The same source without the failure goes through, and the count of exactly 10000 shows the old
  // two were replaced, not added to.
  await(dao.replaceObjectStems(5, 7, made(10000)));
  EXPECT_EQ(await(dao.loadObjectStemCounts()), (std::map<std::string, std::int64_t>{{"5:7", 10000}}));

  await(dao.replaceOrgHarvestObjects({orgObject(1, 100, 7)}, 1));
  // The same rule for the object cache: 4500 of 5000 rows are made before the failure. Their ids
  // start at 200, so none coincides with object 100.
  EXPECT_THROW(await(dao.replaceOrgHarvestObjects(
                   MadeRows<OrgHarvestObjectCompanion>{5000,
                                                       [](std::size_t i) {
                                                         if (i == 4500) throw std::runtime_error("broke off");
                                                         return orgObject(1, 200 + static_cast<std::int64_t>(i), 7);
                                                       }},
                   1)),
               std::runtime_error);
  // Only object 100 is left, the row stored before the failed replace.
  EXPECT_EQ(count("org_harvest_object"), 1);
}

