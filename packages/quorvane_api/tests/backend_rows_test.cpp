// Reading the backend's rows of these features.
#include <gtest/gtest.h>

#include "remote_db/backend_errors.h"
#include "remote_db/dao/application_catalog_dao.h"
#include "remote_db/dao/application_setting_proposal_dao.h"
#include "remote_db/dao/remote_control_measurement_dao.h"

using remote_db::Json;

// Builds backend rows as JSON literals and passes them to the static fromJson of three row types,
// then checks the parsed values and the exception type raised for bad input. Nothing here needs a
// backend, a database or a clock. Each test starts from a row that parses and then changes it step
// by step, so a throw can be put down to the last change.
TEST(BackendRowsTest, CriteriaRowsNeedEveryMemberWithItsType) {
  const Json row = {{"id", "C1"},
                    {"organization_id", 3.0},
                    {"name", "Standard"},
                    {"description", ""},
                    {"top_diameter_tolerance", 10},
                    {"mid_diameter_tolerance", 11},
                    {"butt_diameter_tolerance", 12.7},
                    {"length_tolerance", 50},
                    {"radius_meters", nullptr}};
  // Whole-number members accept fractional JSON numbers: 3.0 reads as 3, and 12.7 is truncated to
  // 12, not rounded to 13.
  const auto criteria = remote_db::LogMatchCriteriaRow::fromJson(row);
  EXPECT_EQ(criteria.organizationId, 3);
  EXPECT_EQ(criteria.buttDiameterTolerance, 12) << "a fraction is cut";
  EXPECT_EQ(criteria.radiusMeters, std::nullopt);

  for (const char* key : {"id", "organization_id", "name", "length_tolerance"}) {
    // Copies of the good row keep the cases apart, so one key at a time is absent or holds an
    // array.
    Json missing = row;
    missing.erase(key);
    EXPECT_THROW(remote_db::LogMatchCriteriaRow::fromJson(missing), remote_db::ResponseFormatError) << key;
    Json mistyped = row;
    mistyped[key] = Json::array();
    EXPECT_THROW(remote_db::LogMatchCriteriaRow::fromJson(mistyped), remote_db::ResponseFormatError) << key;
  }
  // A list holding one valid row is refused too; the caller has to unpack it first.
  EXPECT_THROW(remote_db::LogMatchCriteriaRow::fromJson(Json::array({row})), remote_db::ResponseFormatError);
}

// The path comes from the nested definition object. When that object is null, the path becomes an
// empty string, while a null batch_id becomes nullopt.
TEST(BackendRowsTest, ProposalRowsTakeThePathOfTheEmbeddedDefinitionOnly) {
  Json row = {{"id", "P1"},
              {"target_system_user_id", "u1"},
              {"application_setting_metadata_id", 701},
              {"application_setting_metadata", {{"path", "printer/arm/move_head_count"}}},
              {"proposed_value", "4"},
              {"proposed_by_system_user_id", "support"},
              {"status", "pending"},
              {"created_at", "2025-03-01T07:10:00+00:00"},
              {"resolved_at", nullptr},
              {"batch_id", "B"}};
  auto proposal = remote_db::ApplicationSettingProposalRow::fromJson(row);
  EXPECT_EQ(proposal.path, "printer/arm/move_head_count");
  EXPECT_EQ(proposal.createdAt, shared_kernel::DateTime::utc(2025, 3, 1, 7, 10));
  EXPECT_EQ(proposal.batchId, "B");

  row["application_setting_metadata"] = nullptr;
  row["batch_id"] = nullptr;
  proposal = remote_db::ApplicationSettingProposalRow::fromJson(row);
  EXPECT_EQ(proposal.path, "");
  EXPECT_EQ(proposal.batchId, std::nullopt);

  // Text that is not a date raises FormatException from the date parsing, not ResponseFormatError,
  // so a caller that catches only the latter would miss it.
  row["resolved_at"] = "yesterday";
  EXPECT_THROW(remote_db::ApplicationSettingProposalRow::fromJson(row), shared_kernel::FormatException);
  // Back to null first, so that the erased id is the only thing left to object to.
  row["resolved_at"] = nullptr;
  row.erase("application_setting_metadata_id");
  EXPECT_THROW(remote_db::ApplicationSettingProposalRow::fromJson(row), remote_db::ResponseFormatError);
}

TEST(BackendRowsTest, DefinitionRowsAllowNullsWhereTheBackendHasThem) {
  Json row = {{"id", 701.9}, {"application_id", 7}, {"path", "p"}, {"type", "int"}, {"name", "n"},
              {"default_value", ""}, {"scope", nullptr}, {"description", nullptr}, {"min_value", "1"},
              {"max_value", nullptr}, {"unit", nullptr}};
  const auto definition = remote_db::ApplicationSettingMetadataRow::fromJson(row);
  EXPECT_EQ(definition.id, 701);
  EXPECT_EQ(definition.minValue, "1");
  EXPECT_EQ(definition.maxValue, std::nullopt);
  // An empty default_value was accepted above; null is not, unlike scope, description, max_value
  // and unit.
  row["default_value"] = nullptr;
  EXPECT_THROW(remote_db::ApplicationSettingMetadataRow::fromJson(row), remote_db::ResponseFormatError);
}
