// The printer chain and the prints against a simulated module on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include "chain_test_support.h"
#include "chains/app_chain.h"
#include "chains/print.h"
#include "chains/printer_chain.h"
#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "state/init_store.h"
#include "testing/log_capture.h"
#include "testing/module_rig.h"

using namespace app_state;
using namespace app_chains;
using namespace chain_tests;
using communication::QuarnelCommandId;
using communication::ResponseStatus;
using foundation::Level;

namespace {

// Unique-log services with tags T1, T2, ... drawn after a short wait, as a
// backend would.
class FakeMarkings final : public PrintServices {
 public:
  // The chain reads this text for each press; since setMarkingText replaces it, a press that waits
  // its turn sees the tag the turn before it left behind.
  std::optional<shared_kernel::MarkingText> markingText() override { return text; }
  void setMarkingText(shared_kernel::MarkingText next) override { text = std::move(next); }
  QCoro::Task<std::optional<shared_kernel::HarvestObjectSession>> activeSession() override {
    co_return std::optional<shared_kernel::HarvestObjectSession>(session);  // a copy: QCoro moves what it returns
  }
  std::optional<shared_kernel::Position> currentPosition() override { return position(); }
  static shared_kernel::Position position() {
    shared_kernel::Position p;
    p.latitude = 59.3;
    p.longitude = 18.1;
    return p;
  }
  // The exchange empties organizationFailure before the throw, so just one look-up fails and the
  // next press gets 77. As this is a coroutine, the exception reaches the chain where it awaits
  // the task.
  QCoro::Task<std::optional<std::int64_t>> organizationIdForHarvestObject(shared_kernel::HarvestObjectId) override {
    if (organizationFailure) throw std::runtime_error(*std::exchange(organizationFailure, std::nullopt));
    co_return 77;
  }
  QCoro::Task<shared_kernel::MarkingLink> linkForMarking(shared_kernel::Position) override {
    co_return shared_kernel::MarkingLink(link);  // a copy: QCoro moves what it returns
  }
  // Unlike the organization failure, recordFailure stays set until a test resets it. The check
  // comes before the push, so recorded holds successes only, and the first of them gets the id
  // "m1".
  QCoro::Task<shared_kernel::MarkingId> recordMarking(shared_kernel::NewMarking record) override {
    if (recordFailure) throw foundation::CodedError("backend.state", *recordFailure);
    recorded.push_back(record);
    co_return shared_kernel::MarkingId{"m" + std::to_string(recorded.size())};
  }
  QCoro::Task<> completeMarking(shared_kernel::DateTime, shared_kernel::MarkingId id) override {
    completedIds.push_back(id.id);
    co_return;
  }
  // The wait runs on the system timers, not on the manual clock, so a test need not advance
  // anything to get a tag. lastTag rises after the wait: a test that sees lastTag == 2 knows that
  // the first draw is past its delay.
  QCoro::Task<std::string> nextTagForHarvestObject(shared_kernel::HarvestObjectId,
                                                   std::optional<shared_kernel::HarvestSubObjectId>,
                                                   std::string) override {
    auto waiting = foundation::delay(foundation::TimerFactory::system(), 20ms);
    co_await std::move(waiting);
    co_return "T" + std::to_string(++lastTag);
  }
  // Only notes the candidates. It does not raise question, so a test that needs a question showing
  // has to set that flag itself.
  void askAssortment(std::vector<std::string> candidates, shared_kernel::HarvestObjectId,
                     shared_kernel::MarkingId) override {
    asked.push_back(candidates);
  }
  // Clears the question as it answers, so one question takes up one press; a further call returns
  // false and leaves answers as it is.
  bool answerAssortment() override {
    if (!question) return false;
    question = false;
    ++answers;
    return true;
  }
  QCoro::Task<> drainForwardingOutbox() override {
    ++forwardingDrains;
    co_return;
  }
  QCoro::Task<> drainMarkingOutbox() override {
    ++markingDrains;
    co_return;
  }

