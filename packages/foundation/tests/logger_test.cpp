/*
 * Checks the logger from the event to the bytes in the day's file and the lines on the console.
 * The fixture builds a Logger over a LogFileOutput in a temporary folder, with a fixed day for the
 * file name, a replaceable clock for the records and a console that collects its lines in a
 * vector. Tests log through the Logger and then read the file or the vector. The log level is
 * shared by the whole process, so the fixture sets it before and after each test.
 */
#include "foundation/logger.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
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

// The writer keeps a pointer to this object, so a Captured must stay in place and outlive each
// logger that was given its writer.
struct Captured {
  std::vector<std::string> lines;
  foundation::ConsoleWriter writer() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

class LoggerTest : public ::testing::Test {
 protected:
  // Everything is let through at the start, so a threshold set by an earlier test cannot hide
  // events.
  void SetUp() override { foundation::setLogLevel(Level::trace); }
  void TearDown() override { foundation::setLogLevel(Level::trace); }

  // `today` picks the name of the log file, while `eventTime` stamps the records; the two are
  // independent. Output and logger share one console, so `console.lines` shows what either of them
  // writes.
  std::unique_ptr<Logger> makeLogger(DateTime today, std::function<DateTime()> eventTime = DateTime::nowLocal,
                                     bool collapseRepeats = true) {
    auto output = std::make_unique<LogFileOutput>(dir.path() / "logs", console.writer(), [today] { return today; });
    // Set before the output is moved into the logger, as it is out of reach afterwards.
    output->setCollapseRepeats(collapseRepeats);
    return std::make_unique<Logger>(std::move(output), console.writer(), std::move(eventTime));
  }

  std::vector<std::string> logFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "logs")) {
      names.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order, so the names are sorted to compare them with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The test framework builds a new fixture for each test, so folder and console start empty.
  // Loggers are locals of the test bodies and are gone before these members.
  TempDir dir;
  Captured console;
};

}  // namespace

TEST_F(LoggerTest, KeepsTheSevenNewestLogFilesAndLeavesOtherFilesAlone) {
  // Nine dated files with a limit of seven: the 1st and 2nd must go and the 3rd to the 9th stay.
  // The file of the current day is already among them and counts as one of the seven.
  for (int day = 1; day <= 9; ++day) {
    dir.write("logs/2025-03-0" + std::to_string(day) + ".log", "old");
  }
  dir.write("logs/notes.txt", "keep");
  // It begins with a date far older than the others but does not end in .log, so it must not be
  // taken for a log file.
  dir.write("logs/2020-01-01.log.bak", "keep");
  // Creating the logger is enough to clear old files; no event is logged.
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12));
  EXPECT_EQ(logFiles(), (std::vector<std::string>{"2020-01-01.log.bak", "2025-03-03.log", "2025-03-04.log",
                                                  "2025-03-05.log", "2025-03-06.log", "2025-03-07.log",
                                                  "2025-03-08.log", "2025-03-09.log", "notes.txt"}));
}

TEST_F(LoggerTest, SevenFilesAreAllKept) {
  // The border case: exactly seven files, today's included, so nothing may be removed.
  for (int day = 1; day <= 7; ++day) dir.write("logs/2025-03-0" + std::to_string(day) + ".log", "");
  auto logger = makeLogger(DateTime::local(2025, 3, 7, 12));
  EXPECT_EQ(logFiles().size(), 7u);
}

TEST_F(LoggerTest, WritesExactRecordBytes) {
  const DateTime first = DateTime::local(2025, 3, 9, 14, 5, 6, 789);
  // One millisecond and two microseconds print as .001002, while the first time has no
  // microseconds and prints as .789 with three digits.
  const DateTime second = DateTime::local(2025, 3, 9, 14, 5, 7, 1, 2);
  std::vector<DateTime> times{first, second};
  // Hands out one time per event and removes it. It serves exactly two events; a third would read
  // the front of an empty vector.
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12), [&] {
    DateTime t = times.front();
    times.erase(times.begin());
    return t;
  });
  logger->i("first message", std::string("an error"));
  logger->e("second", std::nullopt, std::string("#0 main\n#1 start"));
  // A line feed and a space follow each message, and the stack trace comes after them without an
  // ending of its own. The comparison covers the whole file, so it also shows that "an error" was
  // not written there.
  EXPECT_EQ(TempDir::read(dir.path() / "logs" / "2025-03-09.log"),
            "Level.info: 2025-03-09 14:05:06.789: first message\n "
            "Level.error: 2025-03-09 14:05:07.001002: second\n #0 main\n#1 start");
  // The error reaches the console only.
  bool errorShown = std::any_of(console.lines.begin(), console.lines.end(),
                                [](const std::string& l) { return l.find("an error") != std::string::npos; });
  EXPECT_TRUE(errorShown);
}

