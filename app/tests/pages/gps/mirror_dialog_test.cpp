/*
 * Runs the mirror set-up dialog against a real GPS component on a simulated receiver, while a
 * recorder stands in for the set-up program. `services` supplies the dialog with the fixture's
 * data, `open` creates and loads it, and the tests work its controls by object name. A run gives
 * up the GPS port, may search for the source, hands a plan to the recorder and then connects the
 * GPS again; the tests follow this through the model's phase, the status texts, the recorded plans
 * and the connection states. Further tests check sizes on small screens, take pictures and read
 * the mirror's texts.
 */
#include "../page_test_support.h"
#include "ui/pages/gps/mirror_dialog.h"

#include <map>

#include <QComboBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <gtest/gtest.h>

#include "foundation/async.h"
#include "foundation/waiter.h"
#include "gps/port_preferences.h"
#include "i18n/texts.h"
#include "i18n/locale_settings.h"
#include "platform/serial_port_library.h"
#include "testing/fake_serial_ports.h"
#include "testing/gps_receiver_simulator.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "shared_theme/app_spacing.h"
#include "shared_theme/app_theme.h"
#include "gps_page_test_support.h"
#include "ui/pages/gps/gps_strings.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

namespace ui {
namespace {

using namespace std::chrono_literals;
using Kind = gps::SerialPortConnectionState::Kind;

using gps_page_tests::MemoryPreferences;

// Matches pair 0 of the fixture, whose hidden end is CNCB0 and whose open end is ttyVP3, so the
// dialog opens with the map role on row 0.
gps::GpsMirrorConfig mirrorFile() {
  gps::GpsMirrorConfig config;
  config.sourcePort = "/dev/ttyUSB0";
  config.baudRate = 9600;
  config.outputs = {{"CNCB0", gps::portPathFor("ttyVP3"), "Map program"}};
  return config;
}

// The dialog over a real GPS component (its saved port on a simulated
// receiver), with the set-up program replaced by a recorder.
class MirrorDialogTest : public ::testing::Test {
 protected:
  // Members are created in the order they are declared: the fake ports are in use before the
  // receiver is built.
  testing_support::FakeSerialPorts& fake = testing_support::FakeSerialPorts::use();
  testing_support::SimulatedGpsReceiver receiver{"/dev/ttyGPS", 9600};
  MemoryPreferences preferences;
  // Only the dialog gets this clock; the GPS component is built without it. Advancing it moves the
  // dialog's time limits and leaves the GPS timing alone.
  testing_support::ManualClock dialogClock;
  std::unique_ptr<gps::Gps> gps;
  std::optional<gps::GpsMirrorConfig> config;
  std::vector<gps::Com0comPair> pairs = {{0, "ttyVP3", "CNCB0"}, {1, "CNCA1", "ttyVP4"}};
  std::vector<std::string> ports = {"/dev/ttyUSB0", "/dev/ttyGPS"};
  std::set<std::string> printerPorts;
  // Each plan handed to the set-up, in order. An entry appears as soon as a set-up starts, so its
  // presence does not mean that the set-up has ended.
  std::vector<gps::PortPlan> plans;
  services::MirrorSetupResult result{services::MirrorSetupOutcome::done, "All changes are made."};
  foundation::Waiter* holdSetup = nullptr;  // when set, the set-up waits on it
  std::unique_ptr<MirrorSetupDialog> dialog;

  void SetUp() override {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    // The saved port and rate must be in place before the GPS component is built, so that it
    // starts on the simulated receiver.
    preferences.strings["portName"] = "/dev/ttyGPS";
    preferences.ints["baudRate"] = 9600;
    // The printer's ports are read through the fixture at each call, so a test can still change
    // them after SetUp.
    gps = std::make_unique<gps::Gps>([this] { return printerPorts; },
                                     gps::Gps::Collaborators{.preferences = preferences, .console = [](const std::string&) {}});
    QObject::connect(&gps->serialPortConnectionCubit(), &gps::SerialPortConnectionCubit::changed,
                     [this](const gps::SerialPortConnectionState& s) { states.push_back(s); });
  }
  // The dialog holds a plain pointer to the GPS component, so it goes first. The component must
  // also end here: its signal writes to `states`, which is declared last and would otherwise be
  // destroyed before it.
  void TearDown() override {
    dialog.reset();
    gps.reset();
  }

