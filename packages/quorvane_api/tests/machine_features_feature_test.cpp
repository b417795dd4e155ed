// The machine's arm valve as the backend configures it.
#include "feature_fixture.h"
#include "quorvane_api/features/machine_features/machine_features_feature.h"
#include "remote_db/backend_errors.h"

using namespace quorvane_api;
using quorvane_api_test::FeatureTest;
using quorvane_api_test::Json;
using shared_kernel::ArmValveConfig;
using shared_kernel::MachineArmValve;

// Checks how the machine_feature row of the signed-in user becomes a MachineArmValve. Each test
// fills the fake backend's table through putRow, runs the feature's lookup against it and compares
// the result or the error. The lookup depends on the session, so a test signs in before it expects
// a row to be found.
class MachineFeaturesFeatureTest : public FeatureTest {
 protected:
  // The id is the table size plus one, so after a clear the numbering starts at 1 again. The
  // feature name is fixed; only the flag, the config and the owner vary.
  void putRow(Json enabled, Json config, const std::string& user = "u1") {
    fake.table("machine_feature").push_back(Json{{"id", fake.table("machine_feature").size() + 1},
                                                 {"machine_system_user_id", user},
                                                 {"feature", "arm_proportional_valve"},
                                                 {"enabled", std::move(enabled)},
                                                 {"config", std::move(config)}});
  }

  MachineFeaturesFeature feature{remote, currentUser};
};

TEST_F(MachineFeaturesFeatureTest, TheRowGivesTheValveAndAnUnusableConfigTheWholeDefault) {
  signIn();
  const Json full = {{"start_ma", 300}, {"max_a_ma", 450}, {"max_b_ma", 440}, {"ramp_ms", 100}, {"hold_ms", 2500}};
  const ArmValveConfig defaults{290, 420, 420, 130, 3000};
  struct Case {
    std::string name;
    Json enabled;
    Json config;
    MachineArmValve expected;
  };
  // Each broken variant keeps four usable values. Expecting the defaults, with start 290 and not
  // 300, shows that a config is taken whole or not at all.
  Json noHold = full;
  noHold.erase("hold_ms");
  Json fractionalRamp = full;
  fractionalRamp["ramp_ms"] = 100.5;
  Json textRamp = full;
  textRamp["ramp_ms"] = "100";
  const std::vector<Case> cases = {
      {"full", true, full, {true, {300, 450, 440, 100, 2500}}},
      {"no hold", true, noHold, {true, defaults}},
      {"fractional ramp", true, fractionalRamp, {true, defaults}},
      {"text ramp", true, textRamp, {true, defaults}},
      {"not an object", true, Json::array({300}), {true, defaults}},
      {"off without config", false, Json(), {false, defaults}},
  };
  for (const auto& c : cases) {
    fake.table("machine_feature").clear();
    putRow(c.enabled, c.config);
    // Another user's row is always present, enabled and complete, so a lookup that ignored the
    // user would show up in the broken and switched-off cases.
    putRow(true, full, "someone-else");
    const auto valve = run(feature.armValveForThisMachine());
    ASSERT_TRUE(valve) << c.name;
    EXPECT_EQ(*valve, c.expected) << c.name << ": " << valve->toString();
  }
  const auto request = fake.requestsTo("/rest/v1/machine_feature").back();
  EXPECT_EQ(request.queryText(), "select=enabled,config&machine_system_user_id=eq.u1&feature=eq.arm_proportional_valve");
}

TEST_F(MachineFeaturesFeatureTest, NoRowGivesNoneAndSignedOutOrAMistypedFlagFails) {
  try {
    run(feature.armValveForThisMachine());
    ADD_FAILURE() << "asked while signed out";
  } catch (const remote_db::StateError& e) {
    EXPECT_STREQ(e.what(), "cannot ask about the arm valve while signed out");
  }
  EXPECT_TRUE(fake.requests().empty());

  signIn();
  EXPECT_EQ(run(feature.armValveForThisMachine()), std::nullopt);
  // Text in place of a boolean is an error here, unlike a bad config, which falls back to the
  // defaults.
  putRow("yes", Json());
  // armValveLookup returns a callable, hence the second pair of parentheses to start the task.
  EXPECT_THROW(run(feature.armValveLookup()()), remote_db::ResponseFormatError);
}
