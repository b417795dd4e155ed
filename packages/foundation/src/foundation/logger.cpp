/*
 * Turns log calls into boxed console lines and plain records in a dated file. Logger filters by
 * level, stamps the event and passes it to its output under one process-wide lock. LogFileOutput
 * then either shows the event or, while collapsing is on, counts it as a repeat of the last one
 * and later writes a summary. init() comes first, since it settles the file path; pending repeats
 * are written out before a different event, on flush and on destruction.
 */
#include "foundation/logger.h"

#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace foundation {
namespace {

// Atomic because log() reads it before taking the output lock.
std::atomic<Level> gThreshold{Level::trace};

// One lock for every logger: the program's two loggers append to the same
// daily file, and neither may split the other's record.
std::mutex& outputMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string_view emblem(Level level) {
  switch (level) {
    case Level::debug: return "🐛 ";
    case Level::info: return "💡 ";
    case Level::warning: return "⚠️ ";
    case Level::error: return "⛔ ";
    case Level::fatal: return "👾 ";
    default: return "";
  }
}

std::string_view colour(Level level) {
  switch (level) {
    case Level::trace: return "\x1b[38;5;244m";
    case Level::info: return "\x1b[38;5;12m";
    case Level::warning: return "\x1b[38;5;208m";
    case Level::error: return "\x1b[38;5;196m";
    case Level::fatal: return "\x1b[38;5;199m";
    default: return "";
  }
}

// The lines of a text; a closing line feed ends the last line rather than
// starting an empty one, and an empty text is one empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views point into the given text, which must outlive them. "a\n\nb\n" gives "a", "" and
  // "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

bool sameLine(const LogEvent& a, const LogEvent& b) {
  // The time is left out, since repeats differ in it by nature.
  return a.level == b.level && a.message == b.message && a.error == b.error && a.stackTrace == b.stackTrace;
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::all: return "all";
    case Level::trace: return "trace";
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::warning: return "warning";
    case Level::error: return "error";
    case Level::fatal: return "fatal";
    case Level::off: return "off";
  }
  return "unknown";
}

void setLogLevel(Level level) { gThreshold.store(level); }
Level logLevel() { return gThreshold.load(); }

std::string currentStackTrace(int skipFrames) {
  void* frames[64];
  int count = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, count);
  std::string text;
  // Skipped frames are the innermost ones, and numbering restarts after them: with skipFrames 3,
  // frame 3 is printed as #0. At most 64 frames are captured, including the skipped ones.
  for (int i = skipFrames; i < count; ++i) {
    text += '#';
    text += std::to_string(i - skipFrames);
    text += "      ";
    text += symbols ? symbols[i] : "?";
    text += '\n';
  }
  // backtrace_symbols returns a single block, so one free releases all the strings; freeing null
  // is harmless.
  std::free(symbols);
  return text;
}

std::vector<std::string> formatConsoleLines(const LogEvent& event) {
  const std::string on(colour(event.level));
  // Levels without a colour, such as debug, get no reset sequence either, so their lines carry no
  // escape codes.
  const std::string off = on.empty() ? "" : "\x1b[0m";
  const std::string top = "┌──────────";
  const std::string middle = "├┄┄┄┄┄┄┄┄┄┄";
  const std::string bottom = "└──────────";
  std::vector<std::string> lines;
  const auto add = [&](std::string_view lead, std::string_view text = {}) {
    std::string line;
    line.reserve(on.size() + lead.size() + text.size() + off.size());
    line.append(on).append(lead).append(text).append(off);
    lines.push_back(std::move(line));
  };
  add(top);
  if (event.error) {
    for (const auto line : splitLines(*event.error)) add("│ ", line);
    add(middle);
    // Held in a named string because the frames below are views into it. An error logged without a
    // stack gets the stack of this call, less its three innermost frames.
    const std::string stack = event.stackTrace ? *event.stackTrace : currentStackTrace(3);
    auto frames = splitLines(stack);
    // The console shows at most eight stack lines; fileRecord writes the given stack whole.
    if (frames.size() > 8) frames.resize(8);
    for (const auto line : frames) add("│ ", line);
    add(middle);
  }
  bool first = true;
  for (const auto line : splitLines(event.message)) {
    // Only the first line of a message carries the emblem; the others get just the border.
    add(first ? "│ " + std::string(emblem(event.level)) : std::string("│ "), line);
    first = false;
  }
  add(bottom);
  return lines;
}