  // The rows of the first unique-log print, joined by a line break: "Row\nT1".
  std::optional<shared_kernel::MarkingText> text = shared_kernel::MarkingText{"Row", "T1"};
  std::optional<shared_kernel::HarvestObjectSession> session =
      shared_kernel::HarvestObjectSession{{5}, shared_kernel::HarvestSubObjectId{6}, {}, {}};
  shared_kernel::MarkingLink link;
  // The words of the failure. The code beside them is always "backend.state", which lets a test
  // tell whether the code or the words reach the marking's error.
  std::optional<std::string> recordFailure;
  // Thrown once by the organization look-up.
  std::optional<std::string> organizationFailure;
  std::vector<shared_kernel::NewMarking> recorded;
  std::vector<std::string> completedIds;
  std::vector<std::vector<std::string>> asked;
  // An assortment question showing, and the presses that answered one.
  bool question = false;
  int answers = 0;
  // Starts at 1 because T1 is already in text: the first draw gives T2, and after n finished draws
  // the value is n + 1.
  int lastTag = 1;
  int forwardingDrains = 0;
  int markingDrains = 0;
};

// The print keys as the desktop hands them to the program.
class PressedKeys final : public platform::GlobalHotKeys {
 public:
  // Keeps the handlers in a plain list. A handler must not register or unregister keys while it
  // runs, because press() is walking this same list.
  void registerHotKey(const platform::HotKey& key, std::function<void()> onKeyDown) override {
    keys.emplace_back(key.identifier, std::move(onKeyDown));
  }
  void unregisterAll() override { keys.clear(); }
  bool isSystemWide() const override { return true; }
  // Calls the handler directly, before press() returns, so what the handler looks up is the state
  // at the moment the key goes down. An identifier nobody registered does nothing.
  void press(const std::string& identifier) {
    for (auto& [id, handler] : keys)
      if (id == identifier) handler();
  }
  std::vector<std::pair<std::string, std::function<void()>>> keys;
};

// Wires the app and printer chains to a store and a simulated module, without a connection chain:
// connect() announces the link by hand. The member order matters, since the protocol works on the
// rig and the service on the protocol, so each has to be declared after what it uses. The manual
// clock stands still until a test advances it, which keeps pings out of the tests that compare
// received commands.
class PrinterChainTest : public ::testing::Test {
 protected:
  PrinterChainTest() {
    StoreSetup setup{preferences, clock, clock, log.logger(), {}};
    // The key handlers learn through questionShowing whether a question is up, while the printer
    // chain answers it through the services. Both look at the same markings.question.
    setup.chains.push_back(std::make_unique<AppChain>(AppChainCollaborators{
        .hotKeys = &keys, .questionShowing = [this] { return markings.question; }, .clock = clock,
        .log = log.logger()}));
    setup.chains.push_back(std::make_unique<PrinterChain>(PrinterChainCollaborators{
        .services = &markings, .clock = clock, .timers = clock, .log = log.logger()}));
    // The recorder is a chain as well, so an action counted in actions has gone through the store
    // to the chains and not merely been dispatched.
    setup.chains.push_back(std::make_unique<ActionRecorder>(actions));
    store = createStore(std::move(setup));
  }
  // The store and its chains go first, while the clock, markings, keys and service they point to
  // still exist.
  ~PrinterChainTest() override { store.reset(); }