  MirrorDialogServices services() {
    // The functions below capture the fixture and read its members when they are called. A test
    // can therefore change `result`, `config` or `holdSetup` between two runs of the same dialog.
    MirrorDialogServices s;
    s.gps = gps.get();
    s.timers = &dialogClock;
    s.setupProgram = "/opt/brannoc/kelvaro";
    s.runSetup = [this](gps::PortPlan plan) -> QCoro::Task<services::MirrorSetupResult> {
      // Recorded before the wait: a test that holds the set-up sees one plan and knows that the
      // run has reached the set-up and stands there.
      plans.push_back(std::move(plan));
      if (holdSetup) co_await *holdSetup;
      services::MirrorSetupResult copy = result;  // a member is copied, never moved
      co_return copy;
    };
    s.loadConfig = [this]() -> QCoro::Task<std::optional<gps::GpsMirrorConfig>> {
      std::optional<gps::GpsMirrorConfig> copy = config;
      co_return copy;
    };
    s.readPairs = [this] { return gps::InstalledPairs{std::nullopt, pairs}; };
    s.listPorts = [this]() -> QCoro::Task<std::vector<std::string>> {
      std::vector<std::string> copy = ports;
      co_return copy;
    };
    return s;
  }
  void open() {
    dialog = std::make_unique<MirrorSetupDialog>(services());
    seen.clear();
    // Connected before `load`, so the statuses of loading are recorded too. The dialog may be
    // rebuilt many times with one status; repeats in a row are stored once.
    QObject::connect(dialog.get(), &MirrorSetupDialog::rebuilt, [this] {
      if (seen.empty() || seen.back() != dialog->model().status) seen.push_back(dialog->model().status);
    });
    testing_support::runTask(dialog->load());
  }
  bool saw(const QString& status) const { return std::find(seen.begin(), seen.end(), status) != seen.end(); }
  // The GPS holds its saved port before the dialog opens.
  void gpsConnected() {
    ASSERT_TRUE(waitFor([&] {
      const auto& s = gps->serialPortConnectionCubit().current();
      return s.is(Kind::connected) && s.portName == "/dev/ttyGPS";
    }));
  }
  std::vector<QString> seen;
  template <typename W>
  W* find(const QString& name) {
    // A missing widget is reported by name here, because the null that is returned would not tell
    // which one was sought.
    auto* w = dialog->findChild<W*>(name);
    if (!w) ADD_FAILURE() << "no widget " << name.toStdString();
    return w;
  }
  QString status() {
    auto* l = dialog->findChild<QLabel*>("status");
    return l ? l->text() : QString();
  }
  // `activated` is emitted by hand, since Qt sends it only for a user's choice. `index` counts the
  // entries of the list from 0.
  void choose(const QString& combo, int index) {
    auto* box = find<QComboBox>(combo);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Keeps the event loop running while it waits, so the coroutines and the GPS can go on. The
  // limit is 30 s of real time, whatever the dialog's clock shows.
  bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 30000); }
  // Whether the GPS starts connecting to `port` after the run closed it.
  bool gpsConnectsTo(const std::string& port) {
    // Reads the states from the newest back to the last `closed` and looks for the port among
    // those that came after it. With connected (/dev/ttyGPS), closed, connecting (/dev/ttyVP4),
    // only the last counts, so the old connection cannot pass for a new one. If `closed` is itself
    // the newest state, or nothing is recorded, the wait goes on.
    return waitFor([&] {
      auto closed = std::find_if(states.rbegin(), states.rend(), [](const auto& s) { return s.kind == Kind::closed; });
      return closed != states.rbegin() && std::any_of(states.rbegin(), closed, [&](const auto& s) {
               return (s.kind == Kind::connecting || s.kind == Kind::connected) && s.portName == port;
             });
    });
  }
  // The whole history since SetUp. `open` clears `seen` but not this list, which is why
  // `gpsConnectsTo` cuts it at the last `closed`.
  std::vector<gps::SerialPortConnectionState> states;
};

// The bin of each pair shows only an icon: it is named for a screen reader,
// in both languages.
TEST_F(MirrorDialogTest, EachPairsBinIsNamedInBothLanguages) {
  config = mirrorFile();
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    SCOPED_TRACE(i18n::languageCode(locale).toStdString());
    // Set before `open`, so the dialog is built in the language whose text is looked up below.
    i18n::LocaleSettings::instance().setLocale(locale);
    open();
    const auto names = page_tests::expectTextlessButtonsNamed(*dialog);
    EXPECT_GE(names.values().count(i18n::t("gps.mirror.removePair")), 1);
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(MirrorDialogTest, EditsThroughItsControlsAndGuardsApply) {
  config = mirrorFile();
  printerPorts = {"/dev/ttyGPS"};
  open();
  EXPECT_EQ(dialog->model().phase, MirrorPhase::choosing);
  auto* apply = find<QPushButton>("apply");
  EXPECT_TRUE(apply->isEnabled());  // the mirror in place is applied again

  // The printer's port is offered disabled as source; the configured one is not.
  auto* source = find<QComboBox>("source");
  // The enabled state of a single entry is held by its item in the model, not by the combo box.
  // Entry 1 is /dev/ttyGPS and entry 2 /dev/ttyUSB0, the other way round than in `ports`.
  auto* items = qobject_cast<QStandardItemModel*>(source->model());
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->item(1)->text(), "/dev/ttyGPS (used by the printer)");
  EXPECT_FALSE(items->item(1)->isEnabled());
  EXPECT_TRUE(items->item(2)->isEnabled());
  EXPECT_EQ(source->currentText(), "/dev/ttyUSB0");

  // A name another live end uses is disabled; the end's own name is not.
  auto* nameA = qobject_cast<QStandardItemModel*>(find<QComboBox>("row0.nameA")->model());
  EXPECT_EQ(nameA->item(1)->text(), "ttyVP3");
  EXPECT_TRUE(nameA->item(1)->isEnabled());
  EXPECT_EQ(nameA->item(2)->text(), "ttyVP4 (used by another pair)");
  EXPECT_FALSE(nameA->item(2)->isEnabled());

  // A new row goes at once; an installed one stays struck with Undo.
  find<QPushButton>("addPair")->click();
  // The two installed pairs are rows 0 and 1, so the new one is row 2.
  ASSERT_EQ(dialog->model().rows.size(), 3u);
  find<QToolButton>("row2.remove")->click();
  EXPECT_EQ(dialog->model().rows.size(), 2u);
  find<QToolButton>("row0.remove")->click();
  EXPECT_EQ(find<QLabel>("row0.removed")->text(), QString::fromUtf8("ttyVP3 ⟷ CNCB0 will be removed"));
  EXPECT_TRUE(find<QLabel>("row0.removed")->font().strikeOut());
  EXPECT_EQ(dialog->model().rows[0].role, MirrorRole::none);
  find<QPushButton>("row0.undo")->click();
  EXPECT_FALSE(dialog->model().rows[0].removed);

  // All roles off with a file: the mirror is turned off.
  std::vector<QString> changes;
  for (auto* l : dialog->findChildren<QLabel*>("change"))
    if (l->isVisibleTo(dialog.get())) changes.push_back(l->text());
  EXPECT_EQ(changes, std::vector<QString>{QString::fromUtf8("•  The mirror is turned off")});
  EXPECT_TRUE(find<QPushButton>("apply")->isEnabled());
}

// A serial-port library that lists fixed names.
class ListedPorts final : public platform::SerialPortLibrary {
 public:
  QCoro::Task<std::vector<std::string>> listPorts() override {
    // Counted so that the test can tell that the names came from one call to this library.
    ++calls;
    std::vector<std::string> copy = names;
    co_return copy;
  }
  std::vector<std::string> names{"/dev/ttyLISTED0", "/dev/ttyLISTED1"};
  int calls = 0;
};

TEST_F(MirrorDialogTest, TheProgramsServicesListPortsThroughTheSerialPortLibrary) {
  ListedPorts library;
  auto withLibrary = MirrorDialogServices::forProgram(*gps, &library);
  auto listed = testing_support::runTask(withLibrary.listPorts());
  EXPECT_EQ(library.calls, 1);
  // Each name is searched for instead of comparing the lists, so other ports in the result do not
  // matter.
  for (const auto& name : library.names) EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;

  // Without a library the dialog still opens, with no listed port of it.
  auto without = MirrorDialogServices::forProgram(*gps, nullptr);
  auto none = testing_support::runTask(without.listPorts());
  for (const auto& name : library.names) EXPECT_EQ(std::find(none.begin(), none.end(), name), none.end()) << name;
}

TEST_F(MirrorDialogTest, NoChangeAndNoRoleLeavesApplyDisabled) {
  open();
  EXPECT_FALSE(find<QPushButton>("apply")->isEnabled());
  // Without a configuration or a role there is nothing to apply. Entry 2 gives row 1 this
  // program's role, and that pair already has one hidden and one named end, so Apply opens at
  // once.
  choose("row1.role", 2);
  EXPECT_EQ(dialog->model().rows[1].role, MirrorRole::app);
  EXPECT_TRUE(find<QPushButton>("apply")->isEnabled());
}

TEST_F(MirrorDialogTest, SuccessWithBothRolesSavesTheGpsOnItsCopy) {
  // This program's copy, as the mirror gives it after the set-up.
  testing_support::SimulatedGpsReceiver copy{gps::portPathFor("ttyVP4"), 9600};
  config = mirrorFile();
  // The GPS must hold its port first; only then do the states recorded later show it being closed
  // and moved to the copy.
  gpsConnected();
  open();
  choose("row1.role", 2);
  find<QPushButton>("apply")->click();
  ASSERT_TRUE(waitFor([&] { return dialog->model().phase == MirrorPhase::done; })) << status().toStdString();

  // The unchanged source is not probed and keeps its rate.
  ASSERT_EQ(plans.size(), 1u);
  ASSERT_TRUE(plans[0].mirror.has_value());
  // Port and rate both come from the configuration. The receiver on /dev/ttyGPS has no part in
  // this plan.
  EXPECT_EQ(plans[0].mirror->source, "/dev/ttyUSB0");
  EXPECT_EQ(plans[0].mirror->baud, 9600);
  EXPECT_FALSE(saw(QString::fromUtf8("Looking for the GPS signal…")));
  // Row 0 kept the map role from the configuration and row 1 was given this program's, hence
  // ttyVP3 for the map program and ttyVP4 for the GPS here.
  EXPECT_EQ(status(), "Done. Set the map program to ttyVP3. This program reads ttyVP4.");
  // The preference holds the full path of the port, while the status shows the bare name.
  EXPECT_EQ(preferences.strings["portName"], gps::portPathFor("ttyVP4"));
  EXPECT_EQ(preferences.ints["baudRate"], 9600);
  EXPECT_TRUE(gpsConnectsTo(gps::portPathFor("ttyVP4")));
  EXPECT_TRUE(waitFor([&] { return gps->serialPortConnectionCubit().current().is(Kind::connected); }));
  EXPECT_FALSE(find<QPushButton>("apply")->isVisible() && find<QPushButton>("apply")->isVisibleTo(dialog.get()));
  find<QPushButton>("close")->click();
  EXPECT_TRUE(dialog->succeeded());
}

TEST_F(MirrorDialogTest, FailedRunsSayWhyKeepTheLogAndReconnect) {
  struct Case {
    services::MirrorSetupResult result;
    QString status;
  };
  // One case for each way the set-up can end without success. Only the last has a log, so the
  // details are checked for that one alone.
  const std::vector<Case> cases = {
      {{services::MirrorSetupOutcome::declined, ""}, "Administrator rights are required. Nothing was changed."},
      {{services::MirrorSetupOutcome::missing, ""}, "Cannot find /opt/brannoc/kelvaro. Reinstall the program."},
      {{services::MirrorSetupOutcome::failed, "The plan is refused"}, "The changes could not be made."},
  };
  gpsConnected();
  for (const auto& c : cases) {
    result = c.result;
    open();
    choose("row1.role", 2);
    choose("source", 2);  // the simulated receiver's port is a listed one
    EXPECT_EQ(dialog->model().source, std::optional<std::string>("/dev/ttyUSB0"));
    // Back on the first entry, the run no longer has the fixed port /dev/ttyUSB0, where this test
    // has no receiver.
    choose("source", 0);
    find<QPushButton>("apply")->click();
    ASSERT_TRUE(waitFor([&] { return dialog->model().phase == MirrorPhase::failed; })) << status().toStdString();
    EXPECT_EQ(status(), c.status);
    EXPECT_EQ(find<QPushButton>("apply")->text(), "Retry");
    if (!c.result.log.empty()) {
      EXPECT_EQ(find<QTextEdit>("details")->toPlainText(), "The plan is refused");
      EXPECT_TRUE(find<QTextEdit>("details")->isVisibleTo(dialog.get()));
    }
    // The saved port is unchanged after a failure, so the GPS must return to it and not to a copy.
    EXPECT_TRUE(gpsConnectsTo("/dev/ttyGPS"));
    EXPECT_EQ(preferences.strings["portName"], "/dev/ttyGPS");
    // The next round starts from a connected GPS again, as the first one did.
    gpsConnected();
  }
}

TEST_F(MirrorDialogTest, SearchesAutomaticallyAndFollowsTheAttempts) {
  gpsConnected();
  open();
  choose("row1.role", 2);
  find<QPushButton>("apply")->click();
  ASSERT_TRUE(waitFor([&] { return dialog->model().phase == MirrorPhase::done; })) << status().toStdString();
  ASSERT_EQ(plans.size(), 1u);
  EXPECT_EQ(plans[0].mirror->source, "/dev/ttyGPS");
  EXPECT_EQ(plans[0].mirror->baud, 9600);
  EXPECT_TRUE(saw(QString::fromUtf8("Preparing…")));
  // The receiver sends at 9600. The search is seen trying 4800 and going on, and the plan then
  // carries the rate that answered.
  EXPECT_TRUE(saw(QString::fromUtf8("Looking for the GPS signal… (/dev/ttyGPS, 4800 baud)")));
  EXPECT_TRUE(saw(QString::fromUtf8("GPS on /dev/ttyGPS (9600 baud). Approve the administrator prompt…")));
  // Every search status names the port tried, never a word of another line
  // of the detector ("… answered at 9600: …").
  for (const QString& status : seen) {
    if (status.startsWith(QString::fromUtf8("Looking for the GPS signal… ("))) {
      EXPECT_TRUE(status.startsWith(QString::fromUtf8("Looking for the GPS signal… (/dev/ttyGPS, ")))
          << status.toStdString();
    }
  }
}

TEST_F(MirrorDialogTest, EscapeDoesNothingWhileRunningAndAClosedDialogStillReconnects) {
  foundation::Waiter hold;
  holdSetup = &hold;
  gpsConnected();
  open();
  // Shown for real here, because the test sends a key press and checks `isVisible`.
  dialog->show();
  choose("row0.role", 0);
  // With no configuration and no role the new pair is the only change. There is no source to look
  // for, so the status goes to the administrator prompt without naming a GPS port.
  find<QPushButton>("addPair")->click();
  EXPECT_TRUE(find<QPushButton>("apply")->isEnabled());
  find<QPushButton>("apply")->click();
  ASSERT_TRUE(waitFor([&] { return plans.size() == 1u; }));
  EXPECT_EQ(status(), QString::fromUtf8("Approve the administrator prompt…"));
  EXPECT_FALSE(find<QPushButton>("cancel")->isEnabled());
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(find<QComboBox>("row0.role")->isEnabled());

  // The dialog goes while the set-up runs: the GPS comes back when it ends.
  dialog.reset();
  // Finished only after the dialog is gone: the rest of the run has to bring the GPS back without
  // it.
  hold.finish();
  EXPECT_TRUE(gpsConnectsTo("/dev/ttyGPS"));
}

TEST_F(MirrorDialogTest, ASetUpProgramThatDoesNotEndWithinTheLimitFailsTheRunAndSaysSo) {
  foundation::Waiter hold;
  holdSetup = &hold;
  gpsConnected();
  open();
  find<QPushButton>("addPair")->click();
  find<QPushButton>("apply")->click();
  ASSERT_TRUE(waitFor([&] { return plans.size() == 1u; }));
  // One millisecond before the limit the run must still be going, and the next one ends it.
  // Pending events are handled in between, so that a failure that came too early would be seen.
  dialogClock.advance(MirrorSetupDialog::kSetupLimit - 1ms);
  QApplication::processEvents();
  EXPECT_EQ(dialog->model().phase, MirrorPhase::running);
  dialogClock.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return dialog->model().phase == MirrorPhase::failed; })) << status().toStdString();
  EXPECT_EQ(status(), "The set-up program did not end within 10 minutes. The dialog no longer waits for it; it may "
                      "still make its changes, so look again before you retry.");
  EXPECT_EQ(find<QPushButton>("apply")->text(), "Retry");
  EXPECT_TRUE(find<QPushButton>("cancel")->isEnabled());
  EXPECT_TRUE(gpsConnectsTo("/dev/ttyGPS"));

  // The same in Swedish.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(i18n::tn("gps.mirror.setupTimedOut", 10),
            QString::fromUtf8("Inställningsprogrammet blev inte klart inom 10 minuter. Dialogen väntar inte längre på "
                              "det; det kan ännu göra sina ändringar, så kontrollera innan du försöker igen."));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  // The program ending later changes nothing any more.
  hold.finish();
  QApplication::processEvents();
  EXPECT_EQ(dialog->model().phase, MirrorPhase::failed);
}

