/*
 * Drives the panel that picks the GPS mirror's source port, inside the real settings page and
 * against a JSON file in a temporary ProgramData folder. A test writes the file first, then calls
 * open(), which declares the ports, builds the page and waits for loading to end. After that it
 * acts through choose() or a click on the manage button. Results are read from the widgets, from
 * the panel's config in memory and from the file on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gps/mirror_config.h"
#include "gps_page_test_support.h"
#include "shared_theme/app_spacing.h"
#include "testing/temp_dir.h"
#include "ui/pages/gps/gps_settings_page.h"
#include "ui/pages/gps/mirror_source_panel.h"
#include "ui/shell/widgets/message_bars.h"

namespace {

using gps_page_tests::GpsRig;
using gps_page_tests::waitUntil;

// The second output has no label key. A save writes "label":"" for it, so a rewritten file differs
// from this text even with the same source.
const std::string kTwoOutputs =
    R"({"sourcePort":"ttyUSB9","baudRate":9600,"outputs":[{"hubSide":"CNCA0","readSide":"ttyVP3","label":""},)"
    R"({"hubSide":"CNCA1","readSide":"ttyVP4"}]})";

class MirrorSourcePanelTest : public ::testing::Test {
 protected:
  // The old value is copied, since the pointer from getenv may not outlive setenv. The variable
  // must name the temporary folder before a page is built, because the panel finds its file below
  // it.
  MirrorSourcePanelTest() {
    if (const char* old = std::getenv("ProgramData")) _oldProgramData = old;
    setenv("ProgramData", dir.path().c_str(), 1);
    rig.inUse = {"ttyUSB1", "ttyVP3", "CNCA1", "ttyS0"};
  }
  ~MirrorSourcePanelTest() override {
    // The page goes first, while the variable still names the temporary folder and the rig and
    // strings are alive.
    page.reset();
    if (_oldProgramData) {
      setenv("ProgramData", _oldProgramData->c_str(), 1);
    } else {
      unsetenv("ProgramData");
    }
  }

  std::filesystem::path file() const { return dir.path() / "quarnel" / "gps_mirror.json"; }
  void writeFile(const std::string& text) const { dir.write("quarnel/gps_mirror.json", text); }

  // The page over listed ports; returns once the panel has read the file.
  void open(const std::vector<std::string>& listed) {
    for (const auto& name : listed) testing_support::FakeSerialPorts::use().declare(name, "/dev/null");
    rig.start();
    rig.listed();
    ui::GpsPageServices services{.gps = *rig.gps, .strings = strings, .timers = rig.clock};
    // Stands in for the set-up and has no co_await, so it never suspends. The file is written
    // whatever the result is, so a test can report failure after the file has changed.
    services.openMirrorSetup = [this](QWidget* parent) -> QCoro::Task<bool> {
      ++setUps;
      EXPECT_NE(parent, nullptr);
      if (setUpWrites) writeFile(*setUpWrites);
      co_return setUpResult;
    };
    page = std::make_unique<ui::GpsSettingsPage>(std::move(services));
    page->resize(1045, 640);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !panel()->loading(); }));
  }
  ui::MirrorSourcePanel* panel() const { return page->mirrorPanel(); }
  QStringList choices() const {
    QStringList names;
    for (int i = 0; i < panel()->sourceChoice()->count(); ++i) names << panel()->sourceChoice()->itemText(i);
    return names;
  }
  // Chooses `name` in the source drop-down and waits for the panel.
  void choose(const QString& name) {
    // The spy is made before the change, so a signal sent at once is counted and need not be
    // waited for.
    QSignalSpy settled(panel(), &ui::MirrorSourcePanel::settled);
    auto* combo = panel()->sourceChoice();
    const int index = combo->findText(name);
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    // Qt sends activated for a choice by the user but not for setCurrentIndex, so it is sent by
    // hand.
    emit combo->activated(index);
    if (name.toStdString() != panel()->config()->sourcePort) {
      ASSERT_TRUE(!settled.isEmpty() || settled.wait(30000));
    }
  }

  testing_support::TempDir dir;
  GpsRig rig;
  ui::GpsStringsHolder strings;
  std::unique_ptr<ui::GpsSettingsPage> page;
  int setUps = 0;
  bool setUpResult = false;
  std::optional<std::string> setUpWrites;

 private:
  std::optional<std::string> _oldProgramData;
};

TEST_F(MirrorSourcePanelTest, WithoutAUsableFileItSaysSoAndOffersTheSetUp) {
  // The output in the second text lacks its readSide, which makes the file unusable. The missing
  // baudRate does not: other tests here read configs without one.
  for (const std::string text : {"", R"({"sourcePort":"ttyUSB9","outputs":[{"hubSide":"CNCA0"}]})"}) {
    SCOPED_TRACE(text);
    if (!text.empty()) writeFile(text);
    page.reset();
    open({});
    EXPECT_FALSE(panel()->config());
    EXPECT_TRUE(panel()->notSetUpLabel()->isVisible());
    EXPECT_EQ(panel()->notSetUpLabel()->text(), "The GPS mirror is not set up on this computer.");
    EXPECT_EQ(panel()->manageButton()->text(), "Ports and mirror");
    EXPECT_GE(panel()->manageButton()->height(), shared_theme::kMinimumTarget) << "a glove's target";
    EXPECT_FALSE(panel()->sourceChoice()->isVisible());
    const int before = setUps;
    QTest::mouseClick(panel()->manageButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return setUps == before + 1; }));
    if (!text.empty()) {
      EXPECT_EQ(testing_support::TempDir::read(file()), text) << "left as it was";
    }
  }
}

TEST_F(MirrorSourcePanelTest, OffersTheListedPortsButNoOutputsAndAlwaysTheSource) {
  writeFile(kTwoOutputs);
  open({"ttyUSB1", "ttyVP3", "CNCA1", "ttyS0"});
  ASSERT_TRUE(panel()->config());
  EXPECT_TRUE(panel()->sourceChoice()->isVisible());
  // ttyVP3 is one output's readSide and CNCA1 another's hubSide, so both are dropped although they
  // are listed. ttyUSB9 is not listed, but stays as the file's source.
  EXPECT_EQ(choices(), (QStringList{"ttyS0", "ttyUSB1", "ttyUSB9"}));
  EXPECT_EQ(panel()->sourceChoice()->currentText(), "ttyUSB9");
  EXPECT_EQ(panel()->outputsLabel()->text(), "Map program: ttyVP3   Quorvane: ttyVP4");
  EXPECT_FALSE(panel()->savedLabel()->isVisible());

  // The choice follows the listing.
  testing_support::FakeSerialPorts::use().declare("ttyUSB2", "/dev/null");
  rig.listAgain();
  EXPECT_EQ(choices(), (QStringList{"ttyS0", "ttyUSB1", "ttyUSB2", "ttyUSB9"}));
  EXPECT_EQ(panel()->sourceChoice()->currentText(), "ttyUSB9");
}

// A known label outranks the position: a first output labelled Quorvane is shown as Quorvane. With
// an unknown label such as "x" the position decides, and the first output is the map program.
TEST_F(MirrorSourcePanelTest, RoleLabelsFollowTheOutputsLabels) {
  struct Case {
    std::string outputs;
    QString shown;
  };
  const std::vector<Case> cases{
      {R"([{"hubSide":"CNCA0","readSide":"ttyVP3","label":"Quorvane"}])", "Quorvane: ttyVP3"},
      {R"([{"hubSide":"CNCA0","readSide":"ttyVP3","label":"x"}])", "Map program: ttyVP3"},
      {R"([])", ""},
  };
  for (const auto& c : cases) {
    const auto config = gps::GpsMirrorConfig::parse(R"({"sourcePort":"S","outputs":)" + c.outputs + "}");
    ASSERT_TRUE(config);
    EXPECT_EQ(ui::mirrorOutputsText(*config, strings.current().mirror), c.shown);
  }
}

TEST_F(MirrorSourcePanelTest, ChoosingAnotherSourceSavesItAndTheCurrentOneWritesNothing) {
  writeFile(kTwoOutputs);
  open({"ttyUSB1"});
  const auto before = std::filesystem::last_write_time(file());
  choose("ttyUSB9");
  QCoreApplication::processEvents();
  // Text and time are both compared, because a rewrite with equal content would show in the time
  // alone.
  EXPECT_EQ(testing_support::TempDir::read(file()), kTwoOutputs);
  EXPECT_EQ(std::filesystem::last_write_time(file()), before);
  EXPECT_FALSE(panel()->savedLabel()->isVisible());

  choose("ttyUSB1");
  const auto saved = gps::GpsMirrorConfig::read(file());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->toJson().dump(),
            R"({"sourcePort":"ttyUSB1","baudRate":9600,"outputs":[{"hubSide":"CNCA0","readSide":"ttyVP3","label":""},)"
            R"({"hubSide":"CNCA1","readSide":"ttyVP4","label":""}]})");
  EXPECT_EQ(panel()->config()->sourcePort, "ttyUSB1");
  EXPECT_TRUE(panel()->savedLabel()->isVisible());
  EXPECT_EQ(panel()->savedLabel()->text(), "Saved. The change takes effect after the computer is restarted.");
  EXPECT_EQ(choices(), (QStringList{"ttyUSB1"})) << "the old source is no longer listed";
}

TEST_F(MirrorSourcePanelTest, AFailedSaveTellsThePathAndTheErrorAndChangesNothing) {
  writeFile(kTwoOutputs);
  open({"ttyUSB1"});
  // The file cannot be replaced: a folder has taken its name.
  std::filesystem::remove(file());
  // open() has already read the config, so the panel can still try to save. Replacing a folder by
  // a file fails with the system's text "Is a directory".
  std::filesystem::create_directory(file());
  choose("ttyUSB1");
  const auto bar = page->messageBars()->current();
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->text.toStdString(), "Could not save " + file().string() + ": Is a directory");
  EXPECT_EQ(bar->kind, ui::shell::MessageKind::error);
  EXPECT_EQ(panel()->config()->sourcePort, "ttyUSB9");
  EXPECT_EQ(panel()->sourceChoice()->currentText(), "ttyUSB9");
  EXPECT_FALSE(panel()->savedLabel()->isVisible());
  EXPECT_TRUE(std::filesystem::is_directory(file()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()), {}), 1)
      << "no temporary file stays";
}

TEST_F(MirrorSourcePanelTest, ASuccessfulSetUpReadsTheFileAgain) {
  writeFile(kTwoOutputs);
  open({"ttyUSB1"});
  choose("ttyUSB1");
  ASSERT_TRUE(panel()->savedLabel()->isVisible());

  // A set-up that did not succeed changes nothing.
  setUpWrites = R"({"sourcePort":"ttyS5","outputs":[{"hubSide":"CNCA3","readSide":"ttyVP9"}]})";
  QTest::mouseClick(panel()->manageButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return setUps == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(panel()->config()->sourcePort, "ttyUSB1");
  EXPECT_TRUE(panel()->savedLabel()->isVisible());

  // setUpWrites is still set, so the same text is written again. The result alone differs, and it
  // decides whether the panel reads the file.
  setUpResult = true;
  QSignalSpy settled(panel(), &ui::MirrorSourcePanel::settled);
  QTest::mouseClick(panel()->manageButton(), Qt::LeftButton);
  ASSERT_TRUE(!settled.isEmpty() || settled.wait(30000));
  EXPECT_EQ(setUps, 2);
  EXPECT_EQ(panel()->config()->sourcePort, "ttyS5");
  EXPECT_EQ(panel()->outputsLabel()->text(), "Map program: ttyVP9");
  EXPECT_FALSE(panel()->savedLabel()->isVisible());
}

}  // namespace