  // Announces the connection and waits until the module's state is loaded.
  void connect() {
    // The port is reported open before the service is announced, in the order of a real
    // connection. A failed assertion in here ends connect() alone, not the test that called it.
    store->dispatch(ConnectionPortConnectionStateAction{PortConnectionState::open});
    store->dispatch(ConnectionPrinterConnectedAction{service});
    ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterInitialStateAction>(*actions) == 1; }, 30000))
        << log.dump();
    // Lets the last commands of the load arrive before the list is cleared; a straggler would
    // otherwise be counted among the test's own commands.
    letRun(30ms);
    module().clearReceived();
  }
  testing_support::SimulatedModule& module() { return rig.module(); }
  // Codes in order of arrival, with nothing filtered out: a ping would show up here too.
  std::vector<int> codesReceived() {
    std::vector<int> codes;
    for (const auto& c : rig.module().received()) codes.push_back(c.code);
    return codes;
  }
  // Settles the traffic started by the last actions.
  void settle(int expectedCommands) {
    (void)QTest::qWaitFor([&] { return static_cast<int>(module().received().size()) >= expectedCommands; }, 30000);
    // Time for a command too many to arrive. Without it a test that compares the exact list could
    // pass just before the surplus command comes in. A timeout of the wait above is no failure in
    // itself; the expectations after settle() report it.
    letRun(50ms);
  }
  // Refers into the state of the moment. Call it again after an action instead of keeping the
  // reference, as the store may have moved on to another state.
  const MarkingState& marking() const { return *store->state()->printer->marking; }
  // The texts of the PRINT commands the module received.
  std::vector<std::string> printed() {
    std::vector<std::string> texts;
    for (const auto& c : module().receivedWith(QuarnelCommandId::PRINT)) texts.emplace_back(c.payload.begin(), c.payload.end());
    return texts;
  }

  testing_support::ManualClock clock;
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture log;
  FakeMarkings markings;
  PressedKeys keys;
  testing_support::ModuleRig rig{testing_support::ModuleRig::Path::pseudoTerminal, "ttyPRN7"};
  communication::PacketProtocol protocol{rig.provider(), communication::PacketProtocolOptions{100ms}, nullptr,
                                        log.logger()};
  // Shared, because connect() puts it into an action, and the recorded actions then hold it as
  // well.
  std::shared_ptr<communication::SerialPrinterService> service =
      std::make_shared<communication::SerialPrinterService>(protocol, log.logger());
  std::shared_ptr<std::vector<Action>> actions = std::make_shared<std::vector<Action>>();
  // Declared last, so that everything the constructor hands to the chains exists before the store
  // does.
  std::unique_ptr<Store> store;
};

const int kSetPrintString = QuarnelCommandId(QuarnelCommandId::SET_PRINT_STRING).code();
const int kPrint = QuarnelCommandId(QuarnelCommandId::PRINT).code();

}  // namespace

// The bold level of 12 is above its limit and is loaded as 10, with the error "12>10" logged; the
// column width of 2500 is within its range and stays.
TEST_F(PrinterChainTest, TheModulesStateIsLoadedClampedAndOnlyLaterChangesAreWritten) {
  module().entities().boldLevel = 12;
  module().entities().columnWidth = 2500;
  connect();
  const PrinterState& printer = *store->state()->printer;
  EXPECT_EQ(printer.style->textFormat->boldLevel, 10);
  EXPECT_EQ(printer.style->textFormat->columnWidth, 2500);
  EXPECT_EQ(printer.style->textFormat->pixelWidth, 1000);
  EXPECT_EQ(printer.softwareVersion, 2801);
  EXPECT_TRUE(printer.connected);
  EXPECT_TRUE(printer.powerPlaneActive);
  EXPECT_EQ(printer.inkPressure, 300);
  EXPECT_EQ(log.count(Level::error, "Printer middleware : validate " + communication::QuarnelEntityModel::boldLevel().name +
                                        " 12>10"),
            1)
      << log.dump();
  EXPECT_EQ(log.count(Level::info, "Printer middleware: init PrinterState"), 1);
  // Once the load has settled nothing more is sent, so the values just read do not go back to the
  // module as changes.
  EXPECT_TRUE(module().received().empty());

  store->dispatch(SetColumnWidthAction{2000});
  settle(1);
  // One changed value gives one command: the other style values, the clamped bold level among
  // them, are not sent along.
  ASSERT_EQ(module().received().size(), 1u);
  EXPECT_EQ(module().received()[0].code, QuarnelCommandId(QuarnelCommandId::SET_COLUMN_WIDTH).code());
  EXPECT_EQ(module().entities().columnWidth, 2000);
}