ConsoleWriter stdoutConsole() {
  return [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
}

// ---- LogFileOutput ----

LogFileOutput::LogFileOutput(std::filesystem::path logsFolder, ConsoleWriter console,
                             std::function<shared_kernel::DateTime()> localNow)
    : _folder(std::move(logsFolder)), _console(std::move(console)), _localNow(std::move(localNow)) {}

LogFileOutput::~LogFileOutput() {
  // Must come before the file is closed, because the summary is written through it.
  writeRepeatSummary();
  if (_file) std::fclose(_file);
}

void LogFileOutput::init() {
  std::filesystem::create_directories(_folder);  // throws when it cannot be made
  if (!std::filesystem::is_directory(_folder)) {
    throw std::filesystem::filesystem_error("cannot create the logs folder", _folder,
                                            std::make_error_code(std::errc::not_a_directory));
  }
  // The date is taken once, here, so the path does not change while this output runs. It is set
  // before pruning, which must spare the current file, and before fopen, so that writeRecord can
  // still use it if opening fails.
  _path = _folder / (_localNow().toLocal().dateText() + ".log");
  pruneOldLogs();
  // Closed on exec ("e"): a restart starts the program again in this
  // process, and its new log must not come on top of this one's descriptor.
  _file = std::fopen(_path->c_str(), "abe");
}

void LogFileOutput::pruneOldLogs() {
  try {
    std::vector<std::filesystem::path> logs;
    for (const auto& entry : std::filesystem::directory_iterator(_folder)) {
      if (entry.is_regular_file() && entry.path().string().ends_with(".log")) logs.push_back(entry.path());
    }
    // Sorting by path puts the oldest first as long as the names begin with a date that sorts as
    // text.
    std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.string() < b.string(); });
    // Leaves seven files: with 10 logs, the first 10 - 7 = 3 are candidates, and with seven or
    // fewer there are none. Today's file is counted only if it already exists.
    const std::size_t remove = logs.size() > 6 ? logs.size() - 7 : 0;
    const auto current = _path ? std::filesystem::absolute(*_path) : std::filesystem::path();
    for (std::size_t i = 0; i < remove; ++i) {
      if (std::filesystem::absolute(logs[i]) == current) continue;
      // A file that cannot be removed is passed over, and the loop goes on with the next.
      std::error_code ignored;
      std::filesystem::remove(logs[i], ignored);
    }
  } catch (...) {
    // Pruning is best effort; a failure ends it silently.
  }
}

// The stack, when there is one, starts on a new line after a single space.
std::string LogFileOutput::fileRecord(const LogEvent& event) {
  std::string record = "Level.";
  record += levelName(event.level);
  record += ": ";
  record += event.time.toString();
  record += ": ";
  record += event.message;
  record += "\n ";
  if (event.stackTrace) record += *event.stackTrace;
  return record;
}

void LogFileOutput::output(const LogEvent& event) {
  // A repeat is only counted here. Of A, A, A, A, B the first A is shown, the next three raise
  // _repeats to 3, and B first brings out "… repeated 3 times" and then itself.
  if (_collapseRepeats && _last && sameLine(*_last, event)) {
    ++_repeats;
    _lastRepeatTime = event.time;
    // A clock set back counts as due: the summary is not put off for long.
    const auto sinceWritten = event.time.microsecondsSince(_lastWrittenTime);
    // Converted to microseconds to match the unit of sinceWritten.
    const auto interval = std::chrono::duration_cast<std::chrono::microseconds>(kRepeatSummaryInterval).count();
    if (sinceWritten >= interval || sinceWritten < 0) writeRepeatSummary();
    return;
  }
  // Pending repeats go out first, so the log keeps the order of events. It does nothing when none
  // are waiting.
  writeRepeatSummary();
  show(event);
  if (_collapseRepeats) {
    // Kept only while collapsing is on; without it there is nothing to compare the next event
    // with.
    _last = event;
    _lastWrittenTime = event.time;
  }
}

void LogFileOutput::flush() { writeRepeatSummary(); }

void LogFileOutput::setCollapseRepeats(bool on) {
  // Written before _last is cleared, as the summary is built from it and the count would be lost.
  // With _last empty, the next event is shown in full whatever it says.
  writeRepeatSummary();
  _collapseRepeats = on;
  _last.reset();
}