// The program starts itself again in its own process (exec): the open log
// file must not be handed on, or each restart holds one more descriptor of it.
TEST_F(LoggerTest, TheOpenLogFileIsNotHandedToAProgramStartedInThisProcess) {
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12));
  logger->i("opened");
  // The links under /proc/self/fd hold resolved paths, so the path is made canonical before
  // comparing; a symbolic link in the temporary path would otherwise prevent a match.
  const auto file = std::filesystem::canonical(dir.path() / "logs" / "2025-03-09.log");
  std::vector<int> descriptors;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A descriptor may be gone by the time its link is read. The overload with an error code
    // reports that without throwing, and such an entry is skipped.
    if (std::filesystem::read_symlink(entry.path(), error) == file && !error) {
      descriptors.push_back(std::stoi(entry.path().filename().string()));
    }
  }
  // Exactly one descriptor must be found. With none, the check below would have nothing to look
  // at.
  ASSERT_EQ(descriptors.size(), 1u);
  // FD_CLOEXEC makes the kernel close the descriptor when exec succeeds.
  EXPECT_NE(::fcntl(descriptors[0], F_GETFD) & FD_CLOEXEC, 0) << "the log file stays open across exec";
}

TEST_F(LoggerTest, EventsBelowTheThresholdReachNeitherOutput) {
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12));
  // The threshold changes after the logger was built and must still apply, so it is looked up for
  // each event rather than fixed at construction.
  foundation::setLogLevel(Level::info);
  logger->d("hidden");
  logger->t("hidden too");
  logger->w("shown");
  EXPECT_EQ(TempDir::read(dir.path() / "logs" / "2025-03-09.log").find("hidden"), std::string::npos);
  for (const auto& line : console.lines) EXPECT_EQ(line.find("hidden"), std::string::npos);
  // Makes sure the file was written at all; an empty file would also contain no "hidden".
  EXPECT_NE(TempDir::read(dir.path() / "logs" / "2025-03-09.log").find("Level.warning"), std::string::npos);
}

TEST_F(LoggerTest, LoggingAtTheBoundsIsRefused) {
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12));
  // `all` and `off` are thresholds and not levels an event can have, so logging with them throws.
  EXPECT_THROW(logger->log(Level::all, "x"), std::invalid_argument);
  EXPECT_THROW(logger->log(Level::off, "x"), std::invalid_argument);
}

TEST_F(LoggerTest, UnusableLogsFolderLeavesConsoleLogging) {
  // A file where the folder should be: the folder cannot be created.
  dir.write("logs", "not a folder");
  auto output = std::make_unique<LogFileOutput>(dir.path() / "logs", console.writer(),
                                                [] { return DateTime::local(2025, 3, 9); });
  // The logger takes ownership on the next line. The plain pointer stays valid for as long as
  // `logger` lives.
  auto* raw = output.get();
  Logger logger(std::move(output), console.writer());
  // No path means that no file is in use, and construction has not thrown.
  EXPECT_FALSE(raw->path().has_value());
  // Drops what was printed during construction, so the search below sees only what the event
  // itself produced.
  console.lines.clear();
  logger.i("still on the console");
  bool shown = std::any_of(console.lines.begin(), console.lines.end(), [](const std::string& l) {
    return l.find("still on the console") != std::string::npos;
  });
  EXPECT_TRUE(shown);
  // The file in the way must be left untouched.
  EXPECT_EQ(TempDir::read(dir.path() / "logs"), "not a folder");
}

