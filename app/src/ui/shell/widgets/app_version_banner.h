#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QFrame>
#include <QMetaObject>
#include <QString>

#include "app_version/app_updater.h"
#include "app_version/app_version.h"

class QLabel;
class QPushButton;

namespace remote_db {
class BackendClient;
}

namespace ui::shell {

enum class IconKind;

// The texts of the app version strips. `current()` starts as the built-in
// texts; the language choice replaces it with the translated ones.
struct AppVersionStrings {
  QString title;
  QString body;
  QString details;
  QString dismiss;
  QString updateTitle;
  QString updateBody;
  QString install;

  static AppVersionStrings builtIn();
  // The texts of the current language (group appVersion).
  static AppVersionStrings translated();
  static const AppVersionStrings& current();
  static void setCurrent(AppVersionStrings strings);
  // Keeps `current()` in the language in force from now on, for as long as
  // `owner` lives.
  static void followLanguage(QObject* owner);

  // `details` with every "%build" and "%minimum" replaced by the number, or
  // "?" where it is not known.
  QString detailsFor(std::optional<std::int64_t> build, std::optional<std::int64_t> minimum) const;
};

// One full-width strip: icon, title, body, optional details, an optional
// filled action button and the dismiss button. A warning strip uses the
// error-container colours, a normal one the primary-container colours.
class BannerStrip : public QFrame {
  Q_OBJECT

 public:
  struct Content {
    IconKind icon;
    bool warning = false;
    QString title;
    QString body;
    std::optional<QString> details;
    std::function<void()> dismiss;
    std::optional<QString> actionLabel;
    std::function<void()> action;
  };

  explicit BannerStrip(Content content, QWidget* parent = nullptr);

  bool warning() const { return _warning; }
  QString title() const;
  QString body() const;
  // Empty when the strip has no details line.
  QString details() const;
  QPushButton* actionButton() const { return _action; }
  QPushButton* dismissButton() const { return _dismiss; }

 private:
  bool _warning;
  QLabel* _title;
  QLabel* _body;
  QLabel* _details = nullptr;
  QPushButton* _action = nullptr;
  QPushButton* _dismiss;
};

// Chooses the strip for a status and an update state: the ready strip when
// a verified installer and its release are at hand, else the out-of-date
// strip for a build that is too old, else nothing (no space taken).
class AppVersionBannerView : public QWidget {
  Q_OBJECT

 public:
  AppVersionBannerView(QWidget* parent = nullptr);

  void display(const app_version::AppVersionStatus& status, const app_version::AppUpdateState& update,
               std::function<void()> hide, std::function<void()> install);
  // The strip shown, or null.
  BannerStrip* strip() const { return _strip; }

 private:
  BannerStrip* _strip = nullptr;
};

struct AppVersionBannerOptions {
  // The running build; the program's own by default.
  std::optional<std::int64_t> build = app_version::currentBuildNumber();
  app_version::AppUpdater::Options updater{};
  // Ends the program after the installer has started.
  std::function<void()> closeApplication = [] { app_version::closeApplication(); };
};

// The app version banner above the pages: for each newly signed-in user of
// the backend client it reads the version verdict of the running build and
// lets the updater fetch and verify a newer release, then shows the ready or
// the out-of-date strip. The operator can hide it for as long as it lives.
class AppVersionBanner : public QWidget {
  Q_OBJECT

 public:
  using Options = AppVersionBannerOptions;

  AppVersionBanner(remote_db::BackendClient& client, QString applicationId = QString::fromLatin1(app_version::kApplicationId),
                   Options options = {}, QWidget* parent = nullptr);
  ~AppVersionBanner() override;

  AppVersionBannerView* view() const { return _view; }
  bool hidden() const { return _hidden; }
  const app_version::AppVersionStatus& status() const { return _status; }
  const app_version::AppUpdateState& update() const { return _update; }

  // Runs the check once and then at each sign-in change. Called when the
  // banner is first shown; later calls do nothing.
  void start();

 signals:
  // After each check has run to its end (or stopped early).
  void checked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> check();
  void redisplay();
  void install();

  remote_db::BackendClient& _client;
  QString _applicationId;
  Options _options;
  // Shared with a running check, which may outlive the banner.
  std::shared_ptr<app_version::AppUpdater> _updater;
  AppVersionBannerView* _view;
  app_version::AppVersionStatus _status;
  app_version::AppUpdateState _update;
  bool _hidden = false;
  bool _started = false;
  std::optional<std::string> _lastUserId;
  QMetaObject::Connection _authSubscription;
};

}  // namespace ui::shell
