/*
 * Drives a whole store with memory preferences, a captured log and a clock moved by hand.
 * Dispatching reduces at once, but the chains and the stateChanged signal wait for the event loop,
 * which the tests run through deliver(). Saving then depends on the clock, so the usual order is
 * dispatch, deliver, advance; without the delivery the persistence chain has not seen the change.
 * Destroying the store stands for quitting the program and writes what is still pending. Log lines
 * and the count of successful writes serve as evidence of what happened.
 */
#include "state/store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "services/preferences/preference_cache.h"
#include "state/init_store.h"
#include "state/persistence_chain.h"
#include "state/reducers.h"
#include "state/saved_state.h"
#include "testing/manual_clock.h"

using namespace std::chrono_literals;

namespace {

using namespace app_state;

struct LogLine {
  foundation::Level level;
  std::string message;
};

// Holds a reference to the caller's vector, which must outlive the logger that owns this output.
class CapturingOutput : public foundation::LogOutput {
 public:
  explicit CapturingOutput(std::vector<LogLine>& lines) : _lines(lines) {}
  void output(const foundation::LogEvent& event) override {
    // An error is joined to the message with " | ", so a test that expects an exact message does
    // not match a line carrying one.
    _lines.push_back({event.level, event.message + (event.error ? " | " + *event.error : "")});
  }

 private:
  std::vector<LogLine>& _lines;
};

// Writes what it sees to a shared journal; `react` lets a test make it
// dispatch.
class JournalChain : public Chain {
 public:
  JournalChain(std::string name, std::vector<std::string>& journal,
               std::function<void(Store&, const Action&)> react = {})
      : _name(std::move(name)), _journal(journal), _react(std::move(react)) {}

  void start(Store& store) override {
    // A borrowed pointer. start has to run before onAction, which reads the state through it.
    _store = &store;
    _journal.push_back(_name + " start");
  }
  void onAction(const Action& action) override {
    // Takes the font from the state at the time of delivery, which may already include later
    // actions. The tests use this to tell delivery from reduction.
    _journal.push_back(_name + " " + std::string(actionName(action)) +
                       " font " + std::to_string(_store->state()->printer->style->textFormat->font));
    // Called after the journal line is written, so an action the chain dispatches comes later in
    // the journal. An empty function must be skipped because calling it would throw.
    if (_react) _react(*_store, action);
  }
  void stop() override { _journal.push_back(_name + " stop"); }

 private:
  std::string _name;
  std::vector<std::string>& _journal;
  std::function<void(Store&, const Action&)> _react;
  Store* _store = nullptr;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log level is global, so the fixture lowers it to trace and TearDown puts it back for
    // other tests.
    _previousLevel = foundation::logLevel();
    foundation::setLogLevel(foundation::Level::trace);
  }
  void TearDown() override { foundation::setLogLevel(_previousLevel); }

  // The store works with the fixture's members and must be gone before they are. Local stores in
  // the test bodies see to that.
  StoreSetup setup(std::vector<std::unique_ptr<Chain>> chains = {}) {
    return StoreSetup{prefs, clock, clock, log, std::move(chains)};
  }

  // Runs the events already queued and returns without waiting for more.
  static void deliver() { QCoreApplication::processEvents(); }

  // Needs the whole message to match, unlike loggedActions, which compares the beginning.
  bool logged(foundation::Level level, const std::string& message) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LogLine& l) { return l.level == level && l.message == message; });
  }
  int loggedActions(const std::string& prefix) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
      // Searching backwards from position 0 can only match at the start, which makes this a prefix
      // test.
      return l.message.rfind("Action: " + prefix, 0) == 0;
    }));
  }

  std::optional<Json> saved() {
    // None means nothing has been stored yet; callers that index the result must be sure a write
    // took place.
    auto text = prefs.getString(kSavedStateKey);
    if (!text) return std::nullopt;
    return Json::parse(*text);
  }

  foundation::MemoryPreferences prefs;
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  // Declared before the logger that writes to it, so it is destroyed after the logger.
  std::vector<LogLine> lines;
  foundation::Logger log{std::make_unique<CapturingOutput>(lines), [](const std::string&) {}};
  std::vector<std::string> journal;

 private:
  foundation::Level _previousLevel = foundation::Level::trace;
};

