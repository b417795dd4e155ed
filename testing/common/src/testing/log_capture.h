#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/logger.h"

namespace testing_support {

// A logger whose events are kept in memory, for code that takes its logger
// as a collaborator: tests assert the lines a class writes.
class LogCapture {
 public:
  struct Entry {
    foundation::Level level;
    std::string message;
    std::string error;
  };

  LogCapture();

  foundation::Logger& logger() { return *_logger; }
  const std::vector<Entry>& entries() const { return *_entries; }
  // Events whose message contains `text` (at `level`, when given).
  int count(std::string_view text) const;
  int count(foundation::Level level, std::string_view text) const;
  // Every message, one a line (for failure output).
  std::string dump() const;
  void clear() { _entries->clear(); }

 private:
  std::shared_ptr<std::vector<Entry>> _entries;
  std::unique_ptr<foundation::Logger> _logger;
};

}  // namespace testing_support
