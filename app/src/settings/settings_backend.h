#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "quorvane_api/current_user.h"
#include "quorvane_api/features/user_settings/setting_definition.h"
#include "quorvane_api/features/user_settings/user_settings_feature.h"

namespace app_settings {

// What the settings bridge uses of the backend client: the user settings
// with their proposals, and the machine's session.
//
// Streams: currentSettings() with settingsChanged() (a new listener reads
// the getter first); proposalAccepted() for each proposal accepted from
// then on.
class SettingsBackend : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~SettingsBackend() override = default;

  virtual QCoro::Task<> initializeForApplication() = 0;
  virtual QCoro::Task<int> declareCatalog(std::vector<quorvane_api::SettingDefinition> definitions) = 0;
  virtual QCoro::Task<bool> reloadIfUserChanged() = 0;
  virtual const std::vector<quorvane_api::SettingWithValue>& currentSettings() const = 0;
  virtual QCoro::Task<bool> updateSettingByPath(std::string path, std::string value) = 0;
  virtual QCoro::Task<int> pushUnsyncedSettings() = 0;
  virtual QCoro::Task<int> syncProposals() = 0;
  virtual QCoro::Task<> reportReverted(std::string proposalId) = 0;

  // The signed-in user's id, or none when signed out.
  virtual std::optional<std::string> currentUserId() const = 0;
  // Signed in on the identity stored from the last sign-in only, without a
  // live session.
  virtual bool isRunningOnStoredIdentity() const = 0;
  // Recovers the session from the stored identity when the machine runs on
  // it only; otherwise nothing.
  virtual QCoro::Task<> renewSessionIfNeeded() = 0;

 signals:
  void settingsChanged(const std::vector<quorvane_api::SettingWithValue>& settings);
  void proposalAccepted(const quorvane_api::SettingProposal& proposal);
};

// The backend client's user-settings feature and signed-in user as the
// bridge's backend. `renewSession` recovers the session when the machine
// runs on its stored identity (the authentication feature's
// renewSessionIfNeeded); an empty function does nothing.
class UserSettingsBackend final : public SettingsBackend {
  Q_OBJECT

 public:
  using RenewSession = std::function<QCoro::Task<>()>;

  UserSettingsBackend(quorvane_api::UserSettingsFeature& feature, const quorvane_api::CurrentUser& currentUser,
                      RenewSession renewSession = {}, QObject* parent = nullptr);

  QCoro::Task<> initializeForApplication() override;
  QCoro::Task<int> declareCatalog(std::vector<quorvane_api::SettingDefinition> definitions) override;
  QCoro::Task<bool> reloadIfUserChanged() override;
  const std::vector<quorvane_api::SettingWithValue>& currentSettings() const override;
  QCoro::Task<bool> updateSettingByPath(std::string path, std::string value) override;
  QCoro::Task<int> pushUnsyncedSettings() override;
  QCoro::Task<int> syncProposals() override;
  QCoro::Task<> reportReverted(std::string proposalId) override;
  std::optional<std::string> currentUserId() const override;
  bool isRunningOnStoredIdentity() const override;
  QCoro::Task<> renewSessionIfNeeded() override;

 private:
  quorvane_api::UserSettingsFeature& _feature;
  const quorvane_api::CurrentUser& _currentUser;
  RenewSession _renewSession;
};

}  // namespace app_settings