// The expected pings are running totals since connect(), not pings per tick. Two silent seconds
// have to bring at least four, because a ping without an answer reaches the module more than once.
TEST_F(PrinterChainTest, PingFailuresDisconnectOnTheSecondAndAnAnswerReconnects) {
  connect();
  const auto pings = [&] { return module().receivedWith(QuarnelCommandId::PING).size(); };
  // Advancing the clock makes the ping due, but it still travels over the pseudo-terminal in real
  // time, hence the wait.
  const auto tick = [&](std::size_t expectedPings) {
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pings() >= expectedPings; }, 30000));
  };
  module().setSilent(true);
  tick(1);
  // The log line is the sign that the ping has been given up. Checking the connected flag earlier
  // would prove nothing, since the failure would not have been handled yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.count(Level::error, "Printer middleware : ping error") == 1; }, 30000));
  EXPECT_TRUE(store->state()->printer->connected);
  EXPECT_EQ(countOf<PrinterDisconnectedAction>(*actions), 0);

  tick(4);
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterDisconnectedAction>(*actions) == 1; }, 30000)) << log.dump();
  EXPECT_FALSE(store->state()->printer->connected);

  module().setSilent(false);
  tick(7);
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterConnectedAction>(*actions) == 1; }, 30000)) << log.dump();
  EXPECT_TRUE(store->state()->printer->connected);
  // The first answered ping of a powered module set its operating mode, once.
  tick(8);
  // A second mode command would follow the second answered ping, so it gets time to arrive before
  // the count is compared.
  letRun(50ms);
  EXPECT_EQ(module().receivedWith(QuarnelCommandId::SET_OPERATIONAL_MODE).size(), 1u);
}

TEST_F(PrinterChainTest, ReportedValuesAreClampedIntoActions) {
  connect();
  // Emitted on the service directly, without a frame from the module. The first value comes out as
  // ink pressure, cut from 6,000,000 to its upper limit of 5,000,000.
  emit service->entityValue({24, 6'000'000});
  emit service->entityValue({14, 1});
  emit service->entityValue({18, 1});
  // The head-home action belongs to a report sent after the ink pressure, so the wait covers the
  // earlier one too.
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterHeadHomeAction>(*actions) == 1; }, 30000));
  EXPECT_EQ(store->state()->printer->inkPressure, 5'000'000);
  EXPECT_EQ(store->state()->printer->headHome, 1);
  EXPECT_EQ(countOf<InkPressureAction>(*actions), 1);
}

TEST_F(PrinterChainTest, APrintSendsTheStringThenPrintAndCountsIt) {
  connect();
  store->dispatch(PersistenceSetAutoIncrementAction{true});
  store->dispatch(SetMarkingContractorAction{"C1"});
  store->dispatch(SetMarkingIdAction{"41"});
  // Editing the marking sends commands of its own. They are waited for and cleared, so that the
  // list compared below holds the print alone.
  settle(2);
  module().clearReceived();
  const auto counter = store->state()->persistenceState->printCounter;

  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 1; }, 30000)) << log.dump();
  EXPECT_EQ(codesReceived(), (std::vector<int>{kSetPrintString, kPrint}));
  EXPECT_EQ(module().entities().printString, "C1\n41");
  // The id has moved on to 42 for the next print, while row2 keeps the 41 that is on the wood.
  EXPECT_EQ(marking().id, "42");
  EXPECT_EQ(marking().row1, "C1");
  EXPECT_EQ(marking().row2, "41");
  EXPECT_EQ(marking().error, std::nullopt);
  // The counter runs down: one print takes one off.
  EXPECT_EQ(store->state()->persistenceState->printCounter, counter - 1);
  EXPECT_EQ(log.count(Level::info, "Printer middleware : print string [C1\n41]"), 1);
  EXPECT_EQ(log.count(Level::fatal, "print string"), 0);
}

