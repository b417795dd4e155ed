/*
 * Checks the running build at start and on session changes, in two steps that share _state: the
 * version verdict first, then the updater's stages, both sent out through publish(). The checks
 * run detached, so after each wait they test a guarded pointer before touching the watcher.
 * install() acts on the update that _state holds.
 */
#include "services/backend/app_version_watcher.h"

#include <QPointer>

#include "foundation/async.h"
#include "remote_db/backend_client.h"

namespace services {

using app_version::AppUpdateState;
using app_version::AppVersionStatus;

AppVersionWatcher::AppVersionWatcher(remote_db::BackendClient& client, QString applicationId, Options options,
                                     QObject* parent)
    : QObject(parent),
      _client(client),
      _applicationId(std::move(applicationId)),
      _options(std::move(options)),
      _updater(std::make_shared<app_version::AppUpdater>(client, _options.updater)) {}

AppVersionWatcher::~AppVersionWatcher() { QObject::disconnect(_authSubscription); }

void AppVersionWatcher::start() {
  if (_started) return;
  _started = true;
  foundation::startDetached(check(), "AppVersionWatcher: check");
  _authSubscription = connect(&_client, &remote_db::BackendClient::sessionChanged, this,
                              [this] { foundation::startDetached(check(), "AppVersionWatcher: check"); });
}

void AppVersionWatcher::publish(AppVersionState state) {
  // An equal state is dropped here, so the closing publish in check() emits nothing when the last
  // stage already reported the same update.
  if (state == _state) return;
  _state = std::move(state);
  emit changed(_state);
}

QCoro::Task<> AppVersionWatcher::check() {
  QPointer<AppVersionWatcher> self(this);
  const auto& session = _client.currentSession();
  const std::string userId = session ? session->userId() : std::string();
  if (userId.empty() || userId == _lastUserId) {
    emit checked();
    co_return;
  }
  // Set before the first wait, so a repeated signal for the same user stops early. Signing out
  // does not clear it: A, out, A checks once; A, B, A checks three times.
  _lastUserId = userId;
  auto& client = _client;
  const auto build = _options.build;
  auto reading = app_version::readAppVersionStatus(client, build);
  AppVersionStatus status = co_await std::move(reading);
  if (!self) co_return;
  publish({status, _state.update});
  // This copy keeps the updater alive if the watcher goes during the wait.
  auto updater = _updater;
  auto checking = updater->check(status.build, [self](const AppUpdateState& stage) {
    if (!self) return;
    self->publish({self->_state.status, stage});
  });
  AppUpdateState update = co_await std::move(checking);
  if (!self) co_return;
  publish({_state.status, update});
  emit checked();
}

bool AppVersionWatcher::install() {
  if (!_updater->install(_state.update)) return false;
  if (_options.closeApplication) _options.closeApplication();
  return true;
}

}  // namespace services