TEST_F(LoggerTest, RecordsOfTwoThreadsNeverInterleave) {
  // Collapsing is off because each thread repeats one line; otherwise repeats would be summed up
  // and the count of 400 records would not hold.
  auto logger = makeLogger(DateTime::local(2025, 3, 9, 12), DateTime::nowLocal, false);
  const std::string a(300, 'a');
  const std::string b(300, 'b');
  std::thread ta([&] { for (int i = 0; i < 200; ++i) logger->i(a); });
  std::thread tb([&] { for (int i = 0; i < 200; ++i) logger->i(b); });
  ta.join();
  tb.join();
  std::string text = TempDir::read(dir.path() / "logs" / "2025-03-09.log");
  std::size_t records = 0;
  // Stepping on by one after each match finds the next record. The letters of the bodies cannot
  // contain the prefix.
  for (std::size_t pos = 0; (pos = text.find("Level.info: ", pos)) != std::string::npos; ++pos) {
    // The prefix is 12 characters long, so the search starts at the time. Colons inside the time
    // have no space after them, so the first ": " ends it and the body starts two characters
    // later.
    std::size_t start = text.find(": ", pos + 12) + 2;
    std::string body = text.substr(start, 300);
    // A body mixed from both threads would hold both letters and equal neither text.
    EXPECT_TRUE(body == a || body == b);
    EXPECT_EQ(text.substr(start + 300, 2), "\n ");
    ++records;
  }
  EXPECT_EQ(records, 400u);
}

TEST_F(LoggerTest, ConsoleLinesAreFramed) {
  auto lines = foundation::formatConsoleLines({Level::info, "hello", std::nullopt, std::nullopt, DateTime::nowLocal()});
  // A one-line message without an error gives three lines: upper border, message, lower border.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("┌──────────"), std::string::npos);
  EXPECT_NE(lines[1].find("│ 💡 hello"), std::string::npos);
  EXPECT_NE(lines[2].find("└──────────"), std::string::npos);
}

TEST_F(LoggerTest, ConsoleLinesSplitTheMessageAndShowAnErrorWithEightFrames) {
  struct Case {
    const char* what;
    std::string message;
    std::optional<std::string> error;
    std::vector<std::string> body;  // what the lines between the first and the last hold
  };
  // Ten frames, two more than the eight that may be shown, so the last expected one is "#7 f".
  std::string tenFrames;
  for (int i = 0; i < 10; ++i) tenFrames += "#" + std::to_string(i) + " f\n";
  // An empty message still gives one line, a closing line feed adds none, and a blank line inside
  // is kept. The icon stands only before the first line of the message. An error comes first, then
  // the frames, then the message, with a divider between the parts.
  const std::vector<Case> cases = {
      {"empty", "", std::nullopt, {"│ ⚠️ "}},
      {"two lines", "one\ntwo", std::nullopt, {"│ ⚠️ one", "│ two"}},
      {"closing line feed", "one\n", std::nullopt, {"│ ⚠️ one"}},
      {"blank line inside", "one\n\ntwo", std::nullopt, {"│ ⚠️ one", "│ ", "│ two"}},
      {"error",
       "msg",
       "bad\nworse",
       {"│ bad", "│ worse", "├┄┄┄┄┄┄┄┄┄┄", "│ #0 f", "│ #1 f", "│ #2 f", "│ #3 f", "│ #4 f", "│ #5 f", "│ #6 f",
        "│ #7 f", "├┄┄┄┄┄┄┄┄┄┄", "│ ⚠️ msg"}},
  };
  const std::string colour = "\x1b[38;5;208m";
  const std::string reset = "\x1b[0m";
  for (const auto& c : cases) {
    // The trace is passed only with an error, so the cases without one have no frames to show.
    const auto lines = foundation::formatConsoleLines(
        {Level::warning, c.message, c.error, c.error ? std::optional(tenFrames) : std::nullopt, DateTime::nowLocal()});
    // The two extra lines are the borders. This has to be an ASSERT, since the loop below indexes
    // `lines` by the size of the body.
    ASSERT_EQ(lines.size(), c.body.size() + 2) << c.what;
    EXPECT_EQ(lines.front(), colour + "┌──────────" + reset) << c.what;
    // Each line carries its own colour and reset, so the colour does not depend on the lines
    // around it. The offset of one skips the upper border.
    for (std::size_t i = 0; i < c.body.size(); ++i) EXPECT_EQ(lines[i + 1], colour + c.body[i] + reset) << c.what;
    EXPECT_EQ(lines.back(), colour + "└──────────" + reset) << c.what;
  }
}