// PrintCompletedAction comes for a refused print too, with its error set, which is why the wait is
// the same as for a good one. The id stays 41 and the counter is untouched.
TEST_F(PrinterChainTest, ARefusedPrintIsAPrintErrorWithoutCountOrIncrement) {
  connect();
  store->dispatch(PersistenceSetAutoIncrementAction{true});
  store->dispatch(SetMarkingIdAction{"41"});
  settle(1);
  const auto counter = store->state()->persistenceState->printCounter;
  module().setResponder(QuarnelCommandId::PRINT, [](const auto&) {
    return testing_support::SimulatedModule::Answer{ResponseStatus::framErrUnknownCommand, {}};
  });

  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 1; }, 30000)) << log.dump();
  EXPECT_EQ(marking().id, "41");
  EXPECT_TRUE(marking().error.has_value());
  EXPECT_EQ(store->state()->persistenceState->printCounter, counter);
  EXPECT_EQ(countOf<IncreaseMarkingIdAction>(*actions), 0);
}

TEST_F(PrinterChainTest, TheLogoGlyphLeadsThePrintText) {
  connect();
  store->dispatch(SetMarkingLogoAction{"Spruce"});
  store->dispatch(SetActiveLogoAction{true});
  store->dispatch(SetMarkingContractorAction{"C1"});
  store->dispatch(SetMarkingIdAction{"7"});
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 1; }, 30000)) << log.dump();
  // The literal is split because a hex escape takes in every hex digit that follows: in "\x04C1"
  // the C and the 1 would become part of the escape.
  EXPECT_EQ(module().entities().printString, "\x04" "C1\n7");

  MarkingState unknown;
  unknown.logoName = "No such logo";
  unknown.activeLogo = true;
  unknown.contractor = "A";
  unknown.id = "1";
  // An unknown logo name adds no glyph even with the logo active, and a second argument takes the
  // place of the contractor: "A" gives way to "B".
  EXPECT_EQ(printText(unknown), "A\n1");
  EXPECT_EQ(printText(unknown, std::string("B")), "B\n1");
  EXPECT_EQ(ContractorLogo::byName("Star").glyph, "\x07");
  EXPECT_EQ(ContractorLogo::byName(""), ContractorLogo::empty());
}

// With A and B in the collection the print reads "A\n9": the contract added first becomes row one,
// and the id is the same one the first print key would use.
TEST_F(PrinterChainTest, TheSecondPrintPrintsTheFirstContractAndNothingWithoutOne) {
  connect();
  store->dispatch(SetMarkingIdAction{"9"});
  store->dispatch(PrinterSecondPrintAction{});
  settle(1);
  EXPECT_EQ(log.count(Level::warning, "Printer middleware : second print with no contract number in the collection"),
            1);
  EXPECT_EQ(module().receivedWith(QuarnelCommandId::PRINT).size(), 0u);

  store->dispatch(AddContractItemsAction{"A"});
  store->dispatch(AddContractItemsAction{"B"});
  store->dispatch(PrinterSecondPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 1; }, 30000)) << log.dump();
  EXPECT_EQ(module().entities().printString, "A\n9");
  EXPECT_EQ(marking().row1, "A");
}

TEST_F(PrinterChainTest, CommandsNeedingThePowerPlaneWaitForItAndAClosedPortEndsTheHandlers) {
  module().entities().pingAnswer[1] = 0;  // power plane off
  connect();
  store->dispatch(PrintHeadCleanNozzlesAction{{3, 1}});
  store->dispatch(NozzlesToAdjustAction{1, 2});
  store->dispatch(AdjustNozzleAction{1});
  store->dispatch(PrinterPrintAction{});
  store->dispatch(PrinterResetAction{});
  store->dispatch(PrinterRadiatorActiveAction{1});
  store->dispatch(PrinterMoveHeadInOutAction{1});
  // Only the last three of the seven actions reach the module while the power plane is off, in the
  // order they were dispatched. settle() returns some time after the third, so a held-back command
  // that slipped through would lengthen the list.
  settle(3);
  EXPECT_EQ(codesReceived(), (std::vector<int>{QuarnelCommandId(QuarnelCommandId::SYSTEM_RESET).code(),
                                               QuarnelCommandId(QuarnelCommandId::SET_RADIATOR_ACTIVE).code(),
                                               QuarnelCommandId(QuarnelCommandId::MOVE_ARM).code()}));

  store->dispatch(ConnectionPortConnectionStateAction{PortConnectionState::closed});
  // The chain has to take in the closed port before the clock moves; the tick after it then brings
  // the disconnect.
  letRun(20ms);
  clock.advance(1s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterDisconnectedAction>(*actions) == 1; }, 30000));
  module().clearReceived();
  store->dispatch(PrinterResetAction{});
  // That nothing is sent cannot be waited for as a condition, so the test allows a fixed time
  // instead.
  letRun(100ms);
  EXPECT_TRUE(module().received().empty());
}

