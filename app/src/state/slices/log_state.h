#pragma once

// The log slice: the on-screen log of hot-key prints.

#include <memory>
#include <string>
#include <vector>

#include "shared_kernel/date_time.h"

namespace app_state {

struct LogState;

using LogStatePtr = std::shared_ptr<const LogState>;

struct LogEntry {
  std::string tag{};       // the contractor or contract text
  std::string message{};   // the marking ID
  shared_kernel::DateTime time{};  // local time of the key press

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// The on-screen log of hot-key prints, oldest first. Not saved.
struct LogState {
  std::vector<LogEntry> entries{};

  // The log of a fresh state: one "Init" entry stamped `now`.
  static LogStatePtr initial(shared_kernel::DateTime now);
  LogStatePtr copyWith(std::vector<LogEntry> entries) const;
};

}  // namespace app_state
