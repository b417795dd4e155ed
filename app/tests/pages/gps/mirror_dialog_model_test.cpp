/*
 * Checks the rules behind the mirror dialog without any widgets. `loaded` fills a model with three
 * installed port pairs, an optional mirror configuration, the listed ports and the port the GPS
 * has open. The tests then edit rows, names and roles and read what the model derives from them:
 * options, problems, warnings, the list of changes and the final plan. Texts are compared word for
 * word, so the locale is set to English before each test.
 */
#include "ui/pages/gps/mirror_dialog_model.h"

#include <gtest/gtest.h>

#include "i18n/locale_settings.h"

namespace ui {
namespace {

// The source is a parameter because one test needs the configured port to be the printer's as
// well. The rate is the same for every caller.
gps::GpsMirrorConfig mirrorFile(std::vector<gps::GpsMirrorOutput> outputs, std::string source = "/dev/ttyUSB0") {
  gps::GpsMirrorConfig config;
  config.sourcePort = std::move(source);
  config.baudRate = 9600;
  config.outputs = std::move(outputs);
  return config;
}

class MirrorDialogModelTest : public ::testing::Test {
 protected:
  void SetUp() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }

  // Pair 0: ttyVP3 <-> hidden, pair 1: hidden <-> ttyVP4, pair 2: ttyVP7 <-> ttyVP8.
  MirrorDialogModel loaded(std::optional<gps::GpsMirrorConfig> config = std::nullopt,
                           std::vector<std::string> ports = {"/dev/ttyUSB0", "/dev/ttyUSB1"},
                           std::optional<std::string> connected = std::nullopt) {
    MirrorDialogModel model;
    model.loaded(std::move(config),
                 {std::nullopt, {{0, "ttyVP3", "CNCB0"}, {1, "CNCA1", "ttyVP4"}, {2, "ttyVP7", "ttyVP8"}}}, {},
                 std::move(ports), std::move(connected));
    return model;
  }
  // Folds the enabled flag into the text, so one comparison covers both: a disabled entry ends in
  // " [off]".
  static std::vector<QString> labels(const std::vector<MirrorOption>& options) {
    std::vector<QString> out;
    for (const auto& o : options) out.push_back(o.label + (o.enabled ? "" : " [off]"));
    return out;
  }
};

TEST_F(MirrorDialogModelTest, LoadsRowsWithHiddenEndsAndRolesFromTheFile) {
  // The outputs name the hidden end first and the port to open second. "CNCB0" is the b end of
  // pair 0 and "CNCA1" the a end of pair 1, so the roles land on rows 0 and 1, and row 2 gets
  // none.
  const auto model = loaded(mirrorFile({{"CNCB0", "/dev/ttyVP3", "Map program"}, {"CNCA1", "/dev/ttyVP4", "Quorvane"}}));
  EXPECT_EQ(model.phase, MirrorPhase::choosing);
  ASSERT_EQ(model.rows.size(), 3u);
  EXPECT_EQ(model.rows[0], (MirrorRow{0, "ttyVP3", std::nullopt, MirrorRole::map, false}));
  EXPECT_EQ(model.rows[1], (MirrorRow{1, std::nullopt, "ttyVP4", MirrorRole::app, false}));
  EXPECT_EQ(model.rows[2].role, MirrorRole::none);
  EXPECT_EQ(model.source, "/dev/ttyUSB0");
  EXPECT_EQ(model.nameOptions(0, MirrorEnd::b).front().label, "CNCB0 (hidden)");

  // A file whose only output is this program's copy keeps that role.
  const auto appOnly = loaded(mirrorFile({{"CNCA1", "/dev/ttyVP4", "Quorvane"}}));
  EXPECT_EQ(appOnly.rows[1].role, MirrorRole::app);
  EXPECT_FALSE(appOnly.rowWith(MirrorRole::map));
  // Without a file the source is the GPS's open port when it is a candidate.
  EXPECT_EQ(loaded(std::nullopt, {"/dev/ttyUSB0"}, "/dev/ttyUSB0").source, "/dev/ttyUSB0");
  EXPECT_EQ(loaded(std::nullopt, {"/dev/ttyUSB0"}, "/dev/ttyS9").source, std::nullopt);
}

TEST_F(MirrorDialogModelTest, RemovingANewRowDeletesItAndAnInstalledOneStaysStruck) {
  auto model = loaded(mirrorFile({{"CNCB0", "/dev/ttyVP3", "Map program"}}));
  model.addPair();
  // The three installed pairs are rows 0 to 2, so the new one is row 3.
  ASSERT_EQ(model.rows.size(), 4u);
  model.removeRow(3);
  EXPECT_EQ(model.rows.size(), 3u);
  model.removeRow(0);
  EXPECT_TRUE(model.rows[0].removed);
  EXPECT_EQ(model.rows[0].role, MirrorRole::none);
  EXPECT_TRUE(model.changes().contains("Pair 0 (ttyVP3 ⟷ CNCB0) is removed"));
  model.undoRemove(0);
  // Undo brings the row back but not its role: row 0 was the map program's before the removal and
  // has no role now.
  EXPECT_EQ(model.rows[0], (MirrorRow{0, "ttyVP3", std::nullopt, MirrorRole::none, false}));
}

TEST_F(MirrorDialogModelTest, RolesMoveAndUndecidedRowsAreProblems) {
  auto model = loaded();
  model.setRole(0, MirrorRole::map);
  model.setRole(1, MirrorRole::map);
  // A role belongs to one row at a time, so giving it to row 1 takes it from row 0.
  EXPECT_EQ(model.rows[0].role, MirrorRole::none);
  EXPECT_EQ(model.rows[1].role, MirrorRole::map);

  model.setRole(2, MirrorRole::app);  // both ends named
  model.addPair();
  model.setRole(3, MirrorRole::map);  // both ends hidden
  EXPECT_EQ(model.problems(), (QStringList{"New: give one end a port name for the program to open.",
                                           "Pair 2: leave one end hidden - that is the one the mirror writes into."}));
  EXPECT_FALSE(model.canApply());
}

TEST_F(MirrorDialogModelTest, NameChoicesDisableNamesOfOtherLiveEndsAndWarnOnListedPorts) {
  auto model = loaded(std::nullopt, {"/dev/ttyUSB0", gps::deviceFolder().string() + "/ttyVP9"});
  const auto options = labels(model.nameOptions(0, MirrorEnd::a));
  EXPECT_EQ(options[0], "CNCA0 (hidden)");
  EXPECT_EQ(options[1], "ttyVP3");  // its own name
  // Entry 0 is the hidden name and the port names follow from ttyVP3, so in the entries checked
  // here index i stands for ttyVP(i + 2): 2 is ttyVP4, 4 is ttyVP6, 7 is ttyVP9. With 62 port
  // names the list has 63 entries.
  EXPECT_EQ(options[2], "ttyVP4 (used by another pair) [off]");
  EXPECT_EQ(options[4], "ttyVP6");
  EXPECT_EQ(options[7], "ttyVP9 (in use)");
  EXPECT_EQ(options.size(), 1u + 62u);

  // A removed row's names are free again.
  model.removeRow(1);
  EXPECT_EQ(labels(model.nameOptions(0, MirrorEnd::a))[2], "ttyVP4");

  model.setName(0, MirrorEnd::a, "ttyVP9");
  // The port was listed with its folder and is matched by its bare name. A clash of this kind is a
  // warning, not a problem, so Apply stays possible.
  EXPECT_EQ(model.warnings(), (QStringList{"ttyVP9 is already in use by something else in the computer. Two devices "
                                           "with the same name collide."}));
  EXPECT_TRUE(model.problems().isEmpty());
  EXPECT_TRUE(model.canApply());
}

TEST_F(MirrorDialogModelTest, SourceChoicesLeaveOutMirroredEndsAndGuardThePrintersPort) {
  auto model = loaded(mirrorFile({{"CNCB0", "/dev/ttyVP3", "Map program"}}, "/dev/ttyUSB1"));
  model.printerPorts = {"/dev/ttyUSB0", "/dev/ttyUSB1"};
  // ttyVP3 is missing because the mirror already writes to that pair. Both USB ports are the
  // printer's, but /dev/ttyUSB1 is the configured source and so stays enabled.
  EXPECT_EQ(labels(model.sourceOptions()),
            (std::vector<QString>{"Search automatically", "/dev/ttyUSB0 (used by the printer) [off]", "/dev/ttyUSB1",
                                  "ttyVP4", "ttyVP7", "ttyVP8"}));
  // The printer's port stands at index 1 but is disabled, so the entry shown for it is 0, the
  // automatic search.
  EXPECT_EQ(shownOption(model.sourceOptions(), "/dev/ttyUSB0"), 0u);
}

TEST_F(MirrorDialogModelTest, ApplyNeedsAChangeOrAMirror) {
  auto model = loaded();
  EXPECT_TRUE(model.changes().isEmpty());
  EXPECT_FALSE(model.canApply());

  auto mirrored = loaded(mirrorFile({{"CNCB0", "/dev/ttyVP3", "Map program"}}));
  EXPECT_TRUE(mirrored.changes().isEmpty());
  EXPECT_TRUE(mirrored.canApply());  // applied again
  // This was the only role. With a mirror in place, having none left is a change of its own, and
  // the plan carries it as an explicit null.
  mirrored.setRole(0, MirrorRole::none);
  EXPECT_EQ(mirrored.changes(), QStringList{"The mirror is turned off"});
  EXPECT_TRUE(mirrored.plan(std::nullopt).mirrorOff);
  EXPECT_NE(mirrored.plan(std::nullopt).encode().find("\"mirror\": null"), std::string::npos);
}

TEST_F(MirrorDialogModelTest, ChangesListRenamesNewPairsAndTheMirror) {
  auto model = loaded();
  // The hidden end of pair 0 changes sides: a loses its name and falls back to CNCA0, and b
  // becomes ttyVP5. The mirror's output for this row is therefore ttyVP5, no longer ttyVP3.
  model.setName(0, MirrorEnd::a, std::nullopt);
  model.setName(0, MirrorEnd::b, "ttyVP5");
  model.addPair();
  model.setName(3, MirrorEnd::a, "ttyVP6");
  model.setRole(0, MirrorRole::map);
  model.setRole(1, MirrorRole::app);
  EXPECT_EQ(model.changes(),
            (QStringList{"Pair 0: ttyVP3 is renamed to CNCA0", "Pair 0: CNCB0 is renamed to ttyVP5",
                         "New pair: ttyVP6 ⟷ Default (hidden)",
                         "The mirror reads whichever port answers and copies to ttyVP5 (Map program) and ttyVP4 (Quorvane)"}));
  const auto plan = model.plan(gps::MirrorSpec{"/dev/ttyUSB0", 4800, model.outputs()});
  EXPECT_EQ(plan.pairs.size(), 4u);
  // A new pair has no number yet, and its unnamed end stays empty in the plan.
  EXPECT_EQ(plan.pairs[3], (gps::PairSpec{std::nullopt, "ttyVP6", std::nullopt}));
  EXPECT_EQ(plan.mirror->outputs,
            (std::vector<gps::MirrorOutputSpec>{{"ttyVP5", "Map program"}, {"ttyVP4", "Quorvane"}}));
}

}  // namespace
}  // namespace ui
