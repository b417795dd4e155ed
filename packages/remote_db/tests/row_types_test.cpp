// Reading the backend's rows: required members and their JSON types, the
// defaults the rows allow, and the JSON and text forms.

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "remote_db/backend_errors.h"
#include "remote_db/dao/remote_organization_dao.h"
#include "remote_db/json_fields.h"
#include "remote_db/session.h"
#include "remote_db/tables/tables.h"

namespace {

using remote_db::Json;
using remote_db::ResponseFormatError;

// Builds a valid user row afresh for each call, so a test can spoil one member without touching
// the others. In metadata, b stands before a, which reveals whether the order of keys survives.
Json userJson() {
  return {{"id", "u1"}, {"created_at", "2025-01-02T03:04:05Z"}, {"email", "m@x.se"}, {"type", "harvester"},
          {"metadata", {{"b", 1}, {"a", 2}}}};
}

TEST(RowTypesTest, SystemUserRowRoundTripsAndRefusesWrongTypes) {
  const auto row = remote_db::SystemUserRow::fromJson(userJson());
  Json expected = userJson();
  // Timestamps are written with milliseconds even if they were read without them, so this member
  // differs from the input while the rest must come back unchanged.
  expected["created_at"] = "2025-01-02T03:04:05.000Z";
  EXPECT_EQ(row.toJson(), expected);
  // Reading the written form gives an equal row, so writing loses nothing.
  EXPECT_EQ(remote_db::SystemUserRow::fromJson(row.toJson()), row);
  EXPECT_EQ(row.toString(), "SystemUserRow(id: u1, createdAt: 2025-01-02 03:04:05.000Z, email: m@x.se, type: harvester, "
                            "metadata: {\"b\":1,\"a\":2})");

  // Each pair replaces one member with a value of the wrong kind: a number for a text, a text that
  // is no date, a text where metadata is expected, and null for a required member.
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, Json>>{{"id", 7}, {"created_at", "yesterday"}, {"metadata", "[]"},
                                                 {"type", nullptr}}) {
    // Starting from a fresh valid row leaves one fault per round, so the exception can be put down
    // to that key.
    Json bad = userJson();
    bad[key] = value;
    EXPECT_THROW(remote_db::SystemUserRow::fromJson(bad), ResponseFormatError) << key;
  }
}

TEST(RowTypesTest, InvitationStatusAndNumbers) {
  // Status and accepted_at are left out, so this row also shows which members may be missing.
  Json invitation = {{"id", "i1"},           {"created_at", "2024-08-01T00:00:00Z"}, {"organization_id", 4.9},
                     {"invited_email", "a@b"}, {"role_id", 3},                        {"expires_at", "2024-09-01T00:00:00Z"}};
  // A missing status is read as pending.
  auto row = remote_db::OrganizationInvitationRow::fromJson(invitation);
  EXPECT_EQ(row.status, remote_db::OrganizationInvitationStatus::pending);
  EXPECT_EQ(row.organizationId, 4) << "a fractional number is truncated";
  EXPECT_EQ(remote_db::toString(row.status), "OrganizationInvitationStatus.pending");
  EXPECT_EQ(row.toJson()["accepted_at"], nullptr);

  invitation["status"] = "expired";
  EXPECT_EQ(remote_db::OrganizationInvitationRow::fromJson(invitation).status,
            remote_db::OrganizationInvitationStatus::expired);
  // A status that is present but unknown is refused and does not fall back to pending as a missing
  // one does.
  invitation["status"] = "withdrawn";
  EXPECT_THROW(remote_db::OrganizationInvitationRow::fromJson(invitation), ResponseFormatError);
}

TEST(RowTypesTest, MemberIdsMustBeIntegersAndRolesMayBeMissing) {
  Json member = {{"id", 10},       {"created_at", "2024-07-01T00:00:00Z"}, {"organization_id", 1},
                 {"system_user_id", "u2"}, {"name", nullptr},               {"model", "Komatsu"},
                 {"system_user", {{"email", "d@x.se"}, {"type", "forwarder"}}},
                 {"organization_member_role", Json::array()}};
  const auto row = remote_db::OrganizationMemberDetailsRow::fromJson(member);
  // The address comes from the nested system_user object, not from the member itself.
  EXPECT_EQ(row.email, "d@x.se");
  // An empty list of roles is a valid answer and leaves the role unset.
  EXPECT_EQ(row.roleIdentifier, std::nullopt);
  // 10.0 is a whole number but is stored as a real, and the reader of this id refuses it. The
  // invitation's organization_id is read more loosely: there 4.9 becomes 4.
  member["id"] = 10.0;
  EXPECT_THROW(remote_db::OrganizationMemberDetailsRow::fromJson(member), ResponseFormatError);
}