void LogFileOutput::show(const LogEvent& event) {
  if (_console) {
    for (const auto& line : formatConsoleLines(event)) _console(line);
  }
  writeRecord(record(event));
}

void LogFileOutput::writeRepeatSummary() {
  if (_repeats == 0 || !_last) return;
  // One repeat is written as itself: a summary would say no less.
  LogEvent summary = *_last;
  // Carries the time of the latest repeat, not of the first event.
  summary.time = _lastRepeatTime;
  if (_repeats > 1) {
    summary = LogEvent{_last->level, "… repeated " + std::to_string(_repeats) + " times", std::nullopt, std::nullopt,
                       _lastRepeatTime};
  }
  // Reset before show(), so that if showing throws, the same repeats are not reported again. _last
  // stays, so further repeats are counted from zero against the same event.
  _repeats = 0;
  _lastWrittenTime = _lastRepeatTime;
  show(summary);
}

void LogFileOutput::writeRecord(const std::string& text) {
  // Flushed after each record, so little is lost if the program ends abruptly. If init() could not
  // open the file but knew its path, each record tries to open it anew; with no path either, the
  // record reaches only the console.
  if (_file) {
    std::fwrite(text.data(), 1, text.size(), _file);
    std::fflush(_file);
  } else if (_path) {
    if (std::FILE* file = std::fopen(_path->c_str(), "abe")) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
}

// ---- Logger ----

Logger::Logger(std::unique_ptr<LogOutput> output, ConsoleWriter errorConsole,
               std::function<shared_kernel::DateTime()> localNow)
    : _output(std::move(output)), _errorConsole(std::move(errorConsole)), _localNow(std::move(localNow)) {
  // A failed init is reported but does not stop construction: the logger stays usable, and the
  // output copes with having no open file.
  try {
    _output->init();
  } catch (const std::exception& e) {
    _errorConsole(std::string("Unhandled error while initialising the log output: ") + e.what());
  }
}

void Logger::log(Level level, std::string_view message, std::optional<std::string> error,
                 std::optional<std::string> stack) {
  // These two are thresholds, not event levels. The check comes before the filter, so the mistake
  // throws whatever the threshold is.
  if (level == Level::all || level == Level::off) {
    throw std::invalid_argument("Log events cannot have Level." + std::string(levelName(level)));
  }
  // Dropped events cost neither a copy of the message nor a reading of the clock or the lock.
  if (level < logLevel()) return;
  LogEvent event{level, std::string(message), std::move(error), std::move(stack),
                 _localNow().toLocal()};
  // Covers the whole record and the repeat counters of the output. A standard exception from the
  // output is reported to the error console instead of reaching the code that logs.
  std::lock_guard lock(outputMutex());
  try {
    _output->output(event);
  } catch (const std::exception& e) {
    _errorConsole(std::string("Log output failed: ") + e.what());
    _errorConsole(currentStackTrace());
  }
}

void Logger::flush() {
  std::lock_guard lock(outputMutex());
  try {
    _output->flush();
  } catch (const std::exception& e) {
    _errorConsole(std::string("Log output failed: ") + e.what());
  }
}

// Defines one shortcut per level, each forwarding to log(). f and wtf both log as fatal.
#define FOUNDATION_LOG_AT(name, level)                                                                 \
  void Logger::name(std::string_view message, std::optional<std::string> error,                        \
                    std::optional<std::string> stack) {                                                 \
    log(level, message, std::move(error), std::move(stack));                                           \
  }
FOUNDATION_LOG_AT(t, Level::trace)
FOUNDATION_LOG_AT(d, Level::debug)
FOUNDATION_LOG_AT(i, Level::info)
FOUNDATION_LOG_AT(w, Level::warning)
FOUNDATION_LOG_AT(e, Level::error)
FOUNDATION_LOG_AT(f, Level::fatal)
FOUNDATION_LOG_AT(wtf, Level::fatal)
#undef FOUNDATION_LOG_AT

Logger& logger() {
  // Built on the first call, whose Logger constructor also runs init(), so the logs folder is made
  // at that moment.
  static Logger instance(std::make_unique<LogFileOutput>());
  return instance;
}

}  // namespace foundation
