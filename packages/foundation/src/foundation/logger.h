#pragma once

#include <chrono>
#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "shared_kernel/date_time.h"

namespace foundation {

// Levels, lowest to highest. `all` and `off` exist only as thresholds.
enum class Level { all, trace, debug, info, warning, error, fatal, off };

std::string_view levelName(Level level);

// The process-wide threshold shared by every logger of the program. Events
// below it are dropped before any formatting. Starts at `trace`.
void setLogLevel(Level level);
Level logLevel();

struct LogEvent {
  Level level = Level::info;
  std::string message;
  std::optional<std::string> error;
  std::optional<std::string> stackTrace;
  // Local time at which the event was made.
  shared_kernel::DateTime time;
};

// The stack of the calling thread as text, one frame a line.
std::string currentStackTrace(int skipFrames = 1);

// Formats an event as framed console lines: dividers 10 characters wide,
// level colours and emblems, no time stamp; an event with an error shows the
// error and up to 8 frames of its stack trace.
std::vector<std::string> formatConsoleLines(const LogEvent& event);

// Where console lines go (stdout by default); tests capture them. An empty
// writer means no console: nothing is formatted for it.
using ConsoleWriter = std::function<void(const std::string& line)>;
ConsoleWriter stdoutConsole();

// One destination of a logger: receives every event that passed the
// threshold. An output that shows console lines formats them itself
// (formatConsoleLines), and only for the events it shows.
class LogOutput {
 public:
  virtual ~LogOutput() = default;
  virtual void init() {}
  virtual void output(const LogEvent& event) = 0;
  // Writes out whatever the output holds back (a pending repeat count).
  virtual void flush() {}
};

// Console plus the program's daily log file "logs/yyyy-mm-dd.log". The file
// is named by the local date of initialisation and keeps that name for the
// life of the output; at initialisation all but the 7 newest ".log" files
// are deleted.
//
// A line that repeats the one before it (same level, message, error and
// stack trace) is written once; the repeats are counted and summed up in one
// line "… repeated N times" (at the repeated line's level, with the time of
// the last repeat) when a different line comes, at least every
// kRepeatSummaryInterval of event time while the repeats go on, on flush()
// and when the output ends. Both the console and the file see the same lines.
class LogFileOutput : public LogOutput {
 public:
  static constexpr std::chrono::minutes kRepeatSummaryInterval{10};

  explicit LogFileOutput(std::filesystem::path logsFolder = "logs", ConsoleWriter console = stdoutConsole(),
                         std::function<shared_kernel::DateTime()> localNow = shared_kernel::DateTime::nowLocal);
  ~LogFileOutput() override;

  // Creates the folder, names the file, prunes old files and opens the file
  // for appending. Throws when the folder cannot be created (no file name is
  // set then, and later records go to the console only).
  void init() override;
  void output(const LogEvent& event) override;
  void flush() override;

  // Whether repeats of the last line are collapsed (on by default).
  void setCollapseRepeats(bool on);

  const std::optional<std::filesystem::path>& path() const { return _path; }

  // The record written to the file for an event: "Level.info: <local time>:
  // <message>\n " followed by the stack trace if any, with no closing line feed.
  static std::string fileRecord(const LogEvent& event);

 protected:
  // The record for this output's file; a second output of the same facility
  // (with its own record format) overrides this.
  virtual std::string record(const LogEvent& event) const { return fileRecord(event); }
  void pruneOldLogs();
  void writeRecord(const std::string& record);

 private:
  void show(const LogEvent& event);
  void writeRepeatSummary();

  std::filesystem::path _folder;
  ConsoleWriter _console;
  std::function<shared_kernel::DateTime()> _localNow;
  std::optional<std::filesystem::path> _path;
  std::FILE* _file = nullptr;

  bool _collapseRepeats = true;
  // The last line shown, the repeats of it not yet summed up, and when the
  // last summary (or the line itself) was written.
  std::optional<LogEvent> _last;
  std::int64_t _repeats = 0;
  shared_kernel::DateTime _lastRepeatTime;
  shared_kernel::DateTime _lastWrittenTime;
};

// A logger: threshold filter, console formatter and one output. Thread-safe:
// the records of two threads never interleave.
class Logger {
 public:
  explicit Logger(std::unique_ptr<LogOutput> output, ConsoleWriter errorConsole = stdoutConsole(),
                  std::function<shared_kernel::DateTime()> localNow = shared_kernel::DateTime::nowLocal);

  void t(std::string_view message, std::optional<std::string> error = {}, std::optional<std::string> stack = {});
  void d(std::string_view message, std::optional<std::string> error = {}, std::optional<std::string> stack = {});
  void i(std::string_view message, std::optional<std::string> error = {}, std::optional<std::string> stack = {});
  void w(std::string_view message, std::optional<std::string> error = {}, std::optional<std::string> stack = {});
  void e(std::string_view message, std::optional<std::string> error = {}, std::optional<std::string> stack = {});
  void f(std::string_view message, std::optional<std::string> error = {}, std::optional<std::string> stack = {});
  void wtf(std::string_view message, std::optional<std::string> error = {}, std::optional<std::string> stack = {});

  // Qt texts log as their UTF-8 form.
  template <std::same_as<QString> S>
  void t(const S& message) { t(message.toStdString()); }
  template <std::same_as<QString> S>
  void d(const S& message) { d(message.toStdString()); }
  template <std::same_as<QString> S>
  void i(const S& message) { i(message.toStdString()); }
  template <std::same_as<QString> S>
  void w(const S& message) { w(message.toStdString()); }
  template <std::same_as<QString> S>
  void e(const S& message) { e(message.toStdString()); }

  // Logs one event. Throws std::invalid_argument for the bounds `all` and
  // `off`; never throws otherwise.
  void log(Level level, std::string_view message, std::optional<std::string> error = {},
           std::optional<std::string> stack = {});

  // Writes out what the output holds back (see LogOutput::flush).
  void flush();

  LogOutput& output() { return *_output; }

 private:
  std::unique_ptr<LogOutput> _output;
  ConsoleWriter _errorConsole;
  std::function<shared_kernel::DateTime()> _localNow;
};

// The process-wide logger, built at first use with a LogFileOutput in the
// "logs" folder under the working folder.
Logger& logger();

}  // namespace foundation