// Both presses are dispatched before either prints. The first prints T1 and draws T2, the second
// prints T2 and draws T3, so lastTag ends at 3. The second turn has to start after the first one's
// draw, or T1 would be printed twice.
TEST_F(PrinterChainTest, UniqueLogPressesPrintEachTheirOwnTag) {
  connect();
  store->dispatch(SetMarkingModeAction{true});
  store->dispatch(PersistenceSetAutoIncrementAction{true});
  store->dispatch(PrinterPrintAction{});
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return markings.completedIds.size() == 2 && markings.lastTag == 3; }, 30000))
      << log.dump();
  // This local hides the fixture's printed() and collects the strings set before each print, not
  // the PRINT commands.
  std::vector<std::string> printed;
  for (const auto& c : module().receivedWith(QuarnelCommandId::SET_PRINT_STRING))
    printed.emplace_back(c.payload.begin(), c.payload.end());
  EXPECT_EQ(printed, (std::vector<std::string>{"Row\nT1", "Row\nT2"}));
  ASSERT_EQ(markings.recorded.size(), 2u);
  EXPECT_EQ(markings.recorded[0].markingRow2, "T1");
  EXPECT_EQ(markings.recorded[1].markingRow2, "T2");
  EXPECT_EQ(markings.recorded[0].harvestObjectId.id, 5);
  EXPECT_EQ(markings.recorded[0].organizationId, 77);
  // T3 is drawn and stored but not printed; it waits for the next press.
  EXPECT_EQ(markings.text->tag, "T3");
  EXPECT_EQ(markings.markingDrains, 2);
  EXPECT_EQ(markings.forwardingDrains, 0);
  EXPECT_EQ(countOf<PrintCompletedAction>(*actions, [](const auto& e) { return !e.error; }), 2);
  EXPECT_TRUE(markings.asked.empty());
}

// The print key answers the assortment question that shows as the key goes
// down, and prints nothing then. A question that comes up after the key
// went down (the marking before finishing in the same turn) was never seen
// by the operator: the press prints, and the question stays.
TEST_F(PrinterChainTest, APressAnswersOnlyTheQuestionShowingAsTheKeyWentDown) {
  connect();
  store->dispatch(SetMarkingModeAction{true});
  // Handed to the chains: no delivery of the store is waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<SetMarkingModeAction>(*actions) == 1; }, 30000));
  // The app chain must have registered its keys by now, as a press without a handler would do
  // nothing and the wait below would run out.
  ASSERT_FALSE(keys.keys.empty());

  // Queued, so it runs only when the event loop turns, after press() has returned. The handler
  // therefore sees no question, yet one is up by the time the press gets its turn to print.
  QMetaObject::invokeMethod(store.get(), [&] { markings.question = true; }, Qt::QueuedConnection);
  keys.press("down");
  // The turn ends once the next tag is drawn.
  ASSERT_TRUE(QTest::qWaitFor([&] { return markings.completedIds.size() == 1 && markings.lastTag == 2; }, 30000))
      << log.dump();
  EXPECT_EQ(printed(), (std::vector<std::string>{"Row\nT1"}));
  EXPECT_TRUE(markings.question);
  EXPECT_EQ(markings.answers, 0);

  // Showing as the key goes down: answered, nothing printed; the next
  // press prints the next tag.
  keys.press("down");
  // Follows with no turn of the event loop in between. The first press uses up the question, so
  // this one finds none to answer and prints T2.
  keys.press("down");
  ASSERT_TRUE(QTest::qWaitFor([&] { return markings.completedIds.size() == 2 && markings.lastTag == 3; }, 30000))
      << log.dump();
  EXPECT_EQ(markings.answers, 1);
  EXPECT_FALSE(markings.question);
  EXPECT_EQ(printed(), (std::vector<std::string>{"Row\nT1", "Row\nT2"}));
  EXPECT_EQ(log.count(Level::info, "Printer middleware : the press answered the assortment question"), 1)
      << log.dump();
}

