/*
 * Adapts the backend client's user-settings feature and signed-in user to the interface the bridge
 * works with. Calls pass straight through to the feature and its signals are passed on, so no
 * settings are cached here and errors reach the caller unchanged. The feature and the user are
 * held by reference and have to outlive this object.
 */
#include "settings/settings_backend.h"

namespace app_settings {

UserSettingsBackend::UserSettingsBackend(quorvane_api::UserSettingsFeature& feature,
                                         const quorvane_api::CurrentUser& currentUser, RenewSession renewSession,
                                         QObject* parent)
    : SettingsBackend(parent), _feature(feature), _currentUser(currentUser), _renewSession(std::move(renewSession)) {
  // Signal-to-signal connections: listeners of this object get the feature's lists and proposals
  // without a slot in between.
  connect(&_feature, &quorvane_api::UserSettingsFeature::settingsChanged, this, &SettingsBackend::settingsChanged);
  connect(&_feature, &quorvane_api::UserSettingsFeature::proposalAccepted, this, &SettingsBackend::proposalAccepted);
}

QCoro::Task<> UserSettingsBackend::initializeForApplication() { return _feature.initializeForApplication(); }

QCoro::Task<int> UserSettingsBackend::declareCatalog(std::vector<quorvane_api::SettingDefinition> definitions) {
  return _feature.declareCatalog(std::move(definitions));
}

QCoro::Task<bool> UserSettingsBackend::reloadIfUserChanged() { return _feature.reloadIfUserChanged(); }

const std::vector<quorvane_api::SettingWithValue>& UserSettingsBackend::currentSettings() const {
  return _feature.currentSettings();
}

QCoro::Task<bool> UserSettingsBackend::updateSettingByPath(std::string path, std::string value) {
  return _feature.updateSettingByPath(std::move(path), std::move(value));
}

QCoro::Task<int> UserSettingsBackend::pushUnsyncedSettings() { return _feature.pushUnsyncedSettings(); }

QCoro::Task<int> UserSettingsBackend::syncProposals() { return _feature.syncProposals(); }

QCoro::Task<> UserSettingsBackend::reportReverted(std::string proposalId) {
  return _feature.reportReverted(std::move(proposalId));
}

std::optional<std::string> UserSettingsBackend::currentUserId() const { return _currentUser.currentUserId(); }

// True only without a live session but with a known user id. With a live session, or with nobody
// signed in, it is false.
bool UserSettingsBackend::isRunningOnStoredIdentity() const {
  return !_currentUser.hasLiveSession() && _currentUser.currentUserId().has_value();
}

QCoro::Task<> UserSettingsBackend::renewSessionIfNeeded() {
  // Calling an empty std::function would throw, so the check is what makes the renewal optional.
  if (_renewSession) co_await _renewSession();
}

}  // namespace app_settings
