// The print keys while the operator is still typing in a marking field of
// the dashboard: what the module prints, what the shell's notice and the log
// show is what the field shows. The real dashboard offscreen, the app and
// printer chains, and a simulated module on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "../chains/chain_test_support.h"
#include "chains/app_chain.h"
#include "chains/printer_chain.h"
#include "foundation/preferences.h"
#include "page_test_support.h"
#include "state/init_store.h"
#include "testing/log_capture.h"
#include "testing/module_rig.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/dashboard/manual_marking_panel.h"

using namespace app_state;
using namespace app_chains;
using chain_tests::ActionRecorder;
using chain_tests::countOf;
using communication::QuarnelCommandId;

namespace {

// Keeps the registered handlers so that a test can press a key by its identifier, without the
// operating system's hot keys.
class PressableHotKeys final : public platform::GlobalHotKeys {
 public:
  void registerHotKey(const platform::HotKey& key, std::function<void()> onKeyDown) override {
    keys.emplace_back(key.identifier, std::move(onKeyDown));
  }
  void unregisterAll() override { keys.clear(); }
  bool isSystemWide() const override { return true; }
  // Runs the handler before it returns; an identifier that was not registered does nothing.
  void press(const std::string& identifier) {
    for (auto& [id, handler] : keys)
      if (id == identifier) handler();
  }
  std::vector<std::pair<std::string, std::function<void()>>> keys;
};

// Joins the real store, chains and dashboard to a simulated printer module. The order of the
// members matters: the protocol is built on the rig's provider and the service on the protocol, so
// each must be declared after what it uses. The constructor body runs once all of them exist,
// which lets it use the list of actions declared near the end.
class DashboardPrintTest : public ::testing::Test {
 protected:
  DashboardPrintTest() {
    StoreSetup setup{preferences, clock, clock, log.logger(), {}};
    setup.chains.push_back(
        std::make_unique<AppChain>(AppChainCollaborators{.hotKeys = &hotKeys, .clock = clock, .log = log.logger()}));
    setup.chains.push_back(std::make_unique<PrinterChain>(
        PrinterChainCollaborators{.clock = clock, .timers = clock, .log = log.logger()}));
    // The recorder shares its list with the fixture, so the tests can count every action it has
    // noted since the store was created, including those sent while connecting.
    setup.chains.push_back(std::make_unique<ActionRecorder>(actions));
    store = createStore(std::move(setup));
  }
  ~DashboardPrintTest() override {
    // The page refers to the store and the store's chains to the hot keys, clock and log, so they
    // are taken down in this order while those members still exist.
    page.reset();
    store.reset();
  }

  // Each step waits for what the next one needs: both print keys registered, then the port open
  // and the printer's initial state received, then the marking set, and last the page, which must
  // show that marking. The wait for the initial state expects exactly one such action, so this can
  // be called once per test.
  void connectAndShow() {
    ASSERT_TRUE(QTest::qWaitFor([&] { return hotKeys.keys.size() == 2; }, 30000));
    store->dispatch(ConnectionPortConnectionStateAction{PortConnectionState::open});
    store->dispatch(ConnectionPrinterConnectedAction{service});
    ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterInitialStateAction>(*actions) == 1; }, 30000))
        << log.dump();
    // Gives the collection a first entry, which the second print key uses as its contract.
    store->dispatch(AddContractItemsAction{"First"});
    store->dispatch(SetMarkingContractorAction{"C1"});
    store->dispatch(SetMarkingIdAction{"K123"});
    page = std::make_unique<ui::DashboardPage>(*store, [](const QString&) {});
    page_tests::showPage(*page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QTRY_COMPARE_WITH_TIMEOUT(idEdit()->text(), QStringLiteral("K123"), 30000);
  }
  QLineEdit* idEdit() const { return page->panel()->idField()->field()->edit(); }
  QLineEdit* contractEdit() const { return page->panel()->contractField()->field()->edit(); }

  // Types `text` over what the field holds; the field keeps the focus.
  void typeOver(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), 30000);
    // Selecting everything first makes the typed text replace the old content instead of being
    // added to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QCoreApplication::processEvents();
  }
  // The count is the total since the start of the test, not since the last press, so successive
  // presses wait for 1, 2 and 3. It must match exactly: one print too many makes the wait run out
  // and fail.
  bool printsDone(int count) {
    return QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == count; }, 30000);
  }
  // Returns the payload of each print command the module received, in text form. Contract and ID
  // are separated by a line break, as in "C1\nK124".
  std::vector<std::string> printed() {
    std::vector<std::string> texts;
    for (const auto& c : rig.module().receivedWith(QuarnelCommandId::PRINT)) texts.emplace_back(c.payload.begin(), c.payload.end());
    return texts;
  }
  // The reference points into the present state, which later actions replace, so call this again
  // after each press instead of keeping the result.
  const MarkingState& marking() const { return *store->state()->printer->marking; }
  // Needs at least one log entry, so call it after a print has completed.
  const LogEntry& lastLogEntry() const { return store->state()->logState->entries.back(); }

  testing_support::ManualClock clock;
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture log;
  PressableHotKeys hotKeys;
  testing_support::ModuleRig rig{testing_support::ModuleRig::Path::pseudoTerminal, "ttyPRN9"};
  communication::PacketProtocol protocol{rig.provider(), communication::PacketProtocolOptions{std::chrono::milliseconds(100)},
                                        nullptr, log.logger()};
  std::shared_ptr<communication::SerialPrinterService> service =
      std::make_shared<communication::SerialPrinterService>(protocol, log.logger());
  std::shared_ptr<std::vector<Action>> actions = std::make_shared<std::vector<Action>>();
  std::unique_ptr<Store> store;
  std::unique_ptr<ui::DashboardPage> page;
};

}  // namespace

