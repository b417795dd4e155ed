/*
 * Pins down how a plan of pair changes behaves, from its text form to the objections raised
 * against it. Encoding and decoding are checked as a round trip, while the problem tests run plans
 * against one fixed list of installed pairs and compare the whole result, order included. Text
 * that is not a plan makes decoding throw, whereas a plan that reads well but cannot be carried
 * out yields a list of problems.
 */
#include "gps/mirror/port_plan.h"

#include <gtest/gtest.h>

namespace gps {
namespace {

using K = PlanProblemKind;

PlanProblem named(K kind, const std::string& name) { return {kind, std::nullopt, name}; }
PlanProblem numbered(K kind, int pair) { return {kind, pair, std::nullopt}; }
PlanProblem bare(K kind) { return {kind, std::nullopt, std::nullopt}; }

// Pair 2 has an identifier as its end A, and pair 3 bears a name that a new pair could not take.
// The cases below rely on both when they keep, remove or reuse these names.
const std::vector<Com0comPair> kInstalled = {
    {1, "ttyVP5", "CNCB1"},
    {2, "CNCA2", "ttyVP6"},
    {3, "odd name", "CNCB3"},
};

TEST(PortPlanEncode, WritesKeysInOrderAndTheThreeMirrorForms) {
  PortPlan plan;
  plan.pairs = {{std::nullopt, std::nullopt, std::nullopt}, {1, "ttyVP5", std::nullopt}};
  plan.remove = {2};
  // With neither a mirror nor mirrorOff set, the "mirror" key is left out altogether instead of
  // being written as null.
  EXPECT_EQ(plan.encode(),
            "{\n  \"pairs\": [\n    {\n      \"index\": null,\n      \"a\": null,\n      \"b\": null\n    },\n"
            "    {\n      \"index\": 1,\n      \"a\": \"ttyVP5\",\n      \"b\": null\n    }\n  ],\n"
            "  \"remove\": [\n    2\n  ]\n}");
  plan.mirrorOff = true;
  EXPECT_NE(plan.encode().find("\"mirror\": null"), std::string::npos);
  // The mirror wins over mirrorOff, which is still true here: an object is written, not null.
  plan.mirror = MirrorSpec{"/dev/ttyUSB0", 9600, {{"ttyVP5", kMapProgramLabel}}};
  EXPECT_EQ(plan.toJson()["mirror"].dump(),
            R"({"source":"/dev/ttyUSB0","baud":9600,"outputs":[{"readSide":"ttyVP5","label":"Map program"}]})");
  plan.mirrorOff = false;  // a plan with a mirror reads back without the flag
  EXPECT_EQ(decodePortPlan(plan.encode()), plan);
}

TEST(PortPlanProblems, FollowTheRulesInOrder) {
  struct Case {
    const char* what;
    PortPlan plan;
    std::vector<PlanProblem> problems;
  };
  auto keep = [](int n, std::optional<std::string> a, std::optional<std::string> b) { return PairSpec{n, a, b}; };
  // invalidName keeps the spelling given, while nameTwice reports the upper-case form. Pair 3 may
  // keep "ODD NAME" since it already bears it, yet a new pair may not take it even when pair 3 is
  // removed. With ttyVP7 met three times, the first is accepted and the second and third each add
  // a problem.
  const std::vector<Case> cases = {
      {"sound", {{keep(1, "ttyVP5", {}), keep(2, {}, "ttyVP6"), keep(3, "odd name", {})}, {}, {}, false}, {}},
      {"unknown and removed pairs",
       {{keep(9, {}, {}), keep(2, {}, "ttyVP6")}, {2}, {}, false},
       {numbered(K::pairMissing, 9), numbered(K::pairChangedAndRemoved, 2)}},
      {"new names checked, borne names pass, case ignored",
       {{{std::nullopt, "ttyVP0", "ttyVP1000"}, keep(3, {}, "ODD NAME"), {std::nullopt, "cnca7", std::nullopt}},
        {1, 2}, {}, false},
       {named(K::invalidName, "ttyVP0"), named(K::invalidName, "ttyVP1000")}},
      {"another pair may not take an unusable name",
       {{{std::nullopt, "odd name", std::nullopt}}, {3}, {}, false},
       {named(K::invalidName, "odd name")}},
      {"both ends of one pair alike", {{{std::nullopt, "ttyVP9", "ttyvp9"}}, {1, 2, 3}, {}, false},
       {named(K::nameTwice, "TTYVP9")}},
      {"end A of pair 1 named like end B of untouched pair 2",
       {{keep(1, "ttyVP6", {})}, {3}, {}, false},
       {named(K::nameTwice, "TTYVP6")}},
      {"a name met three times gives two",
       {{{std::nullopt, "ttyVP7", {}}, {std::nullopt, "ttyVP7", {}}, {std::nullopt, {}, "ttyVP7"}}, {1, 2, 3}, {}, false},
       {named(K::nameTwice, "TTYVP7"), named(K::nameTwice, "TTYVP7")}},
      {"mirror without copies", {{}, {}, MirrorSpec{"/dev/ttyUSB0", 4800, {}}, false}, {bare(K::noCopies)}},
      {"read side twice in another case, then read side of a removed pair, then own copy",
       {{keep(1, "ttyVP5", {})}, {2},
        MirrorSpec{"TTYVP5", 4800, {{"ttyVP5", kMapProgramLabel}, {"TtyVp5", kAppLabel}, {"ttyVP6", kAppLabel}}}, false},
       {named(K::readSideTwice, "TtyVp5"), named(K::readSideNoPair, "ttyVP6"), bare(K::readsOwnCopy)}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plan.problems(kInstalled), c.problems) << c.what;
}

TEST(PortPlanProblems, TextFormsNameTheValue) {
  EXPECT_EQ(numbered(K::pairMissing, 4).toString(), "pair 4 does not exist");
  EXPECT_EQ(named(K::invalidName, "x").toString(), "\"x\" is not a usable port name");
  EXPECT_EQ(bare(K::readsOwnCopy).toString(), "the mirror cannot read from its own copy");
}

TEST(PortPlanDecode, RejectsWhatIsNotAPlan) {
  const std::vector<std::string> broken = {
      "not json",
      "[]",
      R"({"remove": []})",
      R"({"pairs": [], "remove": ["1"]})",
      R"({"pairs": [{"index": 1.5}], "remove": []})",
      R"({"pairs": [{"a": 3}], "remove": []})",
      R"({"pairs": [], "remove": [], "mirror": {"source": "x", "baud": 0, "outputs": []}})",
      R"({"pairs": [], "remove": [], "mirror": {"source": "x", "baud": 4800, "outputs": [{"readSide": 1}]}})",
      R"({"pairs": [], "remove": [], "mirror": {"source": "x", "baud": 4800, "outputs": [[[["deep"]]]]}})",
      "{\"pairs\": [], \"remove\": [], \"x\": \"" + std::string(65 * 1024, 'x') + "\"}",
  };
  // A syntax error, a wrong type and an oversized text all surface as the same exception type, so
  // one handler is enough. The message is cut to 80 characters because the last text is over 64
  // KiB.
  for (const auto& text : broken) EXPECT_THROW(decodePortPlan(text), std::invalid_argument) << text.substr(0, 80);
}

}  // namespace
}  // namespace gps
