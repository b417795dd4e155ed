#pragma once

// The setting proposals of support as the banner shows them.

#include <optional>
#include <string>
#include <vector>

#include "shared_kernel/application.h"

namespace services {

// A setting a proposal is for: its description, the current user's value
// (empty when none) and, for a setting of type "enum", its choices.
struct ProposedSetting {
  shared_kernel::ApplicationSettingMetadata metadata;
  std::string value;
  std::vector<shared_kernel::EnumOption> options;

  friend bool operator==(const ProposedSetting&, const ProposedSetting&) = default;
};

// One pending proposal of a new value for a known setting, with whether
// the proposed value is a value of the setting.
struct SettingProposal {
  std::string id;
  std::optional<std::string> batchId;
  ProposedSetting setting;
  std::string proposedValue;
  bool proposedValueValid = true;

  friend bool operator==(const SettingProposal&, const SettingProposal&) = default;
};

// The pending proposals, one list per group answered together.
using SettingProposalGroups = std::vector<std::vector<SettingProposal>>;

}  // namespace services
