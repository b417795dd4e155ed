/*
 * Carries one line for the on-screen log; logReducer turns its tag, message and time into a
 * LogEntry.
 */
#pragma once

// The on-screen log's action.

#include <string>

#include "shared_kernel/date_time.h"
#include "state/actions/action_declaration.h"

namespace app_state {

struct LogAddEntryAction {
  std::string tag{};
  std::string message{};
  shared_kernel::DateTime time{};
  APP_STATE_ACTION(LogAddEntryAction);
};

}  // namespace app_state
