#pragma once

// The marking's actions: what is printed and the outcome of a print.

#include <optional>
#include <string>

#include "shared_kernel/date_time.h"
#include "state/actions/action_declaration.h"

namespace app_state {

struct SetMarkingIdAction {
  std::string id{};
  APP_STATE_ACTION(SetMarkingIdAction);
};
struct SetMarkingContractorAction {
  std::string contractor{};
  APP_STATE_ACTION(SetMarkingContractorAction);
};
// A whole-number ID becomes that number plus one; any other ID stays.
struct IncreaseMarkingIdAction {
  APP_STATE_ACTION(IncreaseMarkingIdAction);
};
struct SetActiveLogoAction {
  bool activeLogo = false;
  APP_STATE_ACTION(SetActiveLogoAction);
};
struct SetMarkingLogoAction {
  std::string logoName{};
  APP_STATE_ACTION(SetMarkingLogoAction);
};
// The outcome of one print; `error` none on success, else the stable code of
// the failure (foundation::CodedError::code(), or one of the print's own),
// which the print strip shows as the code's text.
struct PrintCompletedAction {
  std::string row1{};
  std::string row2{};
  std::optional<std::string> error{};
  shared_kernel::DateTime completedAt{};
  APP_STATE_ACTION_NAMED(PrintCompletedAction, "PrintCompletedEvent");
};
struct SetMarkingModeAction {
  bool isQuorvane = false;
  APP_STATE_ACTION_NAMED(SetMarkingModeAction, "SetMarkingMode");
};

}  // namespace app_state