TEST_F(StoreTest, ChainsStartWithTheFirstActionAndSeeEachActionAfterTheReducer) {
  std::vector<std::unique_ptr<Chain>> chains;
  chains.push_back(std::make_unique<JournalChain>("connection", journal));
  chains.push_back(std::make_unique<JournalChain>("printer", journal));
  auto store = createStore(setup(std::move(chains)));

  // Both init actions are reduced before createStore returns; no chain has
  // been handed one yet.
  EXPECT_EQ(journal, (std::vector<std::string>{"connection start", "printer start"}));
  EXPECT_EQ(loggedActions("PrinterInitAction { }"), 1);
  EXPECT_EQ(loggedActions("ConnectionInitAction"), 1);

  // The state changes inside the call, as the next line shows, while the journal still holds just
  // the two start lines.
  store->dispatch(SetFontAction{2});
  EXPECT_EQ(store->state()->printer->style->textFormat->font, 2);
  EXPECT_EQ(journal.size(), 2u);
  // Even the two init actions are recorded with font 2. The chains read the store now, after the
  // third action has been reduced.
  deliver();
  // In dispatch order; for one action the later chain first.
  EXPECT_EQ(journal, (std::vector<std::string>{"connection start", "printer start", "printer PrinterInitAction font 2",
                                               "connection PrinterInitAction font 2",
                                               "printer ConnectionInitAction font 2",
                                               "connection ConnectionInitAction font 2",
                                               "printer SetFontAction font 2", "connection SetFontAction font 2"}));
  // Chains stop in the reverse of their starting order.
  store.reset();
  EXPECT_EQ(journal.back(), "connection stop");
  EXPECT_EQ(journal[journal.size() - 2], "printer stop");
}

TEST_F(StoreTest, AChainSeesTheStateOfItsActionAndItsOwnActionsGoThroughTheStore) {
  std::vector<std::unique_ptr<Chain>> chains;
  chains.push_back(std::make_unique<JournalChain>("printer", journal, [](Store& store, const Action& action) {
    if (std::holds_alternative<SetFontAction>(action)) store.dispatch(SetMarkingIdAction{"font-changed"});
  }));
  auto store = createStore(setup(std::move(chains)));
  deliver();
  // Drops the lines of the start and the init actions, so what follows belongs to the font change.
  journal.clear();

  store->dispatch(SetFontAction{2});
  // One delivery hands the font action to the chain, which dispatches an ID change. That change is
  // reduced and logged right away, but its own delivery waits for the next round.
  deliver();
  EXPECT_EQ(journal, (std::vector<std::string>{"printer SetFontAction font 2"}));
  EXPECT_EQ(store->state()->printer->marking->id, "font-changed");
  EXPECT_TRUE(logged(foundation::Level::info, "Action: SetFontAction(value: 2)"));
  EXPECT_EQ(loggedActions("SetMarkingIdAction"), 1);
  deliver();
  EXPECT_EQ(journal.back(), "printer SetMarkingIdAction font 2");
}

TEST_F(StoreTest, PublishesAfterEveryActionAndLogsAllButTheModuleReports) {
  auto store = createStore(setup());
  deliver();
  // Attached after the init actions were delivered, so their signals are not counted.
  QSignalSpy changes(store.get(), &Store::stateChanged);
  lines.clear();

  const AppStatePtr before = store->state();
  store->dispatch(PrinterPrintAction{});
  store->dispatch(InkPressureAction{12});
  store->dispatch(PrinterHeadHomeAction{1});
  store->dispatch(PrinterPowerPlaneSetStateAction{true});
  store->dispatch(ConnectionPortErrorStateAction{PortErrorState::noSavedPort});
  store->dispatch(PrinterRadiatorActiveAction{1});
  EXPECT_EQ(changes.count(), 0);
  deliver();
  // Stops the test if a signal is missing, as the lines below index up to the sixth. The first
  // signal still carries the state from before the burst although five more actions were reduced
  // by then, so a signal brings the state of its own action and not the latest one.
  ASSERT_EQ(changes.count(), 6);
  // An action that changes nothing still publishes, the very same state.
  EXPECT_EQ(changes.at(0).at(0).value<AppStatePtr>(), before);
  EXPECT_EQ(changes.at(5).at(0).value<AppStatePtr>(), store->state());
  EXPECT_EQ(store->state()->printer->inkPressure, 12);

  std::vector<std::string> messages;
  for (const LogLine& l : lines) messages.push_back(l.message);
  // Six actions were dispatched and two are logged. Ink pressure, head home, power plane and port
  // error stay out of the log.
  EXPECT_EQ(messages, (std::vector<std::string>{"Action: PrinterPrintAction", "Action: PrinterRadiatorActive(value: 1)"}));
}

