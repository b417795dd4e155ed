#pragma once

// The machine account from the backend client's signed-in user. For the
// core's sources and install files only.

#include <optional>

#include "quorvane_api/features/authentication/authentication_feature.h"
#include "services/backend/machine_account.h"

namespace services {

inline MachineAccount machineAccountFrom(const quorvane_api::SystemUser& user) { return {user.email, user.type}; }

inline std::optional<MachineAccount> machineAccountFrom(const std::optional<quorvane_api::SystemUser>& user) {
  if (!user) return std::nullopt;
  return machineAccountFrom(*user);
}

}  // namespace services
