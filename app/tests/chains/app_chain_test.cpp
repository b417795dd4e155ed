// The app chain without a display: key handlers, registration and the window.
#include <QKeyEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include "chain_test_support.h"
#include "chains/app_chain.h"
#include "foundation/preferences.h"
#include "state/init_store.h"
#include "testing/log_capture.h"

using namespace app_state;
using namespace app_chains;
using namespace chain_tests;
using foundation::Level;

namespace {

// Runs AppChain inside a real store, with a fake key registry and a fake window in place of the
// desktop. Pressing a fake key calls the handler that the chain registered, and the outcome is
// read back from the store's log state and from the actions kept by ActionRecorder. startStore has
// to run before a test presses or dispatches, because it creates the store and waits for the first
// registered key. The last test needs no store: it sends Qt key events straight to
// platform::ApplicationHotKeys.
class FakeHotKeys final : public platform::GlobalHotKeys {
 public:
  // Throws before storing, so a refused key never shows up in `keys`.
  void registerHotKey(const platform::HotKey& key, std::function<void()> onKeyDown) override {
    if (key.identifier == refuse) throw platform::HotKeyError("taken by another program");
    keys.emplace_back(key, std::move(onKeyDown));
  }
  void unregisterAll() override { keys.clear(); }
  bool isSystemWide() const override { return true; }
  // Calls the handler directly, so its synchronous effects are visible on return. An identifier
  // that is not registered does nothing. A handler must not register or clear keys, since that
  // would invalidate the loop over `keys`.
  void press(const std::string& identifier) {
    for (auto& [key, handler] : keys)
      if (key.identifier == identifier) handler();
  }
  std::string refuse;
  std::vector<std::pair<platform::HotKey, std::function<void()>>> keys;
};

// Keeps each call as text with its arguments, so a test can compare a whole sequence, order
// included.
class FakeWindow final : public platform::DesktopWindow {
 public:
  void setTitleBarNormal() override { calls.push_back("titleBarNormal"); }
  void setAlwaysOnTop(bool onTop) override { calls.push_back(onTop ? "onTop" : "notOnTop"); }
  void setMinimumSize(QSize s) override { calls.push_back("minimum " + size(s)); }
  void setSize(QSize s) override { calls.push_back("size " + size(s)); }
  void center() override { calls.push_back("center"); }
  // Only x and the size go into the text: QRect(40, 50, 1200, 800) becomes "bounds 40 1200x800".
  void setBounds(QRect r) override { calls.push_back("bounds " + std::to_string(r.x()) + " " + size(r.size())); }
  static std::string size(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }
  std::vector<std::string> calls;
};

class AppChainTest : public ::testing::Test {
 protected:
  void startStore() {
    StoreSetup setup{preferences, clock, clock, log.logger(), {}};
    // loadNormalBounds reads the member at each call, so a test can change `bounds` while the
    // store runs.
    setup.chains.push_back(std::make_unique<AppChain>(AppChainCollaborators{
        .hotKeys = &hotKeys, .window = &window, .loadNormalBounds = [this] { return bounds; }, .clock = clock,
        .log = log.logger()}));
    setup.chains.push_back(std::make_unique<ActionRecorder>(actions));
    store = createStore(std::move(setup));
    // Ends as soon as one key is there, so it also works when the other key is refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hotKeys.keys.empty(); }, 30000));
  }

  testing_support::ManualClock clock;
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture log;
  FakeHotKeys hotKeys;
  FakeWindow window;
  std::optional<QRect> bounds;
  std::shared_ptr<std::vector<Action>> actions = std::make_shared<std::vector<Action>>();
  // Declared last and so destroyed first, while the fakes that the chain points to still exist.
  std::unique_ptr<Store> store;
};

}  // namespace