TEST_F(DashboardPrintTest, ThePrintKeyPrintsTheIdTheFieldShowsWhileItIsTyped) {
  connectAndShow();
  typeOver(idEdit(), "K124");
  EXPECT_EQ(marking().id, "K123") << "nothing is sent while typing";
  EXPECT_TRUE(idEdit()->hasFocus());

  hotKeys.press("down");
  ASSERT_TRUE(printsDone(1)) << log.dump();
  // This compares the whole list, so it also shows that the single press printed once. The later
  // checks look at the last print alone.
  EXPECT_EQ(printed(), (std::vector<std::string>{"C1\nK124"}));
  EXPECT_EQ(marking().row1, "C1");  // the shell's notice: "Print Completed C1 : K124"
  EXPECT_EQ(marking().row2, "K124");
  EXPECT_EQ(lastLogEntry().message, "K124");
  EXPECT_EQ(idEdit()->text(), "K124");
  EXPECT_EQ(countOf<SetMarkingIdAction>(*actions), 2) << "the one set before and the one at the press";

  // The contract field likewise.
  typeOver(contractEdit(), "C2");
  hotKeys.press("down");
  ASSERT_TRUE(printsDone(2)) << log.dump();
  // The ID committed by the first press is still in force, so just the contract changes here.
  EXPECT_EQ(printed().back(), "C2\nK124");
  EXPECT_EQ(lastLogEntry().tag, "C2");

  // The second key prints the first contract of the collection and the ID
  // being typed.
  typeOver(idEdit(), "K200");
  hotKeys.press("second-print");
  ASSERT_TRUE(printsDone(3)) << log.dump();
  // The contract comes from the collection although the marking's own contract is C2 by now, while
  // the ID is taken from the field.
  EXPECT_EQ(printed().back(), "First\nK200");
  EXPECT_EQ(lastLogEntry().tag, "First");
  EXPECT_EQ(lastLogEntry().message, "K200");
  EXPECT_EQ(marking().id, "K200");
}

TEST_F(DashboardPrintTest, AfterACommittedPressTheFieldFollowsTheIncrementedId) {
  store->dispatch(PersistenceSetAutoIncrementAction{true});
  connectAndShow();
  typeOver(idEdit(), "50");
  hotKeys.press("down");
  ASSERT_TRUE(printsDone(1)) << log.dump();
  // The press commits 50 from the field, prints it and then raises the ID, so the marking already
  // holds the number for the next label.
  EXPECT_EQ(marking().id, "51");
  // The field still has the focus but holds nothing typed since: it shows
  // the next ID, which the next press prints.
  QTRY_COMPARE_WITH_TIMEOUT(idEdit()->text(), QStringLiteral("51"), 30000);
  hotKeys.press("down");
  ASSERT_TRUE(printsDone(2)) << log.dump();
  EXPECT_EQ(printed(), (std::vector<std::string>{"C1\n50", "C1\n51"}));
  // The second press had nothing typed to commit. It printed the 51 that the field had taken over
  // and raised the ID once more.
  EXPECT_EQ(marking().id, "52");
}
