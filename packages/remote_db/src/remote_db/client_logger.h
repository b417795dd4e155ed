#pragma once

#include <filesystem>
#include <functional>

#include "foundation/logger.h"

namespace remote_db {

// The backend client's output of the one logging facility: the same console
// printer, the same "logs" folder, daily file name and record format as the
// program's general logger, so both streams interleave record by record in
// one file per day. It differs only where the backend client needs it to:
// a folder that cannot be prepared leaves the client logging to the console
// with the line "LogOutput: file logging unavailable, console only: " and the
// error, and every record carries the local time of its event.
class PlatformLogOutput : public foundation::LogFileOutput {
 public:
  explicit PlatformLogOutput(std::filesystem::path logsFolder = "logs",
                             foundation::ConsoleWriter console = foundation::stdoutConsole(),
                             std::function<shared_kernel::DateTime()> localNow = shared_kernel::DateTime::nowLocal);

  // Never throws: a failure switches this output to the console only.
  void init() override;

 protected:
  std::string record(const foundation::LogEvent& event) const override;

 private:
  foundation::ConsoleWriter _console;
};

// The backend client's process-wide logger, built at first use with a
// PlatformLogOutput in the "logs" folder under the working folder. Its
// events pass the same process-wide threshold as the general logger's.
foundation::Logger& clientLogger();

}  // namespace remote_db
