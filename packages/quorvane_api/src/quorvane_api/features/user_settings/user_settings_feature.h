#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "local_db/local_database.h"
#include "quorvane_api/current_user.h"
#include "quorvane_api/features/user_settings/setting_definition.h"
#include "remote_db/client_logger.h"
#include "remote_db/remote_database.h"

namespace quorvane_api {

// Named, typed settings of the program: their definitions are declared as a
// catalog, each user's values are kept in the local settings store and
// uploaded to the backend; support's proposals of new values are fetched,
// offered by batch, and answered.
//
// Streams: currentSettings() with settingsChanged(), pendingProposalGroups()
// with pendingProposalGroupsChanged() (a new listener reads the getter
// first); proposalAccepted() for each proposal accepted from then on.
class UserSettingsFeature : public QObject {
  Q_OBJECT

 public:
  using ProposalGroups = std::vector<std::vector<SettingProposal>>;

  UserSettingsFeature(local_db::LocalDatabase& local, remote_db::RemoteDatabase& remote,
                      const CurrentUser& currentUser, foundation::Clock& clock = foundation::Clock::system(),
                      foundation::Logger& log = remote_db::clientLogger(), QObject* parent = nullptr);

  // Makes sure the program's application and release rows exist, remembers
  // them, then refreshes.
  QCoro::Task<> initializeForApplication();
  // Stores the catalog: new paths are created, changed ones rewritten in
  // place (matched by path). Gives how many were written; refreshes when
  // any were. Before initializeForApplication: StateError.
  QCoro::Task<int> declareCatalog(std::vector<SettingDefinition> definitions);
  // Reloads the current user's settings (empty when signed out or not set
  // up). A failed load is logged and keeps the last list.
  QCoro::Task<> refresh();
  // Refreshes when the signed-in user is not the one last loaded.
  QCoro::Task<bool> reloadIfUserChanged();

  const std::vector<SettingWithValue>& currentSettings() const { return _settings; }
  std::optional<SettingWithValue> getSettingByPath(const std::string& path) const;
  QCoro::Task<bool> updateSettingByPath(std::string path, std::string value);
  // Records a new value of the definition for the signed-in user; false
  // (nothing written) when signed out, not set up, or the value is not valid.
  QCoro::Task<bool> updateSetting(shared_kernel::ApplicationSettingMetadataId definition, std::string value);
  // Uploads the signed-in user's values that wait for upload; gives how many.
  QCoro::Task<int> pushUnsyncedSettings();

  // Fetches the signed-in user's pending proposals, keeps them locally and
  // offers those that name a known setting; gives how many are offered.
  QCoro::Task<int> syncProposals();
  // The offered proposals grouped by batch (a proposal without one stands
  // alone), groups in the order of their first member.
  ProposalGroups pendingProposalGroups() const;
  // Applies and accepts every proposal of the group, or (when one is not
  // offered or not valid, or the group is empty) nothing: false.
  QCoro::Task<bool> acceptProposalGroup(std::vector<std::string> proposalIds);
  QCoro::Task<> declineProposalGroup(std::vector<std::string> proposalIds);
  // Tells the backend that an accepted change was undone.
  QCoro::Task<> reportReverted(std::string proposalId);

 signals:
  void settingsChanged(const std::vector<quorvane_api::SettingWithValue>& settings);
  void pendingProposalGroupsChanged(const quorvane_api::UserSettingsFeature::ProposalGroups& groups);
  void proposalAccepted(const quorvane_api::SettingProposal& proposal);

 private:
  void publishSettings(std::vector<SettingWithValue> settings);
  QCoro::Task<> republishProposals();

  local_db::LocalDatabase& _local;
  remote_db::RemoteDatabase& _remote;
  const CurrentUser& _currentUser;
  foundation::Clock& _clock;
  foundation::Logger& _log;

  std::vector<SettingWithValue> _settings;
  std::vector<SettingProposal> _proposals;
  std::optional<shared_kernel::ApplicationId> _applicationId;
  std::optional<shared_kernel::ApplicationReleaseId> _releaseId;
  // The user whose settings were last loaded; none while nothing is loaded.
  std::optional<std::string> _lastUserId;
};

}  // namespace quorvane_api
