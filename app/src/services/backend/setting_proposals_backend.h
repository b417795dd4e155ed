#pragma once

// The setting proposals from the backend client's user settings. For the
// core's sources, install files and tests only.

#include "quorvane_api/features/user_settings/setting_definition.h"
#include "quorvane_api/features/user_settings/user_settings_feature.h"
#include "services/backend/setting_proposal_values.h"

namespace services {

SettingProposal settingProposalFrom(const quorvane_api::SettingProposal& proposal);
SettingProposalGroups settingProposalGroupsFrom(const quorvane_api::UserSettingsFeature::ProposalGroups& groups);

}  // namespace services