// Opened over the program's window on a 1024 × 768 screen (and on a smaller
// one), the dialog grows with its pairs only as far as the screen allows: it
// lies wholly on the screen, Apply and Cancel stay there and the pairs
// scroll. Its text buttons and the rows of its port lists are a glove's
// target.
TEST_F(MirrorDialogTest, StaysOnTheScreenWithManyPairsAndItsTargetsAreBigEnough) {
  // The heights measured below depend on the program's fonts and style sheet, so the real theme is
  // applied. It is set on the whole application and taken off again at the end of the test.
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont()).apply(*qApp);
  config = mirrorFile();
  pairs = {{0, "ttyVP3", "CNCB0"}, {1, "CNCA1", "ttyVP4"}, {2, "ttyVP5", "CNCB2"}, {3, "CNCA3", "ttyVP6"}};
  for (const QRect area : {QRect(0, 0, 1024, 768), QRect(0, 0, 800, 600)}) {
    SCOPED_TRACE(std::to_string(area.width()) + "x" + std::to_string(area.height()));
    QWidget window;
    window.setGeometry(area);
    window.show();
    auto s = services();
    // The screen is given by the test, so the result does not depend on the display of the
    // computer that runs it. The area is copied into the function.
    s.screenArea = [area] { return area; };
    // Created with `window` as its parent, which owns it. It is not the fixture's `dialog`, so
    // `find` and `choose` cannot be used on it.
    auto* d = new MirrorSetupDialog(std::move(s), &window);
    d->open();
    testing_support::runTask(d->load());
    auto expectOnScreen = [&](const char* when) {
      QApplication::processEvents();
      EXPECT_TRUE(area.contains(d->frameGeometry())) << when << ": the dialog at " << d->frameGeometry().y()
                                                    << ", " << d->frameGeometry().height() << " high";
      for (const char* name : {"cancel", "apply"}) {
        auto* button = d->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        // A button's own position is relative to its parent; it is mapped to screen coordinates
        // before it is compared with the area.
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(area.contains(onScreen)) << when << ": " << name << " at " << onScreen.y();
      }
    };
    expectOnScreen("loaded");
    // Two more pairs: the content grows past the screen and scrolls.
    for (int i = 0; i < 2; ++i) {
      d->findChild<QPushButton*>("addPair")->click();
      QApplication::processEvents();
    }
    expectOnScreen("two pairs added");
    auto* scroll = d->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QApplication::processEvents();
    // A scroll bar with a maximum above 0 means that the content is taller than the space shown
    // for it.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the pairs scroll";
    EXPECT_GE(scroll->viewport()->height(), 200);

    // The rows of the port and role lists, and the text buttons.
    for (const char* name : {"row1.nameA", "row1.role", "source"}) {
      auto* combo = d->findChild<QComboBox*>(name);
      ASSERT_NE(combo, nullptr) << name;
      // The rows get their real height only when the list is open and laid out, so the popup is
      // shown and events are handled before measuring. Four rows at most are measured for each
      // list.
      combo->showPopup();
      QApplication::processEvents();
      for (int row = 0; row < std::min(combo->count(), 4); ++row) {
        EXPECT_GE(combo->view()->visualRect(combo->model()->index(row, 0)).height(), shared_theme::kMinimumTarget)
            << name << " row " << row;
      }
      combo->hidePopup();
    }
    // The undo button belongs to a removed installed row, so row 0 is removed before the buttons
    // are measured.
    d->findChild<QToolButton*>("row0.remove")->click();
    QApplication::processEvents();
    for (const char* name : {"addPair", "row0.undo", "cancel", "apply"}) {
      auto* button = d->findChild<QPushButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      EXPECT_GE(button->height(), shared_theme::kMinimumTarget) << name;
    }
    d->close();
  }
  // The style sheet belongs to the application and would otherwise stay for the tests that follow.
  qApp->setStyleSheet(QString());
}

