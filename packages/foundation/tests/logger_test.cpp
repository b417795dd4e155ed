#include "foundation/logger.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

using foundation::Level;
using foundation::LogFileOutput;
using foundation::Logger;
using shared_kernel::DateTime;
using testing_support::TempDir;

namespace {

struct Captured {
  std::vector<std::string> lines;
  foundation::ConsoleWriter writer() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override { foundation::setLogLevel(Level::trace); }
  void TearDown() override { foundation::setLogLevel(Level::trace); }

  std::unique_ptr<Logger> makeLogger(DateTime today, std::function<DateTime()> eventTime = DateTime::nowLocal) {
    auto output = std::make_unique<LogFileOutput>(dir.path() / "logs", console.writer(), [today] { return today; });
    return std::make_unique<Logger>(std::move(output), console.writer(), std::move(eventTime));
  }

  std::vector<std::string> logFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "logs")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  Captured console;
};

}  // namespace

TEST_F(LoggerTest, KeepsTheSevenNewestLogFilesAndLeavesOtherFilesAlone) {
  for (int day = 1; day <= 9; ++day) {
    dir.write("logs/2025-03-0" + std::to_string(day) + ".log", "old");
  }
  dir.write("logs/notes.txt", "keep");
  dir.write("logs/2020-01-01.log.bak", "keep");
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12));
  EXPECT_EQ(logFiles(), (std::vector<std::string>{"2020-01-01.log.bak", "2025-03-03.log", "2025-03-04.log",
                                                  "2025-03-05.log", "2025-03-06.log", "2025-03-07.log",
                                                  "2025-03-08.log", "2025-03-09.log", "notes.txt"}));
}

TEST_F(LoggerTest, SevenFilesAreAllKept) {
  for (int day = 1; day <= 7; ++day) dir.write("logs/2025-03-0" + std::to_string(day) + ".log", "");
  auto logger = makeLogger(DateTime::local(2025, 3, 7, 12));
  EXPECT_EQ(logFiles().size(), 7u);
}

TEST_F(LoggerTest, WritesExactRecordBytes) {
  const DateTime first = DateTime::local(2025, 3, 9, 14, 5, 6, 789);
  const DateTime second = DateTime::local(2025, 3, 9, 14, 5, 7, 1, 2);
  std::vector<DateTime> times{first, second};
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12), [&] {
    DateTime t = times.front();
    times.erase(times.begin());
    return t;
  });
  logger->i("first message", std::string("an error"));
  logger->e("second", std::nullopt, std::string("#0 main\n#1 start"));
  EXPECT_EQ(TempDir::read(dir.path() / "logs" / "2025-03-09.log"),
            "Level.info: 2025-03-09 14:05:06.789: first message\n "
            "Level.error: 2025-03-09 14:05:07.001002: second\n #0 main\n#1 start");
  // The error reaches the console only.
  bool errorShown = std::any_of(console.lines.begin(), console.lines.end(),
                                [](const std::string& l) { return l.find("an error") != std::string::npos; });
  EXPECT_TRUE(errorShown);
}

TEST_F(LoggerTest, EventsBelowTheThresholdReachNeitherOutput) {
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12));
  foundation::setLogLevel(Level::info);
  logger->d("hidden");
  logger->t("hidden too");
  logger->w("shown");
  EXPECT_EQ(TempDir::read(dir.path() / "logs" / "2025-03-09.log").find("hidden"), std::string::npos);
  for (const auto& line : console.lines) EXPECT_EQ(line.find("hidden"), std::string::npos);
  EXPECT_NE(TempDir::read(dir.path() / "logs" / "2025-03-09.log").find("Level.warning"), std::string::npos);
}

TEST_F(LoggerTest, LoggingAtTheBoundsIsRefused) {
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12));
  EXPECT_THROW(logger->log(Level::all, "x"), std::invalid_argument);
  EXPECT_THROW(logger->log(Level::off, "x"), std::invalid_argument);
}

TEST_F(LoggerTest, UnusableLogsFolderLeavesConsoleLogging) {
  // A file where the folder should be: the folder cannot be created.
  dir.write("logs", "not a folder");
  auto output = std::make_unique<LogFileOutput>(dir.path() / "logs", console.writer(),
                                                [] { return DateTime::local(2025, 3, 9); });
  auto* raw = output.get();
  Logger logger(std::move(output), console.writer());
  EXPECT_FALSE(raw->path().has_value());
  console.lines.clear();
  logger.i("still on the console");
  bool shown = std::any_of(console.lines.begin(), console.lines.end(), [](const std::string& l) {
    return l.find("still on the console") != std::string::npos;
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(TempDir::read(dir.path() / "logs"), "not a folder");
}

TEST_F(LoggerTest, RecordsOfTwoThreadsNeverInterleave) {
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12));
  const std::string a(300, 'a');
  const std::string b(300, 'b');
  std::thread ta([&] { for (int i = 0; i < 200; ++i) logger->i(a); });
  std::thread tb([&] { for (int i = 0; i < 200; ++i) logger->i(b); });
  ta.join();
  tb.join();
  std::string text = TempDir::read(dir.path() / "logs" / "2025-03-09.log");
  std::size_t records = 0;
  for (std::size_t pos = 0; (pos = text.find("Level.info: ", pos)) != std::string::npos; ++pos) {
    std::size_t start = text.find(": ", pos + 12) + 2;
    std::string body = text.substr(start, 300);
    EXPECT_TRUE(body == a || body == b);
    EXPECT_EQ(text.substr(start + 300, 2), "\n ");
    ++records;
  }
  EXPECT_EQ(records, 400u);
}

TEST_F(LoggerTest, ConsoleLinesAreFramed) {
  auto lines = foundation::formatConsoleLines({Level::info, "hello", std::nullopt, std::nullopt, DateTime::nowLocal()});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("┌──────────"), std::string::npos);
  EXPECT_NE(lines[1].find("│ 💡 hello"), std::string::npos);
  EXPECT_NE(lines[2].find("└──────────"), std::string::npos);
}
