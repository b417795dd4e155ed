#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QFrame>
#include <QString>

#include "app_version/app_updater.h"
#include "app_version/app_version.h"
#include "services/backend/app_version_watcher.h"

class QLabel;
class QPushButton;

namespace ui::shell {

enum class IconKind;

// The texts of the app version strips. `current()` is the composition
// root's (ui::ProcessWideUi): it starts as the built-in texts and the
// language choice replaces it with the translated ones. With none installed
// `current()` and `setCurrent()` stop the program with a message.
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

// Makes `strings` (may be none) the ones AppVersionStrings::current() reads
// and returns the ones it replaces. Only the composition root calls this
// (ui::ProcessWideUi).
AppVersionStrings* installAppVersionStrings(AppVersionStrings* strings);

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

// The app version banner above the pages: shows what the app version
// watcher found for the running build, the ready or the out-of-date strip,
// and calls it back: "Install now" installs the update. Starts the watcher
// when first shown. The operator can hide it for as long as it lives.
class AppVersionBanner : public QWidget {
  Q_OBJECT

 public:
  explicit AppVersionBanner(services::AppVersionWatcher& watcher, QWidget* parent = nullptr);

  AppVersionBannerView* view() const { return _view; }
  bool hidden() const { return _hidden; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void redisplay();

  services::AppVersionWatcher& _watcher;
  AppVersionBannerView* _view;
  bool _hidden = false;
};

}  // namespace ui::shell
