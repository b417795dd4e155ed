/*
 * Drives the GPS settings page the way an operator does, over simulated receivers on named ports.
 * Each test creates its receivers, calls `open` to start the rig and show the page, then picks
 * from the port and rate lists and mostly goes on to click the connect button. What happened is
 * read back from the widgets, the stored preferences and the connection state of the GPS
 * component. Timed steps, such as an error bar going away, are reached by advancing the rig's
 * clock instead of waiting.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "gps_page_test_support.h"
#include "i18n/locale_settings.h"
#include "ui/pages/gps/gps_settings_page.h"
#include "ui/pages/gps/mirror_source_panel.h"
#include "ui/shell/widgets/message_bars.h"

namespace {

using namespace std::chrono_literals;
using gps_page_tests::GpsRig;
using gps_page_tests::waitUntil;
using Kind = gps::SerialPortConnectionState::Kind;
using testing_support::SimulatedGpsReceiver;

// The receivers are locals of the test body and the fixture keeps only their addresses. They are
// gone when TearDown runs, so nothing there may use `_receivers`.
class GpsSettingsPageTest : public ::testing::Test {
 protected:
  // The page goes first, while the rig and the strings it was given still exist. The locale is
  // shared by the whole process, so English is put back for the tests that follow.
  void TearDown() override {
    page.reset();
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  }

  // The page over a GPS component that lists `receivers`.
  void open(std::vector<SimulatedGpsReceiver*> receivers) {
    _receivers = std::move(receivers);
    for (auto* r : _receivers) rig.inUse.insert(r->portName());
    rig.start();
    rig.listed();
    page = std::make_unique<ui::GpsSettingsPage>(ui::GpsPageServices{
        .gps = *rig.gps, .strings = strings, .timers = rig.clock, .openMirrorSetup = {}, .currentPositionMap = {}});
    page->resize(1045, 640);
    page->show();
    QCoreApplication::processEvents();
  }

  QComboBox* ports() const { return page->connectionPanel()->configPanel()->portDropdown()->comboBox(); }
  QComboBox* rates() const { return page->connectionPanel()->configPanel()->baudDropdown()->comboBox(); }
  ui::ConnectButton* button() const { return page->connectionPanel()->connectButton(); }
  // Setting the index from code does not make Qt emit `activated`, which is kept for a user's
  // choice, so it is emitted by hand. A text that is not in the list ends the helper before the
  // index is touched.
  void choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    QCoreApplication::processEvents();
  }
  // Waits for whatever state is passed in, errors included, with the fixture's receivers handed to
  // the rig. When the state does not come, each GPS console line becomes a failure message, so the
  // log shows how far the connection got.
  bool connectedOr(Kind kind) {
    const bool ok = rig.until([&] { return rig.state() == kind; }, _receivers);
    if (!ok) {
      for (const auto& line : rig.console) ADD_FAILURE() << "GPS console: " << line;
    }
    return ok;
  }
  // The bars shown so far, in order.
  std::vector<std::string> barsShown;
  // Call it after `open`, since it needs the page's bars. The signal also comes when a bar leaves
  // and none is current; that case adds nothing, so the list holds shown bars only.
  void recordBars() {
    QObject::connect(page->messageBars(), &ui::shell::MessageBars::currentChanged, [this] {
      if (auto bar = page->messageBars()->current()) barsShown.push_back(bar->text.toStdString());
    });
  }

  GpsRig rig;
  ui::GpsStringsHolder strings;
  std::unique_ptr<ui::GpsSettingsPage> page;

 private:
  std::vector<SimulatedGpsReceiver*> _receivers;
};

TEST_F(GpsSettingsPageTest, ChoosingAPortEnablesConnectAndTheDropDownsFollowTheConnection) {
  SimulatedGpsReceiver rx("ttyUSB1", 9600);
  open({&rx});
  EXPECT_EQ(ports()->currentIndex(), -1);
  EXPECT_FALSE(button()->isEnabled()) << "no port chosen";
  EXPECT_EQ(button()->shownText(), "Connect");
  EXPECT_EQ(ports()->itemData(0, Qt::UserRole + 1).toString().toStdString(),
            rig.gps->portEnumeratorRepository().ports()->front().description)
      << "the open list shows the port's description";

  choose(ports(), "ttyUSB1");
  EXPECT_EQ(rig.preferences.strings["portName"], "ttyUSB1");
  EXPECT_TRUE(button()->isEnabled());
  EXPECT_TRUE(rx.openings().empty()) << "choosing does not connect";
  EXPECT_EQ(rig.state(), Kind::initial);

  choose(rates(), "9600");
  EXPECT_EQ(rig.preferences.ints["baudRate"], 9600);
  QTest::mouseClick(button(), Qt::LeftButton);
  // The wait ends at the first state that is not `initial`. A fast connection may already be past
  // `connecting` by then, so the checks of that state are made only if it is still seen.
  ASSERT_TRUE(waitUntil([&] { return rig.state() != Kind::initial; }));
  if (rig.state() == Kind::connecting) {
    EXPECT_EQ(button()->shownText(), "Connecting");
    EXPECT_TRUE(button()->spinning());
    EXPECT_EQ(button()->toolTip(), "Connecting to ttyUSB1 at 9600 baud");
    EXPECT_FALSE(ports()->isEnabled());
    EXPECT_FALSE(rates()->isEnabled());
  }
  ASSERT_TRUE(connectedOr(Kind::connected));
  EXPECT_EQ(rx.openings().front().baud, 9600);
  EXPECT_EQ(button()->shownText(), "Disconnect");
  EXPECT_FALSE(button()->spinning());
  EXPECT_FALSE(ports()->isEnabled());
  EXPECT_FALSE(rates()->isEnabled());

  QTest::mouseClick(button(), Qt::LeftButton);
  EXPECT_EQ(rig.state(), Kind::closed);
  EXPECT_EQ(button()->shownText(), "Connect");
  EXPECT_TRUE(ports()->isEnabled());
  EXPECT_TRUE(rates()->isEnabled());
  EXPECT_EQ(ports()->currentText(), "ttyUSB1");
}

TEST_F(GpsSettingsPageTest, ASavedPortThatIsNotListedIsNoSelection) {
  SimulatedGpsReceiver rx("ttyUSB1", 4800);
  // Set before `open`, so that the page finds the name of an absent port when it is built.
  rig.preferences.strings["portName"] = "ttyUSB7";
  open({&rx});
  EXPECT_EQ(ports()->count(), 1);
  EXPECT_EQ(ports()->currentIndex(), -1);
  EXPECT_FALSE(button()->isEnabled());
  // A listing with the same ports leaves the entries as they are.
  const int rebuilds = page->connectionPanel()->configPanel()->portDropdown()->rebuilds();
  rig.listAgain();
  EXPECT_EQ(page->connectionPanel()->configPanel()->portDropdown()->rebuilds(), rebuilds);
  // From here two ports exist. The next listing differs from the last one, so the entries are
  // rebuilt exactly once.
  SimulatedGpsReceiver second("ttyUSB2", 4800);
  rig.listAgain();
  EXPECT_EQ(ports()->count(), 2);
  EXPECT_EQ(page->connectionPanel()->configPanel()->portDropdown()->rebuilds(), rebuilds + 1);
  EXPECT_EQ(ports()->currentIndex(), -1);
}

TEST_F(GpsSettingsPageTest, AutoRemovesTheSavedRateAndTheFoundRateShowsAfterConnecting) {
  SimulatedGpsReceiver rx("ttyUSB1", 38400);
  open({&rx});
  choose(ports(), "ttyUSB1");
  choose(rates(), "4800");
  EXPECT_EQ(rig.preferences.ints["baudRate"], 4800);
  choose(rates(), "Auto");
  // `contains` is used because reading with `[]` would itself add the key.
  EXPECT_FALSE(rig.preferences.ints.contains("baudRate"));
  EXPECT_EQ(rates()->currentText(), "Auto");

  QTest::mouseClick(button(), Qt::LeftButton);
  ASSERT_TRUE(connectedOr(Kind::connected));
  // Auto stored no rate; connecting stores the one that was found, 38400, and the list moves from
  // Auto to it.
  EXPECT_EQ(rig.preferences.ints["baudRate"], 38400);
  EXPECT_EQ(rates()->currentText(), "38400");
}

TEST_F(GpsSettingsPageTest, AConnectionErrorShowsOneRedBarPerErrorState) {
  SimulatedGpsReceiver rx("ttyUSB1", 9600);
  rx.silent = true;
  open({&rx});
  choose(ports(), "ttyUSB1");
  choose(rates(), "9600");
  recordBars();
  const std::string error = "Failed to receive data from port ttyUSB1 with baud rate 9600";

  QTest::mouseClick(button(), Qt::LeftButton);
  ASSERT_TRUE(connectedOr(Kind::error));
  EXPECT_EQ(rig.gps->serialPortConnectionCubit().current().error, error);
  ASSERT_EQ(barsShown, std::vector<std::string>{error});
  EXPECT_EQ(page->messageBars()->current()->kind, ui::shell::MessageKind::error);
  EXPECT_FALSE(page->messageBars()->isHidden());
  // An error bar stays long enough to be read.
  rig.clock.advance(ui::shell::MessageBar::kErrorDuration - 100ms);
  EXPECT_TRUE(page->messageBars()->current());
  rig.clock.advance(100ms);
  EXPECT_FALSE(page->messageBars()->current()) << "gone after 10 s";

  // The component asks the port again on its own and fails the same way:
  // no second bar.
  rig.clock.advance(12s);
  ASSERT_TRUE(waitUntil([&] { return rig.state() == Kind::connecting; }));
  ASSERT_TRUE(connectedOr(Kind::error));
  EXPECT_EQ(barsShown.size(), 1u);

  // The operator's own attempt tells its failure again.
  QTest::mouseClick(button(), Qt::LeftButton);
  // The state is already `error` before this click, so waiting for that state could succeed at
  // once. The second bar is what proves that the new attempt has failed.
  ASSERT_TRUE(rig.until([&] { return barsShown.size() == 2; }, {&rx}));
  EXPECT_EQ(barsShown.back(), error);
}

TEST_F(GpsSettingsPageTest, TextsFollowTheLanguage) {
  SimulatedGpsReceiver rx("ttyUSB1", 9600);
  open({&rx});
  auto* portLabel = page->connectionPanel()->configPanel()->portDropdown()->label();
  auto* rateLabel = page->connectionPanel()->configPanel()->baudDropdown()->label();
  EXPECT_EQ(portLabel->text(), "Select port");
  EXPECT_EQ(rateLabel->text(), "Baud rate");
  EXPECT_EQ(rates()->itemText(0), "Auto");

  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  // The page takes its texts from this holder, so after a change of locale the holder is refilled
  // before the labels are read. The chosen entry keeps its index while its text changes.
  strings.refill();
  EXPECT_EQ(portLabel->text(), "Välj port");
  EXPECT_EQ(rateLabel->text(), "Baudhastighet");
  EXPECT_EQ(rates()->itemText(0), "Automatiskt");
  EXPECT_EQ(rates()->currentIndex(), 0);
  EXPECT_EQ(button()->shownText(), "Anslut");
  EXPECT_EQ(strings.current().mirror.roleApp(), "Quorvane");
  EXPECT_EQ(strings.current().mirror.couldNotSave("/x", "e"), "Kunde inte spara /x: e");
}

}  // namespace
