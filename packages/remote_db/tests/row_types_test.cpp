// Reading the backend's rows: required members and their JSON types, the
// defaults the rows allow, and the JSON and text forms.

#include <gtest/gtest.h>

#include "remote_db/backend_errors.h"
#include "remote_db/dao/remote_organization_dao.h"
#include "remote_db/tables/tables.h"

namespace {

using remote_db::Json;
using remote_db::ResponseFormatError;

Json userJson() {
  return {{"id", "u1"}, {"created_at", "2025-01-02T03:04:05Z"}, {"email", "m@x.se"}, {"type", "harvester"},
          {"metadata", {{"b", 1}, {"a", 2}}}};
}

TEST(RowTypesTest, SystemUserRowRoundTripsAndRefusesWrongTypes) {
  const auto row = remote_db::SystemUserRow::fromJson(userJson());
  Json expected = userJson();
  expected["created_at"] = "2025-01-02T03:04:05.000Z";
  EXPECT_EQ(row.toJson(), expected);
  EXPECT_EQ(remote_db::SystemUserRow::fromJson(row.toJson()), row);
  EXPECT_EQ(row.toString(), "SystemUserRow(id: u1, createdAt: 2025-01-02 03:04:05.000Z, email: m@x.se, type: harvester, "
                            "metadata: {\"b\":1,\"a\":2})");

  for (const auto& [key, value] :
       std::vector<std::pair<std::string, Json>>{{"id", 7}, {"created_at", "yesterday"}, {"metadata", "[]"},
                                                 {"type", nullptr}}) {
    Json bad = userJson();
    bad[key] = value;
    EXPECT_THROW(remote_db::SystemUserRow::fromJson(bad), ResponseFormatError) << key;
  }
}

TEST(RowTypesTest, InvitationStatusAndNumbers) {
  Json invitation = {{"id", "i1"},           {"created_at", "2024-08-01T00:00:00Z"}, {"organization_id", 4.9},
                     {"invited_email", "a@b"}, {"role_id", 3},                        {"expires_at", "2024-09-01T00:00:00Z"}};
  auto row = remote_db::OrganizationInvitationRow::fromJson(invitation);
  EXPECT_EQ(row.status, remote_db::OrganizationInvitationStatus::pending);
  EXPECT_EQ(row.organizationId, 4) << "a fractional number is truncated";
  EXPECT_EQ(remote_db::toString(row.status), "OrganizationInvitationStatus.pending");
  EXPECT_EQ(row.toJson()["accepted_at"], nullptr);

  invitation["status"] = "expired";
  EXPECT_EQ(remote_db::OrganizationInvitationRow::fromJson(invitation).status,
            remote_db::OrganizationInvitationStatus::expired);
  invitation["status"] = "withdrawn";
  EXPECT_THROW(remote_db::OrganizationInvitationRow::fromJson(invitation), ResponseFormatError);
}

TEST(RowTypesTest, MemberIdsMustBeIntegersAndRolesMayBeMissing) {
  Json member = {{"id", 10},       {"created_at", "2024-07-01T00:00:00Z"}, {"organization_id", 1},
                 {"system_user_id", "u2"}, {"name", nullptr},               {"model", "Komatsu"},
                 {"system_user", {{"email", "d@x.se"}, {"type", "forwarder"}}},
                 {"organization_member_role", Json::array()}};
  const auto row = remote_db::OrganizationMemberDetailsRow::fromJson(member);
  EXPECT_EQ(row.email, "d@x.se");
  EXPECT_EQ(row.roleIdentifier, std::nullopt);
  member["id"] = 10.0;
  EXPECT_THROW(remote_db::OrganizationMemberDetailsRow::fromJson(member), ResponseFormatError);
}

TEST(RowTypesTest, DetailPageListsMayBeMissingButElementsMustBeObjects) {
  Json page = {{"machine", Json::object()}, {"harvest_object", Json::object()}, {"object_definition", Json::object()},
               {"stems", nullptr},          {"next_after_stem_number", 1500}};
  const auto read = remote_db::OrgObjectDetailPage::fromJson(page);
  EXPECT_TRUE(read.stems.empty());
  EXPECT_TRUE(read.logs.empty());
  EXPECT_EQ(read.nextAfterStemNumber, 1500);
  page["logs"] = Json::array({1});
  EXPECT_THROW(remote_db::OrgObjectDetailPage::fromJson(page), ResponseFormatError);
  page.erase("logs");
  page.erase("machine");
  EXPECT_THROW(remote_db::OrgObjectDetailPage::fromJson(page), ResponseFormatError);
}

}  // namespace