TEST_F(AppChainTest, EachKeyPrintsAndLogsWhatTheOperatorPressedFor) {
  startStore();
  ASSERT_EQ(hotKeys.keys.size(), 2u);
  EXPECT_EQ(hotKeys.keys[0].first.identifier, "down");
  EXPECT_EQ(hotKeys.keys[1].first.modifiers, Qt::ControlModifier | Qt::ShiftModifier);
  store->dispatch(SetMarkingContractorAction{"C1"});
  store->dispatch(SetMarkingIdAction{"41"});
  // Later checks count from here, whatever was logged during the start and the two dispatches.
  const auto entries = store->state()->logState->entries.size();

  hotKeys.press("down");
  hotKeys.press("down");
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterPrintAction>(*actions) == 2; }, 30000));
  EXPECT_EQ(countOf<PrinterPrintAction>(*actions), 2);
  ASSERT_EQ(store->state()->logState->entries.size(), entries + 2);
  EXPECT_EQ(store->state()->logState->entries.back().tag, "C1");
  EXPECT_EQ(store->state()->logState->entries.back().message, "41");
  // Nothing moves the manual clock in this test, so the times match exactly.
  EXPECT_EQ(store->state()->logState->entries.back().time, clock.nowLocal());

  // Without a contract item this press adds no log entry, but it still prints: the two
  // PrinterSecondPrintAction counted below include it.
  hotKeys.press("second-print");
  EXPECT_EQ(store->state()->logState->entries.size(), entries + 2);
  store->dispatch(AddContractItemsAction{"A"});
  hotKeys.press("second-print");
  ASSERT_EQ(store->state()->logState->entries.size(), entries + 3);
  EXPECT_EQ(store->state()->logState->entries.back().tag, "A");
  ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterSecondPrintAction>(*actions) == 2; }, 30000));
  EXPECT_EQ(countOf<PrinterSecondPrintAction>(*actions), 2);
}

TEST_F(AppChainTest, AKeyThatCannotBeRegisteredLeavesTheOtherWorking) {
  // Set before the start, because the chain registers its keys then.
  hotKeys.refuse = "down";
  startStore();
  ASSERT_EQ(hotKeys.keys.size(), 1u);
  EXPECT_EQ(hotKeys.keys[0].first.identifier, "second-print");
  EXPECT_EQ(log.count(Level::error, "Hot keys: could not register down"), 1);
}

TEST_F(AppChainTest, ExpandingRestoresTheNormalWindow) {
  startStore();
  store->dispatch(AppSetWindowStateAction{true});
  store->dispatch(AppExpandToNormalAction{});
  // The whole list is compared right after the first call is seen, so the chain has to make its
  // five calls without returning to the event loop in between.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !store->state()->minimized && !window.calls.empty(); }, 30000));
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"titleBarNormal", "notOnTop", "minimum 900x600", "size 900x600", "center"}));

  window.calls.clear();
  bounds = QRect(40, 50, 1200, 800);
  store->dispatch(AppExpandToNormalAction{});
  // With saved bounds, one setBounds replaces setSize and center, which makes four calls instead
  // of five.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.calls.size() == 4; }, 30000));
  EXPECT_EQ(window.calls.back(), "bounds 40 1200x800");
}

TEST(ApplicationHotKeys, KeysOfTheApplicationsWindowsWithoutAnXServer) {
  platform::ApplicationHotKeys keys;
  int prints = 0;
  int secondPrints = 0;
  keys.registerHotKey({"down", Qt::Key_Tab, Qt::ControlModifier}, [&] { ++prints; });
  keys.registerHotKey({"second-print", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier}, [&] { ++secondPrints; });
  QWindow window;
  window.show();
  QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
  QCoreApplication::sendEvent(&window, &ctrlTab);
  // Qt reports Shift+Tab as Key_Backtab, so this event has to match the key registered as Key_Tab
  // with Shift.
  QKeyEvent ctrlShiftTab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::sendEvent(&window, &ctrlShiftTab);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::ControlModifier);
  QCoreApplication::sendEvent(&window, &release);
  QKeyEvent plainTab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &plainTab);
  // One each: neither combination sets off the other, and the release and the plain Tab count for
  // nothing.
  EXPECT_EQ(prints, 1);
  EXPECT_EQ(secondPrints, 1);
}