// The dialog with four pairs and two new ones over the program's window,
// on a 1024 x 768 screen and on a 1280 x 800 screen with the window at
// 1045 x 640, in English and Swedish, drawn where it stands on the screen:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='MirrorDialogTest.ScreenshotsOnTheScreen'.
TEST_F(MirrorDialogTest, ScreenshotsOnTheScreen) {
  // Checked as a person checks the pictures; kept with BRANNOC_PAGE_SHOTS set.
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont()).apply(*qApp);
  config = mirrorFile();
  pairs = {{0, "ttyVP3", "CNCB0"}, {1, "CNCA1", "ttyVP4"}, {2, "ttyVP5", "CNCB2"}, {3, "CNCA3", "ttyVP6"}};
  const struct {
    QRect screen;
    QRect window;
  } screens[] = {{{0, 0, 1024, 768}, {0, 0, 1024, 768}}, {{0, 0, 1280, 800}, {117, 80, 1045, 640}}};
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    for (const auto& on : screens) {
      QWidget window;
      window.setGeometry(on.window);
      window.show();
      auto s = services();
      s.screenArea = [area = on.screen] { return area; };
      auto* d = new MirrorSetupDialog(std::move(s), &window);
      d->open();
      testing_support::runTask(d->load());
      for (int i = 0; i < 2; ++i) {
        d->findChild<QPushButton*>("addPair")->click();
        QApplication::processEvents();
      }
      QApplication::processEvents();
      // Painted from back to front: the black screen, the window, the scrim over the window, then
      // the dialog. The dialog has to come last, or the scrim would darken it too.
      QImage image(on.screen.size(), QImage::Format_ARGB32);
      image.fill(Qt::black);
      QPainter painter(&image);
      painter.drawPixmap(window.geometry().topLeft(), window.grab());
      painter.fillRect(window.geometry(), shared_theme::AppTheme::current().colors().scrim);
      painter.drawPixmap(d->geometry().topLeft(), d->grab());
      painter.end();
      const QString shot = "mirror_dialog_screen_" + i18n::languageCode(locale) + "_" + QString::number(on.screen.width());
      page_tests::expectGoodPicture(*d, shot.toStdString());
      EXPECT_TRUE(on.screen.contains(d->geometry())) << shot.toStdString();
      if (!dir.isEmpty()) {
        ASSERT_TRUE(image.save(dir + "/" + shot + ".png"));
      }
      d->close();
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// The dialog choosing, running, failed and done, in English and Swedish, over
// the program's 1045 x 640 window, checked as a person checks its pictures;
// with BRANNOC_PAGE_SHOTS set the pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='MirrorDialogTest.Screenshots'.
TEST_F(MirrorDialogTest, Screenshots) {
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont()).apply(*qApp);
  auto shoot = [&](const QString& name) {
    QApplication::processEvents();
    const QSize window(1045, 640);
    // Asks for min(760, 1045 - 40) = 760 by 640 - 40 = 600, so a margin of the window stays around
    // the dialog. The second round of events lets the new size take effect before the picture is
    // taken.
    dialog->resize(std::min(760, window.width() - 40), window.height() - 40);
    QApplication::processEvents();
    page_tests::expectGoodPicture(*dialog, ("mirror_dialog_" + name).toStdString());
    if (dir.isEmpty()) return;
    QImage image(window, QImage::Format_ARGB32);
    image.fill(shared_theme::AppTheme::current().colors().scrim);
    QPainter painter(&image);
    const QPixmap shot = dialog->grab();
    // Centred in whole pixels: a picture 760 wide starts at (1045 - 760) / 2 = 142.
    painter.drawPixmap((window.width() - shot.width()) / 2, (window.height() - shot.height()) / 2, shot);
    painter.end();
    ASSERT_TRUE(image.save(dir + "/mirror_dialog_" + name + ".png"));
  };
  // Stands for the port this program reads after a successful run, so that the GPS finds data
  // there in the last phase.
  testing_support::SimulatedGpsReceiver copy{gps::portPathFor("ttyVP4"), 9600};
  config = mirrorFile();
  gpsConnected();
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const QString suffix = "_" + i18n::languageCode(locale);
    foundation::Waiter hold;
    // Holding the set-up keeps the dialog in the running phase long enough to take its picture.
    holdSetup = &hold;
    result = {services::MirrorSetupOutcome::failed, "Reading the plan /tmp/gps_mirror_setup.Ab12Cd/plan.json.\n"
                                                    "The plan is refused:\n  - ttyVP9 is used twice\nNothing was changed."};
    open();
    dialog->show();
    choose("row1.role", 2);
    find<QPushButton>("addPair")->click();
    // Entry 7 is ttyVP9, the name that the log above complains about.
    choose("row2.nameA", 7);
    shoot("choosing" + suffix);
    find<QPushButton>("apply")->click();
    ASSERT_TRUE(waitFor([&] { return plans.size() == 1u; }));
    shoot("running" + suffix);
    hold.finish();
    ASSERT_TRUE(waitFor([&] { return dialog->model().phase == MirrorPhase::failed; }));
    shoot("failed" + suffix);
    // The retry is to run through without a stop. The waiter is also local to this round, so the
    // fixture must not keep its address.
    holdSetup = nullptr;
    result = {services::MirrorSetupOutcome::done, "All changes are made."};
    // The same button starts the run again from the failed phase; with the new result it ends in
    // done.
    find<QPushButton>("apply")->click();
    ASSERT_TRUE(waitFor([&] { return dialog->model().phase == MirrorPhase::done; }));
    shoot("done" + suffix);
    // Emptied so that the wait for one plan works in the next language as well.
    plans.clear();
    dialog.reset();
    // The successful run moved the saved port and the connection to ttyVP4. Both are put back by
    // hand, so the second language starts where the first did.
    preferences.strings["portName"] = "/dev/ttyGPS";
    auto back = gps->serialPortConnectionCubit().connect(9600, "/dev/ttyGPS");
    foundation::startDetached(std::move(back), "test: the GPS back on its port");
    gpsConnected();
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

// A chosen port where a receiver stays silent: the detection listens there
// at every rate.
class MirrorDialogQuietSource : public MirrorDialogTest {
 protected:
  testing_support::SimulatedGpsReceiver quiet{"/dev/ttyQuiet", 4800};
  // Brings each test to the same point: the run has started and the detection is listening at 4800
  // on the silent port. The port is added before `open`, so that the dialog lists it. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    MirrorDialogTest::SetUp();
    quiet.silent = true;
    ports.push_back("/dev/ttyQuiet");
    gpsConnected();
    open();
    choose("row1.role", 2);
    const auto options = dialog->model().sourceOptions();
    // The index is searched by value, because the place of the port in the list depends on the
    // other entries.
    const auto at = std::find_if(options.begin(), options.end(), [](const auto& o) { return o.value == "/dev/ttyQuiet"; });
    choose("source", static_cast<int>(at - options.begin()));
    ASSERT_EQ(dialog->model().source, std::optional<std::string>("/dev/ttyQuiet"));
    find<QPushButton>("apply")->click();
    ASSERT_TRUE(waitFor([&] { return saw(QString::fromUtf8("Looking for the GPS signal… (/dev/ttyQuiet, 4800 baud)")); }));
  }
};

