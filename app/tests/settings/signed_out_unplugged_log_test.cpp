// A cab left for an hour with the printer module's port listed but its
// device gone and no account signed in: the port poll and the telemetry
// reporter run on the manual clock's timers against the process's kind of
// log output (the daily file and a console), and the hour adds only a few
// dozen lines to the log.
#include <gtest/gtest.h>

#include <algorithm>

#include "../chains/chain_test_support.h"
#include "chains/connection_chain.h"
#include "settings/machine_telemetry_reporter.h"
#include "settings_fakes.h"
#include "state/init_store.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace std::chrono_literals;
using namespace app_state;

namespace {

// The product's file output, and a count of the events that reached it.
class CountingFileOutput : public foundation::LogFileOutput {
 public:
  using LogFileOutput::LogFileOutput;
  void output(const foundation::LogEvent& event) override {
    if (event.message.find("Port not opened") != std::string::npos) ++portFailures;
    ++events;
    LogFileOutput::output(event);
  }
  int portFailures = 0;
  int events = 0;
};

std::size_t linesOf(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(SignedOutUnpluggedLogTest, AnHourWritesFewerThanAHundredLines) {
  foundation::setLogLevel(foundation::Level::all);
  testing_support::FakeSerialPorts::use().reset();
  testing_support::TempDir dir;
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2025, 3, 1, 8)};
  std::vector<std::string> console;
  auto fileOutput = std::make_unique<CountingFileOutput>(
      dir.path() / "logs", [&console](const std::string& line) { console.push_back(line); },
      [&clock] { return clock.nowLocal(); });
  CountingFileOutput& output = *fileOutput;
  foundation::Logger log(std::move(fileOutput), [](const std::string&) {}, [&clock] { return clock.nowLocal(); });
  const auto logFile = dir.path() / "logs" / (clock.nowLocal().dateText() + ".log");

  // Listed, but its device is gone: every opening fails.
  testing_support::FakeSerialPorts::use().declare("ttyPRN0", (dir.path() / "no-such-device").string());
  foundation::MemoryPreferences preferences;
  app_chains::ConnectionChainCollaborators collaborators{
      .preferences = preferences, .clock = clock, .timers = clock, .log = log};
  StoreSetup setup{preferences, clock, clock, log, {}};
  setup.chains.push_back(std::make_unique<app_chains::ConnectionChain>(std::move(collaborators)));
  auto store = createStore(std::move(setup));

  settings_test::FakeTelemetrySink sink;
  sink.failReports = true;
  app_settings::MachineTelemetryReporter reporter(*store, sink, {}, preferences, clock, clock, log);
  testing_support::runTask(reporter.start());

  store->dispatch(ConnectionUserSelectedPortAction{"ttyPRN0"});
  // The next poll tries the chosen port. (The clock may have moved on by a
  // poll or two more on a busy machine before the first failure is seen:
  // the hour counts from the failures seen here.)
  for (int step = 0; step < 20 && output.portFailures == 0; ++step) {
    clock.advance(250ms);
    if (QTest::qWaitFor([&] { return output.portFailures >= 1; }, 250)) break;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return output.portFailures >= 1; }, 30000));
  const int first = output.portFailures;
  log.flush();
  const std::size_t before = linesOf(testing_support::TempDir::read(logFile));
  const std::size_t consoleBefore = console.size();

  // An hour of polls, four a second; each must have tried the port.
  for (int poll = 1; poll <= 4 * 3600; ++poll) {
    clock.advance(250ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return output.portFailures >= first + poll; }, 30000)) << "poll " << poll;
  }
  log.flush();

  const std::string text = testing_support::TempDir::read(logFile);
  const std::size_t hour = linesOf(text) - before;
  EXPECT_LT(hour, 100u) << text.substr(text.size() - std::min<std::size_t>(text.size(), 4000));
  EXPECT_GT(output.events, 4 * 3600) << "every failure reached the output";
  EXPECT_NE(text.find("UsbSerialDataProvider: Port not opened: "), std::string::npos);
  EXPECT_NE(text.find("telemetry: could not report readings: cannot report readings while signed out"),
            std::string::npos);
  EXPECT_NE(text.find("… repeated "), std::string::npos);
  // Each event on the console is a box of three lines.
  EXPECT_LT(console.size() - consoleBefore, 3 * 100u);
  EXPECT_EQ(store->state()->connectionState->portErrorState, PortErrorState::failedToOpen);
  EXPECT_EQ(store->state()->connectionState->portConnectionState, PortConnectionState::closed);

  // The module is back on the port: the next poll opens it in view again.
  testing_support::FakeSerialPorts::use().remove("ttyPRN0");
  chain_tests::ModuleOnPort printer("ttyPRN0");
  EXPECT_TRUE(chain_tests::driveUntil(clock, [&] {
    return store->state()->connectionState->portConnectionState == PortConnectionState::open;
  }));
  EXPECT_EQ(store->state()->connectionState->portErrorState, PortErrorState::none);

  store.reset();
  EXPECT_TRUE(QTest::qWaitFor([] { return app_chains::ConnectionChain::liveConnections() == 0; }, 30000));
  testing_support::FakeSerialPorts::use().reset();
  foundation::setLogLevel(foundation::Level::trace);
}

}  // namespace