TEST(RowTypesTest, DetailPageListsMayBeMissingButElementsMustBeObjects) {
  // Here stems is null and logs is missing altogether; both are read as empty lists.
  Json page = {{"machine", Json::object()}, {"harvest_object", Json::object()}, {"object_definition", Json::object()},
               {"stems", nullptr},          {"next_after_stem_number", 1500}};
  const auto read = remote_db::OrgObjectDetailPage::fromJson(page);
  EXPECT_TRUE(read.stems.empty());
  EXPECT_TRUE(read.logs.empty());
  EXPECT_EQ(read.nextAfterStemNumber, 1500);
  page["logs"] = Json::array({1});
  EXPECT_THROW(remote_db::OrgObjectDetailPage::fromJson(page), ResponseFormatError);
  // Logs must go first: with the bad list still in place, the refusal below could not be put down
  // to the missing machine.
  page.erase("logs");
  page.erase("machine");
  EXPECT_THROW(remote_db::OrgObjectDetailPage::fromJson(page), ResponseFormatError);
}

TEST(RowTypesTest, IntegerReadersRefuseNumbersBeyondTheSigned64BitRange) {
  namespace f = remote_db::json_fields;
  struct Case {
    // The number as text, so that the JSON parser picks its stored type, signed, unsigned or real,
    // as it would for a real answer.
    const char* text;
    // The value read; none: refused.
    std::optional<std::int64_t> read;
  };
  // The first two are the ends of the signed range and must be read exactly. The third is one past
  // the upper end, where a plain cast would wrap to a negative number.
  const std::vector<Case> cases = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"18446744073709551616", std::nullopt},  // past every integer: read as a real
      {"1e19", std::nullopt},
      {"-1e19", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Json row = Json::parse(std::string(R"({"n": )") + c.text + "}");
    // True for signed and unsigned integers, false for reals such as 1e19.
    const bool integer = row["n"].is_number_integer();
    if (c.read) {
      EXPECT_EQ(f::number(row, "Row", "n"), *c.read);
      EXPECT_EQ(f::numberOrNull(row, "Row", "n"), c.read);
      EXPECT_EQ(f::strictInteger(row, "Row", "n"), *c.read);
      continue;
    }
    EXPECT_THROW(f::number(row, "Row", "n"), ResponseFormatError);
    EXPECT_THROW(f::numberOrNull(row, "Row", "n"), ResponseFormatError);
    // strictInteger is checked here for the two unsigned values, which are integers but too large.
    // The other refused numbers are stored as reals.
    if (integer) {
      EXPECT_THROW(f::strictInteger(row, "Row", "n"), ResponseFormatError);
    }
  }
  // A row reader built on them refuses the row.
  const Json stem = Json::parse(R"({"stem_number": 18446744073709551615, "species_group_key": 1,
      "harvest_date": "2024-05-02T07:00:00Z", "log_count": 3})");
  // Cast without a check, this stem_number would turn into -1 and look like an ordinary integer.
  EXPECT_THROW(remote_db::ObjectStemRow::fromJson(stem), ResponseFormatError);
}

TEST(RowTypesTest, ASessionWithoutAUsableExpiryIsRefused) {
  // Passed in as the current time, so an expiry counted from it is predictable: with 3600 seconds
  // it becomes 1740819600.
  const std::int64_t now = 1740816000;  // 2025-03-01T08:00:00Z
  struct Case {
    const char* members;
    // The expiry read; none: refused.
    std::optional<std::int64_t> expiresAt;
  };
  // expires_in is cut to whole seconds and added to now, so 3600.9 counts as 3600 and 0 expires at
  // once. The largest 64-bit value would overflow in that sum. A bad expires_in is refused even
  // next to a usable expires_at, and a session with neither is refused too.
  const std::vector<Case> cases = {
      {R"("expires_in": 3600)", now + 3600},
      {R"("expires_in": 3600.9)", now + 3600},
      {R"("expires_in": 0)", now},
      {R"("expires_in": 3600, "expires_at": 1740819600)", 1740819600},
      {R"("expires_in": 1e30)", std::nullopt},
      {R"("expires_in": 9223372036854775807)", std::nullopt},
      {R"("expires_in": 18446744073709551615)", std::nullopt},
      {R"("expires_in": -1)", std::nullopt},
      {R"("expires_in": "3600")", std::nullopt},
      {R"("expires_in": 9223372036854775807, "expires_at": 1740819600)", std::nullopt},
      {R"("expires_at": 9223372036854775807)", std::nullopt},
      {R"("expires_at": -9223372036854775808)", std::nullopt},
      {R"("expires_at": 18446744073709551615)", std::nullopt},
      {R"("token_type": "bearer")", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    // Each case is spliced in after the access token. There is no refresh token, so a session can
    // be read without one.
    const Json json = Json::parse(std::string(R"({"access_token": "t", )") + c.members + "}");
    if (c.expiresAt) {
      EXPECT_EQ(remote_db::Session::fromJson(json, now).expiresAt, *c.expiresAt);
    } else {
      // EXPECT_THROW also accepts types derived from std::invalid_argument.
      EXPECT_THROW(remote_db::Session::fromJson(json, now), std::invalid_argument);
    }
  }
}

}  // namespace