// The window opens with the first unsaved change and later changes do not extend it. Otherwise a
// steady stream of edits could put off the write without end.
TEST_F(StoreTest, ABurstOfStyleChangesIsWrittenOnceAtTheEndOfItsWindowWithTheLastValue) {
  auto store = createStore(setup());
  deliver();
  // A fresh start counts as unsaved too: the initial tree is written after its first five seconds.
  EXPECT_FALSE(saved());
  clock.advance(4999ms);
  EXPECT_FALSE(saved());
  clock.advance(1ms);
  ASSERT_TRUE(saved());
  EXPECT_EQ(*prefs.getString(kSavedStateKey), AppState::initial(clock.nowLocal())->toJson());
  EXPECT_EQ(prefs.writes(), 1);

  for (int level = 1; level <= 20; ++level) {
    store->dispatch(SetBoldLevelAction{level % 11});
    deliver();
    // The last change is not followed by a step, so 19 steps of 50 ms make the 950 ms.
    if (level < 20) clock.advance(50ms);
  }
  // 950 ms into the window: nothing yet.
  clock.advance(4049ms);
  EXPECT_EQ(prefs.writes(), 1);
  // 950 + 4049 + 1 gives the 5000 ms since the first of the twenty changes.
  clock.advance(1ms);
  EXPECT_EQ(prefs.writes(), 2);
  EXPECT_EQ((*saved())["printer"]["style"]["textFormat"]["boldLevel"], 20 % 11);
  // With nothing left to save, a long wait adds no write.
  clock.advance(30s);
  EXPECT_EQ(prefs.writes(), 2);
}

TEST_F(StoreTest, ChangesThatTheSavedTextDoesNotHoldWriteNothing) {
  auto store = createStore(setup());
  deliver();
  clock.advance(5s);
  ASSERT_EQ(prefs.writes(), 1);

  // These actions do change the state, but not the text to be saved. The decision to write must
  // therefore rest on the text, not on whether the state is new.
  for (const Action& action : std::vector<Action>{
           LogAddEntryAction{"A", "1", clock.nowLocal()}, ConnectionPortConnectionStateAction{PortConnectionState::open},
           PrinterConnectedAction{}, AppSetWindowStateAction{true}, ConnectionUserSelectedPortAction{"COM3"}}) {
    store->dispatch(action);
    deliver();
  }
  // Longer than one window, so a write wrongly scheduled by these actions would have happened.
  clock.advance(6s);
  EXPECT_EQ(prefs.writes(), 1);
  EXPECT_TRUE(store->state()->printer->connected);
  EXPECT_TRUE(store->state()->minimized);

  // A saved field changed while connected and minimized: written with
  // connected and minimized false.
  store->dispatch(SetMarkingIdAction{"41"});
  deliver();
  clock.advance(5s);
  EXPECT_EQ(prefs.writes(), 2);
  EXPECT_EQ((*saved())["printer"]["marking"]["id"], "41");
  EXPECT_EQ((*saved())["printer"]["connected"], false);
  EXPECT_EQ((*saved())["minimized"], false);
}

TEST_F(StoreTest, AFailedWriteIsLoggedAndTriedAgainInTheNextWindow) {
  auto store = createStore(setup());
  // Set before the first window ends, so the very first write is the one refused.
  prefs.setFailWrites(true);
  deliver();
  clock.advance(5s);
  EXPECT_FALSE(saved());
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const LogLine& l) {
    return l.level == foundation::Level::error && l.message.rfind("persistence: could not save", 0) == 0;
  }));

  prefs.setFailWrites(false);
  // This action changes nothing in the state. The write that follows is the one still owed from
  // the failure.
  store->dispatch(PrinterPrintAction{});
  deliver();
  clock.advance(5s);
  // A refused write is not counted, so the retry is the first.
  EXPECT_EQ(prefs.writes(), 1);
}

