/*
 * These tests run applyPlan on plans in JSON against a temporary machine folder and check its exit
 * code, its log, the two files it manages and whether it asked for a restart. ApplyRig holds the
 * folders and replaces the restart with a counter, so no running mirror is needed. The tests cover
 * a plan that succeeds, plans that must leave everything untouched, a restart that fails and a
 * folder that cannot be used.
 */
#include "kelvaro/apply_plan.h"

#include <sstream>

#include <gtest/gtest.h>

#include "testing/pty_pair.h"
#include "testing/temp_dir.h"

namespace kelvaro {
namespace {

using testing_support::TempDir;

struct ApplyRig {
  // Declared first because `machine` and `devices` are built from its path.
  TempDir dir;
  std::filesystem::path machine = dir.path() / "quarnel";
  std::filesystem::path devices = dir.path() / "dev";
  int restarts = 0;
  bool restartWorks = true;
  std::ostringstream log;

  ApplyTarget target() {
    ApplyTarget out;
    out.machineFolder = machine;
    out.devices = devices;
    // The callback keeps a pointer to the rig, so the rig must outlive the target. Its result
    // stands for the outcome of the restart.
    out.restartMirror = [this](std::ostream&) {
      ++restarts;
      return restartWorks;
    };
    out.trustedOwner = alsoTrustedOwner(machine);
    return out;
  }
  int apply(const std::string& plan) { return applyPlan(dir.write("plan.json", plan), log, target()); }
  std::string file(const std::string& name) const {
    return std::filesystem::exists(machine / name) ? TempDir::read(machine / name) : std::string("<none>");
  }
};

TEST(ApplyPlan, WritesPairsAndMirrorThenRestarts) {
  ApplyRig rig;
  testing_support::PtyPair gps;
  // Pair 0 is kept by the plan below and pair 1 is removed by it.
  rig.dir.write("quarnel/virtual_pairs.json",
                R"({"pairs": [{"index": 0, "a": "ttyVP3", "b": null}, {"index": 1, "a": "ttyVP9", "b": null}]})");
  gps::PortPlan plan;
  // The second pair has no index, which asks for a new pair. Only its b end is named.
  plan.pairs = {{0, "ttyVP3", std::nullopt}, {std::nullopt, std::nullopt, "ttyVP5"}};
  plan.remove = {1};
  // "ttyvp3" is written in lower case on purpose: the output must still find the end ttyVP3 and
  // take over that spelling in its read side.
  plan.mirror = gps::MirrorSpec{gps.devicePath(), 9600, {{"ttyvp3", gps::kMapProgramLabel}, {"ttyVP5", gps::kAppLabel}}};

  ASSERT_EQ(rig.apply(plan.encode()), kDone) << rig.log.str();
  EXPECT_EQ(rig.restarts, 1);
  // The new pair gets index 2, not the 1 that the same plan frees. An end without a name appears
  // under its hidden name, CNCB0 for the b end of pair 0 and CNCA2 for the a end of pair 2.
  EXPECT_EQ(gps::decodePairList(rig.file("virtual_pairs.json")),
            (std::vector<gps::Com0comPair>{{0, "ttyVP3", "CNCB0"}, {2, "CNCA2", "ttyVP5"}}));
  const auto config = gps::GpsMirrorConfig::read((rig.machine / "gps_mirror.json").string());
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->sourcePort, gps.devicePath());
  EXPECT_EQ(config->baudRate, 9600);
  ASSERT_EQ(config->outputs.size(), 2u);
  EXPECT_EQ(config->outputs[0].hubSide, "CNCB0");
  EXPECT_EQ(config->outputs[0].readSide, (rig.devices / "ttyVP3").string());
  EXPECT_EQ(config->outputs[0].label, "Map program");
  EXPECT_EQ(config->outputs[1].hubSide, "CNCA2");
  EXPECT_EQ(config->outputs[1].readSide, (rig.devices / "ttyVP5").string());
  EXPECT_NE(rig.log.str().find("All changes are made."), std::string::npos);

