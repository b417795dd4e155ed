// The print keys under a real X server: the test starts its own Xvfb and
// runs its scenario in a child run of this program on that display (the Qt
// platform of a program is fixed when it starts), with a window of another
// X client focused and xdotool pressing the keys.
#include <cstdlib>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "chain_test_support.h"
#include "chains/app_chain.h"
#include "chains/connection_chain.h"
#include "chains/printer_chain.h"
#include "foundation/preferences.h"
#include "state/init_store.h"
#include "state/saved_state.h"
#include "testing/log_capture.h"
#include "xvfb_session.h"

using namespace app_state;
using namespace app_chains;
using namespace chain_tests;
using communication::QuarnelCommandId;

namespace {

constexpr const char* kChildMarker = "BRANNOC_HOT_KEY_CHILD";

bool pressKeys(const std::string& keys) {
  QProcess xdotool;
  xdotool.start("xdotool", {"key", QString::fromStdString(keys)});
  return xdotool.waitForFinished(30000) && xdotool.exitCode() == 0;
}

// The scenario, in the child run on the Xvfb display.
void runScenario() {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  testing_support::FakeSerialPorts::use().reset();
  ModuleOnPort printer("ttyHOT0");
  testing_support::ManualClock clock;
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture log;
  auto actions = std::make_shared<std::vector<Action>>();

  auto state = AppState::initial(clock.nowLocal());
  state = state->copyWith({.persistenceState = state->persistenceState->copyWith({.lastConnectedPort = "ttyHOT0"})});
  preferences.setString(kSavedStateKey, state->toJson());

  auto hotKeys = platform::GlobalHotKeys::create(log.logger());
  ASSERT_TRUE(hotKeys->isSystemWide());
  communication::ModuleFirmwareUpdate update{
      nullptr, nullptr,
      communication::ModuleFirmwareUpdate::Collaborators{
          [](const std::string&) { return std::optional<communication::BundledFirmware>(); },
          [](communication::PacketProtocol& p) { return std::make_unique<communication::ModuleFlasher>(p); }}};
  ConnectionChainOptions options;
  options.protocol.answerTimeout = 200ms;
  options.xbeeGuardTime = 5ms;
  options.xbeeLineTimeout = 150ms;

  {
    StoreSetup setup{preferences, clock, clock, log.logger(), {}};
    setup.chains.push_back(std::make_unique<ConnectionChain>(
        ConnectionChainCollaborators{.preferences = preferences,
                                     .firmwareUpdate = &update,
                                     .clock = clock,
                                     .timers = clock,
                                     .log = log.logger()},
        options));
    setup.chains.push_back(std::make_unique<AppChain>(
        AppChainCollaborators{.hotKeys = hotKeys.get(), .clock = clock, .log = log.logger()}));
    setup.chains.push_back(std::make_unique<PrinterChain>(
        PrinterChainCollaborators{.clock = clock, .timers = clock, .log = log.logger()}));
    setup.chains.push_back(std::make_unique<ActionRecorder>(actions));
    auto store = createStore(std::move(setup));
    store->dispatch(SetMarkingContractorAction{"C1"});
    store->dispatch(SetMarkingIdAction{"41"});

    ASSERT_TRUE(driveUntil(clock, [&] { return countOf<PrinterInitialStateAction>(*actions) == 1; })) << log.dump();
    ASSERT_TRUE(store->state()->printer->powerPlaneActive);
    printer.module.clearReceived();

    ForeignFocusedWindow other;
    ASSERT_TRUE(other.focus());
    const std::size_t entries = store->state()->logState->entries.size();
    ASSERT_TRUE(pressKeys("ctrl+Tab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrintCompletedAction>(*actions) == 1; }, 30000)) << log.dump();
    EXPECT_EQ(printer.module.receivedWith(QuarnelCommandId::SET_PRINT_STRING).size(), 1u);
    EXPECT_EQ(printer.module.receivedWith(QuarnelCommandId::PRINT).size(), 1u);
    EXPECT_EQ(printer.module.entities().printString, "C1\n41");
    ASSERT_EQ(store->state()->logState->entries.size(), entries + 1);
    EXPECT_EQ(store->state()->logState->entries.back().tag, "C1");
    EXPECT_EQ(store->state()->logState->entries.back().message, "41");

    // The second print key with no contract: the action, no log entry, no print.
    ASSERT_TRUE(pressKeys("ctrl+shift+Tab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return countOf<PrinterSecondPrintAction>(*actions) == 1; }, 30000));
    letRun(100ms);
    EXPECT_EQ(store->state()->logState->entries.size(), entries + 1);
    EXPECT_EQ(printer.module.receivedWith(QuarnelCommandId::PRINT).size(), 1u);
    EXPECT_EQ(countOf<PrinterPrintAction>(*actions), 1);
  }
  actions->clear();  // the recorded actions hold the announced service
  EXPECT_TRUE(QTest::qWaitFor([] { return ConnectionChain::liveConnections() == 0; }, 30000));
}

}  // namespace

TEST(HotKeysUnderX, CtrlTabPrintsWhileAnotherWindowHasTheFocus) {
  if (std::getenv(kChildMarker)) {
    runScenario();
    return;
  }
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool binary: the X test cannot run";
  if (!XvfbSession::available()) GTEST_SKIP() << "no Xvfb binary: the X test cannot run";
  auto xvfb = XvfbSession::start(1024, 768);
  ASSERT_TRUE(xvfb) << "Xvfb did not start";

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildMarker, "1");
  env.insert("DISPLAY", QString::fromStdString(xvfb->display()));
  env.insert("QT_QPA_PLATFORM", "xcb");
  // The X keyboard library reads its key names with a bounded strndup of
  // texts that are not NUL-terminated, which strict string checks take for
  // an overflow; the child checks everything else as the parent does.
  QString asan = env.value("ASAN_OPTIONS");
  asan.replace("strict_string_checks=1", "strict_string_checks=0");
  if (!asan.isEmpty()) env.insert("ASAN_OPTIONS", asan);
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=HotKeysUnderX.CtrlTabPrintsWhileAnotherWindowHasTheFocus"});
  ASSERT_TRUE(child.waitForFinished(120000)) << "the child run did not end";
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
