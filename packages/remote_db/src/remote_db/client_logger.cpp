/*
 * Gives the backend client one process-wide logger, whose output carries on with the console alone
 * when the log file cannot be prepared, and moves each event to local time before formatting it.
 */
#include "remote_db/client_logger.h"

#include <exception>
#include <memory>

namespace remote_db {

// The base class is initialized before `_console`, so `console` is passed to it unmoved; moving it
// there could leave init() with an empty writer.
PlatformLogOutput::PlatformLogOutput(std::filesystem::path logsFolder, foundation::ConsoleWriter console,
                                     std::function<shared_kernel::DateTime()> localNow)
    : LogFileOutput(std::move(logsFolder), console, std::move(localNow)), _console(std::move(console)) {}

void PlatformLogOutput::init() {
  try {
    LogFileOutput::init();
  } catch (const std::exception& e) {
    _console(std::string("LogOutput: file logging unavailable, console only: ") + e.what());
  }
}

std::string PlatformLogOutput::record(const foundation::LogEvent& event) const {
  foundation::LogEvent local = event;
  local.time = event.time.toLocal();
  return fileRecord(local);
}

foundation::Logger& clientLogger() {
  static foundation::Logger instance(std::make_unique<PlatformLogOutput>());
  return instance;
}

}  // namespace remote_db
