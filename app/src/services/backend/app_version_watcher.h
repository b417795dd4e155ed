#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "app_version/app_updater.h"
#include "app_version/app_version.h"

namespace remote_db {
class BackendClient;
}

namespace services {

// The running build's verdict and the update fetched for it.
struct AppVersionState {
  app_version::AppVersionStatus status;
  app_version::AppUpdateState update;

  friend bool operator==(const AppVersionState&, const AppVersionState&) = default;
};

struct AppVersionWatcherOptions {
  // The running build; the program's own by default.
  std::optional<std::int64_t> build = app_version::currentBuildNumber();
  app_version::AppUpdater::Options updater{};
  // Ends the program after the installer has started.
  std::function<void()> closeApplication = [] { app_version::closeApplication(); };
};

// Watches the running build against the backend: for each newly signed-in
// user of the backend client it reads the version verdict of the build and
// lets the updater fetch and verify a newer release. What it found is
// current() with changed(); follow it with services::follow. install()
// starts a verified installer and ends the program.
class AppVersionWatcher : public QObject {
  Q_OBJECT

 public:
  using Options = AppVersionWatcherOptions;

  AppVersionWatcher(remote_db::BackendClient& client,
                    QString applicationId = QString::fromLatin1(app_version::kApplicationId), Options options = {},
                    QObject* parent = nullptr);
  ~AppVersionWatcher() override;

  const AppVersionState& current() const { return _state; }
  const QString& applicationId() const { return _applicationId; }

  // Runs the check once and then at each sign-in change. Later calls do
  // nothing.
  void start();

  // Starts the ready update's installer (verified again) and then ends the
  // program; false, and nothing ends, when there is none or it did not
  // start.
  bool install();

 signals:
  void changed(const services::AppVersionState& state);
  // After each check has run to its end (or stopped early).
  void checked();

 private:
  QCoro::Task<> check();
  void publish(AppVersionState state);

  remote_db::BackendClient& _client;
  QString _applicationId;
  Options _options;
  // Shared with a running check, which may outlive the watcher.
  std::shared_ptr<app_version::AppUpdater> _updater;
  AppVersionState _state;
  bool _started = false;
  std::optional<std::string> _lastUserId;
  QMetaObject::Connection _authSubscription;
};

}  // namespace services