TEST_F(StoreTest, AnIdChangeIsWrittenAtOnceOtherChangesInTheirWindowAndAQuitWritesWhatIsPending) {
  const auto savedId = [&] { return (*saved())["printer"]["marking"]["id"].get<std::string>(); };
  const auto savedBold = [&] { return (*saved())["printer"]["style"]["textFormat"]["boldLevel"].get<int>(); };
  {
    // The inner scope ends the store's life, which plays the part of quitting.
    auto store = createStore(setup());
    deliver();
    clock.advance(5s);
    ASSERT_EQ(prefs.writes(), 1);

    // Opens an ordinary window, which the ID change below overtakes.
    store->dispatch(SetBoldLevelAction{4});
    deliver();
    EXPECT_EQ(prefs.writes(), 1);
    // A typed ID goes to disk at once, with the rest of the state.
    store->dispatch(SetMarkingIdAction{"41"});
    deliver();
    EXPECT_EQ(prefs.writes(), 2);
    EXPECT_EQ(savedId(), "41");
    EXPECT_EQ(savedBold(), 4);
    // The window of the bold level runs out here and finds its change already written.
    clock.advance(5s);
    EXPECT_EQ(prefs.writes(), 2);

    // A print's increase and count, dispatched together, are one write.
    store->dispatch(PersistenceSetAutoIncrementAction{true});
    deliver();
    clock.advance(5s);
    ASSERT_EQ(prefs.writes(), 3);
    // Both actions are reduced before the chain sees the first of them, so the immediate write
    // already holds ID 42 and counter 399. The second finds nothing new to save.
    store->dispatch(IncreaseMarkingIdAction{});
    store->dispatch(PersistenceIncreasePrintCountAction{});
    deliver();
    EXPECT_EQ(prefs.writes(), 4);
    EXPECT_EQ(savedId(), "42");
    EXPECT_EQ((*saved())["persistenceState"]["printCounter"], 399);

    // Quitting inside a window writes it.
    store->dispatch(SetBoldLevelAction{6});
    deliver();
    // Only one of the five seconds has passed, so the bold level is still waiting when the scope
    // closes.
    clock.advance(1s);
    EXPECT_EQ(prefs.writes(), 4);
  }
  EXPECT_EQ(prefs.writes(), 5);
  EXPECT_EQ(savedBold(), 6);

  // The next start has all of it; a quit with nothing pending writes nothing.
  {
    auto store = createStore(setup());
    EXPECT_EQ(store->state()->printer->marking->id, "42");
    EXPECT_EQ(store->state()->printer->style->textFormat->boldLevel, 6);
    // Delivers the init actions without letting a window pass. The loaded state equals the stored
    // text, so the quit has nothing to write.
    deliver();
  }
  EXPECT_EQ(prefs.writes(), 5);
}

// The store writes to a cache in front of the real preferences. A refusal further back must still
// reach the persistence chain, or the change would be taken as saved.
TEST_F(StoreTest, AWriteRefusedBehindThePreferenceCacheIsRetriedEveryWindowAndReportedOnce) {
  // Declared before the store that uses it, so it outlives the store and its last write.
  services::PreferenceCache cache(prefs, log);
  prefs.setFailWrites(true);
  auto store = createStore(StoreSetup{cache, clock, clock, log, {}});
  store->dispatch(SetMarkingIdAction{"7"});
  deliver();
  // Three windows bring three refused attempts, yet a single error or warning is expected below.
  for (int window = 0; window < 3; ++window) clock.advance(5s);
  EXPECT_FALSE(saved());
  const auto errors = [&] {
    return std::count_if(lines.begin(), lines.end(), [](const LogLine& l) {
      // Counts warnings and worse. The later notice that saving works again is logged as info and
      // leaves the count at one.
      return l.level >= foundation::Level::warning && l.message.rfind("persistence:", 0) == 0;
    });
  };
  EXPECT_EQ(errors(), 1);

  // No new change is needed: the next window writes.
  prefs.setFailWrites(false);
  // No action is dispatched before this step; the retry comes from the clock alone.
  clock.advance(5s);
  EXPECT_EQ(prefs.writes(), 1);
  EXPECT_EQ((*saved())["printer"]["marking"]["id"], "7");
  EXPECT_TRUE(logged(foundation::Level::info, "persistence: the application state is saved again"));
  EXPECT_EQ(errors(), 1);
  clock.advance(30s);
  EXPECT_EQ(prefs.writes(), 1);
}

TEST_F(StoreTest, StartsFromTheSavedStateWhenItCanBeRead) {
  auto savedState = AppState::initial(clock.nowLocal());
  savedState = appReducer(savedState, SetMarkingIdAction{"0099"});
  prefs.setString(kSavedStateKey, savedState->toJson());

  auto store = createStore(setup());
  EXPECT_TRUE(logged(foundation::Level::info, "Init store"));
  EXPECT_TRUE(logged(foundation::Level::info, "Loaded state:"));
  // The loaded tree is logged as one message, indented by two.
  EXPECT_TRUE(logged(foundation::Level::info, savedState->toMap().dump(2)));
  EXPECT_EQ(store->state()->printer->marking->id, "0099");
}