  // Turning the mirror off removes the file; leaving it keeps it.
  gps::PortPlan leave;
  leave.pairs = plan.pairs;
  // The pair made by the first plan now exists as number 2. Without the index, the plan would ask
  // for another new pair with the name ttyVP5, which is already in use.
  leave.pairs[1].index = 2;
  ASSERT_EQ(rig.apply(leave.encode()), kDone) << rig.log.str();
  EXPECT_NE(rig.file("gps_mirror.json"), "<none>");
  leave.mirrorOff = true;
  ASSERT_EQ(rig.apply(leave.encode()), kDone) << rig.log.str();
  EXPECT_EQ(rig.file("gps_mirror.json"), "<none>");
}

// Each case starts from the same two installed files, and a refusal at any stage, from reading the
// text to checking names, source and outputs, has to leave them as they were.
TEST(ApplyPlan, ChecksThePlanAgainBeforeChangingAnything) {
  const std::string installed = R"({"pairs": [{"index": 0, "a": "ttyVP3", "b": null}, {"index": 1, "a": null, "b": "ttyVP4"}]})";
  const std::string mirrorFile = R"({"sourcePort": "/dev/ttyUSB0", "baudRate": 4800, "outputs": []})";
  struct Case {
    const char* what;
    std::string plan;
    int code;
    const char* logged;
  };
  // Several cases depend on `installed`: ttyVP4 belongs to pair 1, so pair 0 cannot take it while
  // the plan leaves pair 1 alone. In the last case pair 1 gets names on both ends, which leaves
  // ttyVP4 no hidden end for the mirror to write into.
  const std::vector<Case> cases = {
      {"not JSON", "{", kBadPlan, "cannot be used"},
      {"over 64 KiB", "{\"pairs\": [], \"remove\": [], \"x\": \"" + std::string(70000, 'x') + "\"}", kBadPlan,
       "larger than 64 KiB"},
      {"deeply nested", R"({"pairs": [[[[[]]]]], "remove": []})", kBadPlan, "cannot be used"},
      {"a name taken by an untouched pair", R"({"pairs": [{"index": 0, "a": "ttyVP4", "b": null}], "remove": []})",
       kPlanRejected, "TTYVP4 is used twice"},
      {"a path as a name", R"({"pairs": [{"index": null, "a": "../../etc/x", "b": null}], "remove": []})",
       kPlanRejected, "is not a usable port name"},
      {"a source outside the device folders",
       R"({"pairs": [], "remove": [], "mirror": {"source": "/etc/shadow", "baud": 4800, "outputs": [{"readSide": "ttyVP3", "label": "Map program"}]}})",
       kPlanRejected, "does not lie in /dev"},
      {"a source climbing out",
       R"({"pairs": [], "remove": [], "mirror": {"source": "/dev/../etc/shadow", "baud": 4800, "outputs": [{"readSide": "ttyVP3", "label": "Map program"}]}})",
       kPlanRejected, "plain absolute path"},
      {"a read side without a hidden end",
       R"({"pairs": [{"index": 1, "a": "ttyVP7", "b": "ttyVP4"}], "remove": [], "mirror": {"source": "ttyVP3", "baud": 4800, "outputs": [{"readSide": "ttyVP4", "label": "Quorvane"}]}})",
       kPlanRejected, "has no hidden end"},
  };
  for (const auto& c : cases) {
    ApplyRig rig;
    rig.dir.write("quarnel/virtual_pairs.json", installed);
    rig.dir.write("quarnel/gps_mirror.json", mirrorFile);
    EXPECT_EQ(rig.apply(c.plan), c.code) << c.what << "\n" << rig.log.str();
    EXPECT_NE(rig.log.str().find(c.logged), std::string::npos) << c.what << "\n" << rig.log.str();
    EXPECT_NE(rig.log.str().find("Nothing was changed."), std::string::npos) << c.what;
    // The text is compared byte for byte, so even rewriting the same content in another layout
    // would fail.
    EXPECT_EQ(rig.file("virtual_pairs.json"), installed) << c.what;
    EXPECT_EQ(rig.file("gps_mirror.json"), mirrorFile) << c.what;
    EXPECT_EQ(rig.restarts, 0) << c.what;
  }
}

// pkexec uses 126 and 127 itself when authorization is dismissed or not obtained, so a code of
// this program with either value could not be told from that.
TEST(ApplyPlan, AFailedRestartIsNotSuccessAndNeverAnElevationCode) {
  ApplyRig rig;
  rig.restartWorks = false;
  const int code = rig.apply(R"({"pairs": [{"index": null, "a": "ttyVP3", "b": null}], "remove": []})");
  EXPECT_EQ(code, kRestartFailed);
  // The files are written before the restart and stay in place when it fails.
  EXPECT_NE(rig.file("virtual_pairs.json"), "<none>");
  for (int c : {kDone, kBadArguments, kBadPlan, kPlanRejected, kWriteFailed, kRestartFailed}) {
    EXPECT_NE(c, 126);
    EXPECT_NE(c, 127);
  }
}

TEST(ApplyPlan, AFolderThatCannotBeWrittenFailsTheWrite) {
  ApplyRig rig;
  // A regular file takes the place of the machine folder. The plan itself is valid and asks for no
  // change, so the failure can only come from the folder.
  rig.dir.write("quarnel", "a file where the folder should be");
  const int code = rig.apply(R"({"pairs": [], "remove": []})");
  EXPECT_EQ(code, kWriteFailed) << rig.log.str();
  EXPECT_NE(rig.log.str().find("Writing failed"), std::string::npos);
  EXPECT_EQ(rig.restarts, 0);
}

}  // namespace
}  // namespace kelvaro