TEST_F(MirrorDialogQuietSource, TheDialogClosedDuringDetectionReconnectsTheGps) {
  dialog.reset();
  EXPECT_TRUE(gpsConnectsTo("/dev/ttyGPS"));
  // The run was still looking for its source, so no plan may have reached the set-up.
  EXPECT_TRUE(plans.empty());
}

TEST_F(MirrorDialogQuietSource, ADetectionWithoutAnswerWithinTheLimitFails) {
  // The dialog's clock jumps over the whole limit, so the test need not sit through it. The port
  // stays silent, and the run must fail without starting the set-up.
  dialogClock.advance(MirrorSetupDialog::kDetectionLimit);
  ASSERT_TRUE(waitFor([&] { return dialog->model().phase == MirrorPhase::failed; }));
  EXPECT_EQ(status(), "No GPS data on /dev/ttyQuiet. If the map program is running it holds the port - close it and "
                      "try again.");
  EXPECT_TRUE(plans.empty());
  EXPECT_TRUE(gpsConnectsTo("/dev/ttyGPS"));
}

}  // namespace
}  // namespace ui

// The mirror's texts are read in both languages without a complaint from the
// text lookup (a text with plural forms is read only with its count).
TEST(MirrorStrings, AreReadInBothLanguagesWithoutWarnings) {
  // Static because the handler is a plain function pointer and its lambda cannot capture a local
  // list. It outlives the test, so it is emptied first in case the test is repeated.
  static QStringList warnings;
  warnings.clear();
  // The handler serves the whole process. The previous one is kept and put back before the result
  // is checked.
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Debug and info messages are let pass; from a warning upwards each message counts as a
        // complaint.
        if (type != QtDebugMsg && type != QtInfoMsg) warnings << message;
      });
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const auto strings = ui::GpsMirrorStrings::fromTranslations();
    EXPECT_FALSE(strings.text(QStringLiteral("done")).isEmpty());
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}
