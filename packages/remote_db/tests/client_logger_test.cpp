// The backend client's log output beside the program's general logger: one
// daily file, one record format, records interleaved as they happen.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "remote_db/client_logger.h"
#include "testing/temp_dir.h"

using foundation::Level;
using foundation::LogFileOutput;
using foundation::Logger;
using remote_db::PlatformLogOutput;
using shared_kernel::DateTime;
using testing_support::TempDir;

namespace {

class ClientLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { foundation::setLogLevel(Level::all); }
  void TearDown() override { foundation::setLogLevel(Level::trace); }

  foundation::ConsoleWriter console() {
    return [this](const std::string& line) { consoleLines.push_back(line); };
  }
  // Hands out the given event times in order.
  std::function<DateTime()> times(std::vector<DateTime> list) {
    auto shared = std::make_shared<std::vector<DateTime>>(std::move(list));
    return [shared] {
      DateTime t = shared->front();
      shared->erase(shared->begin());
      return t;
    };
  }

  TempDir dir;
  std::vector<std::string> consoleLines;
  const DateTime today = DateTime::local(2025, 3, 1, 6);
};

TEST_F(ClientLoggerTest, BothLoggersAppendExactRecordsToTheSameDailyFile) {
  Logger general(std::make_unique<LogFileOutput>(dir.path() / "logs", console(), [this] { return today; }),
                 console(), times({DateTime::local(2025, 3, 1, 7, 5, 4, 123)}));
  Logger client(std::make_unique<PlatformLogOutput>(dir.path() / "logs", console(), [this] { return today; }),
                console(),
                times({DateTime::local(2025, 3, 1, 7, 5, 4, 124, 5), DateTime::local(2025, 3, 1, 7, 5, 5)}));

  general.i("--- Application started ---");
  client.e("ForwardingFeature: drain failed", std::string("SocketException"), std::string("#0 drain\n#1 main"));
  client.w("AuthenticationFeature: no cached session");

  EXPECT_EQ(TempDir::read(dir.path() / "logs" / "2025-03-01.log"),
            "Level.info: 2025-03-01 07:05:04.123: --- Application started ---\n "
            "Level.error: 2025-03-01 07:05:04.124005: ForwardingFeature: drain failed\n #0 drain\n#1 main"
            "Level.warning: 2025-03-01 07:05:05.000: AuthenticationFeature: no cached session\n ");
}

TEST_F(ClientLoggerTest, RecordsCarryLocalTimeEvenForAUtcEventTime) {
  const DateTime instant = DateTime::utc(2025, 3, 1, 7, 0, 0, 250);
  Logger client(std::make_unique<PlatformLogOutput>(dir.path() / "logs", console(), [this] { return today; }),
                console(), [instant] { return instant; });
  client.i("x");
  EXPECT_EQ(TempDir::read(dir.path() / "logs" / "2025-03-01.log"),
            "Level.info: " + instant.toLocal().toString() + ": x\n ");
}

TEST_F(ClientLoggerTest, UnusableFolderLeavesConsoleLoggingWithItsLine) {
  dir.write("logs", "a file where the folder should be");
  Logger client(std::make_unique<PlatformLogOutput>(dir.path() / "logs", console(), [this] { return today; }),
                console());
  ASSERT_FALSE(consoleLines.empty());
  EXPECT_TRUE(consoleLines[0].starts_with("LogOutput: file logging unavailable, console only: ")) << consoleLines[0];
  consoleLines.clear();
  client.i("still shown");
  EXPECT_TRUE(std::any_of(consoleLines.begin(), consoleLines.end(),
                          [](const auto& l) { return l.find("still shown") != std::string::npos; }));
  EXPECT_EQ(TempDir::read(dir.path() / "logs"), "a file where the folder should be");
}

TEST_F(ClientLoggerTest, StartKeepsTheSevenNewestFilesWithTodays) {
  for (int day = 1; day <= 10; ++day) {
    dir.write("logs/2025-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + ".log", "old");
  }
  Logger client(std::make_unique<PlatformLogOutput>(dir.path() / "logs", console(),
                                                    [] { return DateTime::local(2025, 2, 10, 9); }),
                console());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "logs")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.front(), "2025-02-04.log");
  EXPECT_EQ(names.size(), 7u);
}

}  // namespace