TEST_F(PrinterChainTest, UniqueLogFailuresAreShownAndAFailedTagIsNeverPrintedAgain) {
  connect();
  store->dispatch(SetMarkingModeAction{true});

  // No active session, then a marking that cannot be recorded: nothing
  // printed, the reason handed on by its code (the strip shows the code's
  // text), never by the failure's own words.
  markings.session.reset();
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return marking().error.has_value(); }, 30000));
  EXPECT_EQ(*marking().error, "print.no_harvest_object");
  markings.session = shared_kernel::HarvestObjectSession{{5}, std::nullopt, {}, {}};
  markings.recordFailure = "cannot record a marking while signed out";
  store->dispatch(PrinterPrintAction{});
  // The count is 2 because the press without a session completed with an error as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 2; }, 30000));
  EXPECT_EQ(*marking().error, "backend.state");
  EXPECT_TRUE(module().receivedWith(QuarnelCommandId::SET_PRINT_STRING).empty());

  // A recorded marking whose print fails: the next tag is drawn all the same.
  markings.recordFailure.reset();
  // No assortment and two candidates: the case in which the operator is asked, though only after a
  // print that succeeded.
  markings.link = shared_kernel::MarkingLink{"load-1", std::nullopt, {"A1", "B2"}};
  module().setResponder(QuarnelCommandId::PRINT, [](const auto&) {
    return testing_support::SimulatedModule::Answer{ResponseStatus::framErrUnknownCommand, {}};
  });
  store->dispatch(PrinterPrintAction{});
  // Neither earlier press drew a tag, so lastTag was still 1 here. The marking with T1 is recorded
  // before the print is refused, which spends the tag: T2 is drawn, and no marking is completed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return markings.lastTag == 2 && markings.markingDrains == 1; }, 30000))
      << log.dump();
  EXPECT_EQ(markings.text->tag, "T2");
  EXPECT_TRUE(markings.completedIds.empty());
  EXPECT_EQ(marking().error, "module_not_responding");
  EXPECT_TRUE(markings.asked.empty());
  EXPECT_EQ(markings.forwardingDrains, 1);

  // With two candidates and no assortment the operator is asked.
  module().setResponder(QuarnelCommandId::PRINT, [](const auto&) {
    return testing_support::SimulatedModule::Answer{ResponseStatus::frameOk, {}};
  });
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return markings.asked.size() == 1; }, 30000))
      << log.dump();
  EXPECT_EQ(markings.asked[0], (std::vector<std::string>{"A1", "B2"}));
}

// An id is read when a print's turn comes, not when the key is pressed: 41 is printed and raised
// to 42 before the second press reads it, which leaves 43.
TEST_F(PrinterChainTest, QuickPressesPrintEachTheIdOfTheirTurnAndATypedIdIsNeverSkipped) {
  connect();
  store->dispatch(PersistenceSetAutoIncrementAction{true});
  store->dispatch(SetMarkingContractorAction{"C1"});
  store->dispatch(SetMarkingIdAction{"41"});
  settle(2);

  // Two presses before the first print settled.
  store->dispatch(PrinterPrintAction{});
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 2; }, 30000)) << log.dump();
  EXPECT_EQ(printed(), (std::vector<std::string>{"C1\n41", "C1\n42"}));
  EXPECT_EQ(marking().id, "43");

  // The operator types 50 while the print of 43 is on the wire: 50 is printed next.
  bool typed = false;
  // Runs as the PRINT command arrives, before its answer goes out, so the typed id lands in the
  // middle of the print. The exchange makes it happen for the print of 43 only.
  module().setResponder(QuarnelCommandId::PRINT, [&](const auto&) {
    if (!std::exchange(typed, true)) store->dispatch(SetMarkingIdAction{"50"});
    return testing_support::SimulatedModule::Answer{ResponseStatus::frameOk, {}};
  });
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 3; }, 30000)) << log.dump();
  // The increment applies only if the id is still the printed one: 43 would have become 44, but
  // the typed 50 stays as it is and is not raised to 51 until it has been printed.
  EXPECT_EQ(marking().id, "50");
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 4; }, 30000)) << log.dump();
  EXPECT_EQ(printed(), (std::vector<std::string>{"C1\n41", "C1\n42", "C1\n43", "C1\n50"}));
  EXPECT_EQ(marking().id, "51");
  EXPECT_EQ(countOf<PrintCompletedAction>(*actions, [](const auto& e) { return e.error.has_value(); }), 0);
}