TEST_F(StoreTest, StartsFromTheInitialTreeWithoutAReadableSavedState) {
  {
    // Closed before the damaged text is stored, so nothing this store writes on quitting can
    // replace it.
    auto store = createStore(setup());
    EXPECT_TRUE(logged(foundation::Level::error, "No saved state found, creating new state"));
  }
  Json broken = AppState::initial(clock.nowLocal())->toMap();
  broken["printer"].erase("sensor1");
  // A readable value beside the missing key. It must not be rescued, which the empty ID below
  // confirms.
  broken["printer"]["marking"]["id"] = "77";
  prefs.setString(kSavedStateKey, broken.dump());
  lines.clear();

  auto store = createStore(setup());
  EXPECT_TRUE(logged(foundation::Level::error, "Error loading state, creating new state: printer.sensor1: missing"));
  EXPECT_EQ(store->state()->printer->marking->id, "");
  deliver();
  clock.advance(5s);
  // The unreadable text is replaced once the first window ends.
  EXPECT_EQ(*prefs.getString(kSavedStateKey), AppState::initial(clock.nowLocal())->toJson());
}

TEST_F(StoreTest, InitStoreReturnsWithoutWaitingForAChainToAnswer) {
  // A chain that never dispatches (a port listing that hangs).
  std::vector<std::unique_ptr<Chain>> chains;
  chains.push_back(std::make_unique<JournalChain>("silent", journal));
  Store& store = initStore(setup(std::move(chains)));
  EXPECT_EQ(Store::instance(), &store);
  EXPECT_EQ(loggedActions("ConnectionInitAction"), 1);
  EXPECT_EQ(store.parent(), QCoreApplication::instance());
  // The store is a child of the application object and would otherwise outlive the fixture members
  // it uses. Deleting a child detaches it from its parent, so it is not destroyed twice.
  delete &store;
  EXPECT_EQ(Store::instance(), nullptr);
}

TEST_F(StoreTest, AnActionDispatchedWhileADispatchRunsFollowsIt) {
  std::vector<std::unique_ptr<Chain>> chains;
  // A chain that dispatches as it starts, inside the first dispatch.
  class Eager : public Chain {
   public:
    void start(Store& store) override { store.dispatch(SetMarkingIdAction{"from start"}); }
    void onAction(const Action&) override {}
  };
  chains.push_back(std::make_unique<Eager>());
  auto store = createStore(setup(std::move(chains)));
  // The nested action has been reduced by the time createStore returns, with no event loop
  // involved.
  EXPECT_EQ(store->state()->printer->marking->id, "from start");
  std::vector<std::string> order;
  for (const LogLine& l : lines) {
    if (l.message.rfind("Action: ", 0) == 0) order.push_back(l.message);
  }
  // The action from start waits for the running dispatch to finish but still comes before
  // ConnectionInitAction, which is dispatched afterwards.
  EXPECT_EQ(order, (std::vector<std::string>{"Action: PrinterInitAction { }", "Action: SetMarkingIdAction",
                                             "Action: ConnectionInitAction"}));
}

// Sets the three things that must not survive into a new start, then filters the state.
TEST(FilterState, ClearsTheConnectionTheMiniViewAndTheLog) {
  const auto now = shared_kernel::DateTime::local(2025, 3, 1, 9);
  auto state = AppState::initial(now);
  state = appReducer(state, PrinterConnectedAction{});
  state = appReducer(state, AppSetWindowStateAction{true});
  state = appReducer(state, LogAddEntryAction{"A", "1", now});
  auto filtered = filterState(state, now);
  EXPECT_FALSE(filtered->printer->connected);
  EXPECT_FALSE(filtered->minimized);
  // The added entry is gone and a log with one entry takes its place.
  EXPECT_EQ(filtered->logState->entries.size(), 1u);
  // The same pointer: the filter does not copy a slice it has no reason to change.
  EXPECT_EQ(filtered->persistenceState, state->persistenceState);
  // The input still has its window flag set, so the filter built a new state.
  EXPECT_FALSE(state->minimized == filtered->minimized);
}

}  // namespace