// A line that repeats the one before it is written once, and its repeats are
// summed up when another line comes, every ten minutes while they go on, and
// on flush; the console sees the same lines as the file.
TEST_F(LoggerTest, RepeatedLinesAreCollapsedInTheFileAndOnTheConsole) {
  DateTime now = DateTime::local(2025, 3, 9, 12);
  // The day is fixed from a copy of `now`, while the clock reads the variable itself and follows
  // each step made below.
  auto logger = makeLogger(now, [&] { return now; });
  const auto every250ms = [&](int count, const std::string& message, std::optional<std::string> error = {}) {
    for (int i = 0; i < count; ++i) {
      // Time moves before the event is logged, so the first one is stamped 12:00:00.250 and not
      // 12:00:00.
      now = now.addMicroseconds(250'000);
      logger->e(message, error);
    }
  };
  every250ms(4, "port gone");                 // 12:00:00.25 .. 12:00:01
  every250ms(1, "port gone", "other error");  // the error differs: another line
  logger->w("port gone");                     // the level differs: another line
  // 4 per second for 25 minutes are 6000 events, the first at 12:00:01.500. It is written, leaving
  // 5999 repeats: 2400 in each of two ten-minute spans and 1199 for the flush. The last is stamped
  // 12:25:01.250.
  every250ms(4 * 60 * 25, "port gone");       // 25 minutes of one line
  logger->flush();
  logger->flush();  // nothing left to sum up
  // A summary bears the time of the last repeat it counts: three repeats after 12:00:00.250 end at
  // 12:00:01. The file leaves out the differing error, yet that error still starts a new line.
  const std::string expected =
      "Level.error: " + DateTime::local(2025, 3, 9, 12, 0, 0, 250).toString() + ": port gone\n " +
      "Level.error: " + DateTime::local(2025, 3, 9, 12, 0, 1).toString() + ": … repeated 3 times\n " +  //
      "Level.error: " + DateTime::local(2025, 3, 9, 12, 0, 1, 250).toString() + ": port gone\n " +
      "Level.warning: " + DateTime::local(2025, 3, 9, 12, 0, 1, 250).toString() + ": port gone\n " +
      "Level.error: " + DateTime::local(2025, 3, 9, 12, 0, 1, 500).toString() + ": port gone\n " +
      "Level.error: " + DateTime::local(2025, 3, 9, 12, 10, 1, 500).toString() + ": … repeated 2400 times\n " +
      "Level.error: " + DateTime::local(2025, 3, 9, 12, 20, 1, 500).toString() + ": … repeated 2400 times\n " +
      "Level.error: " + DateTime::local(2025, 3, 9, 12, 25, 1, 250).toString() + ": … repeated 1199 times\n ";
  EXPECT_EQ(TempDir::read(dir.path() / "logs" / "2025-03-09.log"), expected);
  std::vector<std::string> shown;
  for (const auto& line : console.lines) {
    if (line.find("port gone") != std::string::npos) shown.emplace_back("port gone");
    // The console line ends with a colour reset, so the text is cut at the next escape character
    // to leave only the summary.
    if (const auto pos = line.find("… repeated "); pos != std::string::npos) shown.push_back(line.substr(pos, line.find('\x1b', pos) - pos));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"port gone", "… repeated 3 times", "port gone", "port gone", "port gone",
                                             "… repeated 2400 times", "… repeated 2400 times",
                                             "… repeated 1199 times"}));
}

TEST_F(LoggerTest, APendingRepeatCountIsWrittenWhenTheOutputEnds) {
  // The clock stands still, so both records carry the same time.
  DateTime now = DateTime::local(2025, 3, 9, 12);
  {
    auto logger = makeLogger(now, [&] { return now; });
    logger->i("same");
    logger->i("same");
  }
  const std::string text = TempDir::read(dir.path() / "logs" / "2025-03-09.log");
  // A single repeat is written as the line itself and not as a count. It was held back until the
  // block ended and the logger, with its output, was destroyed.
  EXPECT_NE(text.find(": same\n Level.info: " + now.toString() + ": same\n "), std::string::npos)
      << text;
}

TEST_F(LoggerTest, WithoutAConsoleOnlyTheFileIsWritten) {
  // The output gets an empty writer, which must not be called, while the logger still gets a
  // working one. An ordinary event must leave that one silent too.
  Logger logger(std::make_unique<LogFileOutput>(dir.path() / "logs", foundation::ConsoleWriter{},
                                                [] { return DateTime::local(2025, 3, 9, 12); }),
                console.writer());
  logger.i("to the file");
  EXPECT_TRUE(console.lines.empty());
  EXPECT_NE(TempDir::read(dir.path() / "logs" / "2025-03-09.log").find(": to the file\n "), std::string::npos);
}
