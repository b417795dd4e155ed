// The organization cache: which organizations the account may see, in pages
// of 500, with members, roles and invitations.

#include "client_fixture.h"
#include "local_db/dao/dao_support.h"

namespace quorvane_api_test {
namespace {

using quorvane_api::PublicOrganization;

// Runs the client's organization refresh against tables of the fake backend and reads the result
// from the local database. The permission answer chooses the path: an admin reads the whole
// organization table in pages, while others first ask which organization ids they may see. Tests
// add organizations, members and invitations, answer the permission call, refresh, and then
// compare the cached rows. A refresh that fails must leave the earlier cache in place.
class OrganizationTest : public ClientTest {
 protected:
  OrganizationTest() {
    auto& rest = fake.rest();
    for (const char* table : {"organization", "organization_member", "organization_member_role", "organization_invitation"}) {
      rest.table(table);
    }
    // The links from member to user, and from member role to member and role, let the fake backend
    // relate these tables to each other. Role 3 is the role that the tests give out.
    rest.addForeignKey({"organization_member", "system_user_id", "system_user"});
    rest.addForeignKey({"organization_member_role", "organization_member_id", "organization_member"});
    rest.addForeignKey({"organization_member_role", "role_id", "role"});
    fake.table("role").push_back({{"id", 3}, {"identifier", "org.operator"}, {"name", "Operator"}});
    addAccount();
    signIn();
  }

  // Name and business id are derived from the id, so 7 gives "Org 7" and "55-7", and rows stay
  // distinct in the paging test.
  void addOrganization(std::int64_t id) {
    fake.table("organization")
        .push_back({{"id", id},
                    {"created_at", "2024-05-01T00:00:00Z"},
                    {"updated_at", "2024-06-01T00:00:00Z"},
                    {"business_name", "Org " + std::to_string(id)},
                    {"business_id", "55-" + std::to_string(id)}});
  }

  void addMember(std::int64_t id, std::int64_t organization, const std::string& userId, const std::string& email,
                 std::optional<std::int64_t> role) {
    // The user row is added only if the id is not there yet, so one user can be a member several
    // times without a duplicate user.
    if (fake.rest().table("system_user").end() ==
        std::find_if(fake.table("system_user").begin(), fake.table("system_user").end(),
                     [&](const Json& row) { return row["id"] == userId; })) {
      fake.table("system_user").push_back({{"id", userId},
                                           {"created_at", "2024-01-01T00:00:00Z"},
                                           {"email", email},
                                           {"type", "forwarder"},
                                           {"metadata", nullptr}});
    }
    fake.table("organization_member")
        .push_back({{"id", id},
                    {"created_at", "2024-07-01T00:00:00Z"},
                    {"organization_id", organization},
                    {"system_user_id", userId},
                    {"name", "Member " + std::to_string(id)},
                    {"model", nullptr},
                    {"deleted_at", nullptr}});
    // Without a role no link row is written at all, which is how a member without a role looks to
    // the client.
    if (role) fake.table("organization_member_role").push_back({{"organization_member_id", id}, {"role_id", *role}});
  }

  Json invitation(const std::string& id, std::int64_t organization, Json status) {
    Json row = {{"id", id},
                {"created_at", "2024-08-01T00:00:00Z"},
                {"organization_id", organization},
                {"invited_email", "new@x.se"},
                {"invited_by_member_id", nullptr},
                {"role_id", 3},
                {"expires_at", "2024-09-01T00:00:00Z"},
                {"accepted_by_user_id", nullptr},
                {"accepted_at", nullptr}};
    // A null status leaves the key out of the row instead of storing null. Any other value is
    // written unchanged, even one the client does not know.
    if (!status.is_null()) row["status"] = status;
    return row;
  }

  // The check inside the handler also guards the request: only the permission to create
  // organizations decides who counts as admin.
  void answerPermission(bool admin) {
    fake.onRpc("has_global_permission", [admin](const fake_backend::RpcRequest& request) {
      EXPECT_EQ(request.params, (Json{{"p_permission_identifier", "organization.create"}}));
      return Json(admin);
    });
  }

  std::vector<PublicOrganization> cached() { return run(client->organization.getCachedOrganizations()); }

  std::vector<std::string> invitationStatuses() {
    auto rows = run(local().database().run([](local_db::Session& s) {
      std::vector<std::string> found;
      for (local_db::ResultRow row : s.select("SELECT status FROM organization_invitation ORDER BY id")) {
        found.push_back(local_db::readText(row.at("status")));
      }
      return found;
    }));
    return rows;
  }
};

TEST_F(OrganizationTest, AdminReadsEveryOrganizationInPagesOf500) {
  answerPermission(true);
  // Exactly 500 organizations fill one page, so the client cannot know that it has reached the end
  // and must ask again at offset 500. The empty second page adds nothing.
  for (std::int64_t id = 1; id <= 500; ++id) addOrganization(id);
  fake.clearRequests();
  run(client->organization.refresh());

  std::vector<fake_backend::RecordedRequest> pages;
  // A refresh sends other requests too, so only those to the organization table itself are
  // counted.
  for (const auto& request : fake.requests()) {
    if (request.path == "/rest/v1/organization") pages.push_back(request);
  }
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].queryText(), "select=*&order=id.asc.nullslast&offset=0&limit=500");
  EXPECT_EQ(pages[1].queryText(), "select=*&order=id.asc.nullslast&offset=500&limit=500");
  EXPECT_EQ(cached().size(), 500u);
}