// The look-up fails before anything is recorded, so T1 is not spent. The failed press still has to
// report completion and end its turn, or the next press would wait behind it for good.
TEST_F(PrinterChainTest, AUniqueLogPressThatFailsOutsideItsGuardsEndsItsTurn) {
  connect();
  store->dispatch(SetMarkingModeAction{true});
  markings.organizationFailure = "organization look-up failed";
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 1; }, 30000)) << log.dump();
  EXPECT_EQ(marking().error, "unknown") << "a failure without a code";
  EXPECT_TRUE(markings.recorded.empty());
  EXPECT_TRUE(printed().empty());

  // The next press prints and records the tag the failed one did not spend.
  store->dispatch(PrinterPrintAction{});
  // The turn ends once the next tag is drawn and the marking pushed.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return markings.completedIds.size() == 1 && markings.lastTag == 2 && markings.markingDrains == 1; }, 30000))
      << log.dump();
  EXPECT_EQ(printed(), (std::vector<std::string>{"Row\nT1"}));
  ASSERT_EQ(markings.recorded.size(), 1u);
  EXPECT_EQ(markings.recorded[0].markingRow2, "T1");
  // A good print clears the error the failed one left.
  EXPECT_EQ(marking().error, std::nullopt);
}

TEST_F(PrinterChainTest, APingAnswerOlderThanTheOperatorsSwitchDoesNotUndoIt) {
  module().entities().pingAnswer[1] = 0;  // power plane off
  connect();
  ASSERT_FALSE(store->state()->printer->powerPlaneActive);
  // The operator switches the power plane on while a ping is on its way;
  // the module answers it with its state before the switch.
  bool switched = false;
  module().setResponder(QuarnelCommandId::PING, [&](const auto&) {
    // Copied before the switch is dispatched, so the answer still reports the power plane as off
    // although the operator has just turned it on.
    auto answer = module().entities().pingAnswer;
    if (!std::exchange(switched, true)) store->dispatch(PrinterPowerPlaneSetStateAction{true});
    return testing_support::SimulatedModule::Answer{ResponseStatus::frameOk, answer};
  });
  // Three pings: the first carries the outdated answer, and the later ones show that the chain
  // does not act on it afterwards.
  ASSERT_TRUE(driveUntil(clock, [&] { return module().receivedWith(QuarnelCommandId::PING).size() >= 3; }, 1s));
  letRun(50ms);
  EXPECT_EQ(module().receivedWith(QuarnelCommandId::SET_OPERATIONAL_MODE).size(), 1u);
  // An idle command here would mean that the old answer had been taken for a change and sent back
  // to the module, undoing the switch.
  EXPECT_TRUE(module().receivedWith(QuarnelCommandId::SET_IDLE_MODE).empty());
  EXPECT_TRUE(store->state()->printer->powerPlaneActive);

  store->dispatch(SetMarkingIdAction{"5"});
  store->dispatch(PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 1; }, 30000)) << log.dump();
  // With no contractor set the first row is empty, but its line break stays. That the print goes
  // out at all confirms that the power plane counts as on.
  EXPECT_EQ(printed(), (std::vector<std::string>{"\n5"}));
}