TEST_F(OrganizationTest, FailingPermissionCheckTakesTheMemberPath) {
  fake.addFault(fake_backend::Fault::errorAnswer("/rest/v1/rpc/has_global_permission", 500, "XX000"));
  // The failed permission call does not fail the refresh; the account is treated as a plain
  // member. Of five organizations two are accessible, and 4.0 is accepted as the id 4.
  fake.onRpc("accessible_organization_ids", [](const fake_backend::RpcRequest&) { return Json::array({2, 4.0}); });
  for (std::int64_t id = 1; id <= 5; ++id) addOrganization(id);
  run(client->organization.refresh());
  EXPECT_EQ(cached(), (std::vector<PublicOrganization>{{2}, {4}}));

  // No accessible organization: the cache empties.
  fake.onRpc("accessible_organization_ids", [](const fake_backend::RpcRequest&) { return Json::object(); });
  answerPermission(false);
  run(client->organization.refresh());
  EXPECT_TRUE(cached().empty());
}

TEST_F(OrganizationTest, MembersKeepTheirFirstRoleAndOnlyOtherUsersGetUserRows) {
  answerPermission(true);
  addOrganization(1);
  addMember(10, 1, "user-7", "m7@machines.test", 3);
  addMember(11, 1, "user-8", "driver@x.se", std::nullopt);
  // Written by hand because addMember always stores a null deleted_at. It belongs to the same user
  // as member 11, so a missing filter would give three members.
  fake.table("organization_member")
      .push_back({{"id", 12}, {"created_at", "2024-07-01T00:00:00Z"}, {"organization_id", 1},
                  {"system_user_id", "user-8"}, {"deleted_at", "2024-07-02T00:00:00Z"}});
  run(client->organization.refresh());

  auto members = run(local().database().run([](local_db::Session& s) {
    return local_db::readRows<local_db::OrganizationMember>(s, "SELECT * FROM organization_member ORDER BY id");
  }));
  ASSERT_EQ(members.size(), 2u) << "deleted members are left out";
  EXPECT_EQ(members[0].roleIdentifier, "org.operator");
  EXPECT_EQ(members[0].roleName, "Operator");
  EXPECT_EQ(members[1].roleIdentifier, std::nullopt);
  auto users = run(local().authenticationDao().loadUsersByIds({"user-7", "user-8"}));
  ASSERT_EQ(users.size(), 2u);
  // The order of the loaded users is not relied on, so the driver is picked by id.
  const auto& driver = users[0].id == "user-8" ? users[0] : users[1];
  EXPECT_EQ(driver.email, "driver@x.se");
  EXPECT_EQ(driver.type, "forwarder");
}

TEST_F(OrganizationTest, InvitationStatusDefaultsToPendingAndAnUnknownOneFailsTheRefresh) {
  answerPermission(true);
  addOrganization(1);
  // This row has no status key at all, which must end up as "pending" in the database.
  fake.table("organization_invitation").push_back(invitation("inv-1", 1, nullptr));
  fake.table("organization_invitation").push_back(invitation("inv-2", 1, "revoked"));
  run(client->organization.refresh());
  EXPECT_EQ(invitationStatuses(), (std::vector<std::string>{"pending", "revoked"}));

  addOrganization(2);
  // The unknown status arrives together with the new organization 2, so both kinds of rows are at
  // stake when the refresh fails.
  fake.table("organization_invitation").push_back(invitation("inv-3", 1, "withdrawn"));
  EXPECT_THROW(run(client->organization.refresh()), remote_db::ResponseFormatError);
  EXPECT_EQ(invitationStatuses(), (std::vector<std::string>{"pending", "revoked"}));
  // Organization 2 itself was valid, yet it is missing: a failing refresh stores nothing of its
  // round, not just nothing of the bad table.
  EXPECT_EQ(cached(), (std::vector<PublicOrganization>{{1}}));
}

TEST_F(OrganizationTest, SignedOutReadsNothing) {
  run(client->authentication.signOut());
  // Signing out may send requests of its own, so the record is cleared before the refresh that
  // must send none.
  fake.clearRequests();
  run(client->organization.refresh());
  EXPECT_TRUE(cached().empty());
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace quorvane_api_test
