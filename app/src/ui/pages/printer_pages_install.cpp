/*
 * Registers the printer's pages, some with a drawer entry, and adapts platform and preference
 * services to the interfaces that the support and settings pages expect. Registration stores
 * factories: a page and most of the services it uses are fetched from the program when its factory
 * runs. The three adapters are made during the install itself, so the service registry and the
 * preferences must be obtainable from the program by then.
 */
#include "ui/pages/printer_pages_install.h"

#include <memory>

#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"
#include "services/printer/ink_cleaning.h"
#include "services/preferences/language_preference.h"
#include "services/preferences/lightweight_mode.h"
#include "state/store.h"
#include "ui/pages/collections/collection_editors.h"
#include "ui/pages/connection/connection_page.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/ink/ink_page.h"
#include "ui/pages/ink/service_access_code.h"
#include "ui/pages/settings/printer_settings_page.h"
#include "ui/pages/settings/settings_services.h"
#include "ui/pages/support/support_page.h"
#include "ui/pages/text_format/text_format_page.h"
#include "ui/router/router.h"
#include "ui/shell/shell_style.h"

namespace ui {
namespace {

using program::Program;

// Opens addresses with the platform's URL launcher.
class PlatformUrlOpener final : public UrlOpener {
 public:
  explicit PlatformUrlOpener(platform::ServiceRegistry& registry) : _registry(registry) {}
  QCoro::Task<bool> open(const QUrl& url) override {
    // Looked up on each call, and a platform without a launcher gives false. QCoro tasks start at
    // once and this body never suspends, so url is still valid here; a co_await placed before its
    // use would call for a copy.
    auto* launcher = _registry.find<platform::UrlLauncher>();
    co_return launcher && launcher->openUrl(url);
  }

 private:
  platform::ServiceRegistry& _registry;
};

// The settings page's language tab over the language preference.
class StoredLanguage final : public LanguagePreferenceAccess {
 public:
  explicit StoredLanguage(foundation::Preferences& preferences) : _preferences(preferences) {}
  QCoro::Task<std::optional<i18n::AppLocale>> current() override {
    co_return services::LanguagePreference::current(_preferences);
  }
  QCoro::Task<> set(std::optional<i18n::AppLocale> locale) override {
    // Hands over the preferences together with the process-wide locale settings and text holders.
    // The work is finished before the task is returned, as nothing here suspends.
    services::LanguagePreference::set(locale, _preferences, i18n::LocaleSettings::instance(),
                                      services::LanguageTextHolders::instance());
    co_return;
  }

 private:
  foundation::Preferences& _preferences;
};

// The settings page's lightweight tab over the process-wide switch.
class StoredLightweightMode final : public LightweightModeAccess {
 public:
  explicit StoredLightweightMode(foundation::Preferences& preferences) : _preferences(preferences) {
    // Passes on changes of the process-wide switch, whoever made them, with the value read at that
    // moment. With this object as context, the connection ends when it is destroyed.
    connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
            [this] { emit changed(services::LightweightMode::on()); });
  }
  bool enabled() const override { return services::LightweightMode::on(); }
  QCoro::Task<> set(bool enabled) override {
    // Emits nothing itself; listeners hear of a change through the notifier connected in the
    // constructor.
    services::LightweightMode::set(enabled, _preferences);
    co_return;
  }

 private:
  foundation::Preferences& _preferences;
};


}  // namespace

void installPrinterPages(Program& program) {
  Program* p = &program;
  // Captures the pointer by value, since the factories that copy this lambda run after the install
  // has returned. The program must therefore outlive them.
  auto go = [p](const QString& route) { p->get<Router>().go(route); };
  program.addPage("/connection", [p](QWidget* parent) { return new ConnectionPage(p->get<app_state::Store>(), parent); });
  program.addPage(
      "/dashboard",
      [p, go](QWidget* parent) { return new DashboardPage(p->get<app_state::Store>(), go, parent); },
      program::DrawerEntry{.textId = "nav.dashboard", .icon = shell::shellIconOf(shell::IconKind::home)});
  program.addPage("/textformat", [p](QWidget* parent) { return new TextFormatPage(p->get<app_state::Store>(), parent); });
  program.addPage("/contractcollection",
                   [p](QWidget* parent) { return new ContractCollectionPage(p->get<app_state::Store>(), parent); });
  program.addPage("/idcollection", [p](QWidget* parent) { return new IdCollectionPage(p->get<app_state::Store>(), parent); });
  // Cleanings run on after their page is left: one for the program, made
  // with the first page that needs it.
  auto cleaning = [p]() -> services::InkCleaning& {
    // The ink page and the settings page both come through here and so share one instance. The
    // lambda's reference return type is needed: a deduced type would drop the reference and ask
    // for a copy.
    return p->once<services::InkCleaning>([p] {
      return std::make_unique<services::InkCleaning>(p->get<app_state::Store>(), foundation::TimerFactory::system());
    });
  };
  program.addPage("/ink", [p, cleaning](QWidget* parent) {
    // The access code is read from the preferences each time the factory runs, so a page made
    // later sees a code stored in the meantime.
    return new InkPage(p->get<app_state::Store>(), cleaning(), ServiceAccessCode::fromPreferences(p->get<foundation::Preferences>()),
                       ServiceAccessText::instance(), parent);
  });
  // The factory below keeps a reference to this object, not to a local, so the object has to live
  // as long as the factory can run.
  auto& opener = program.make<PlatformUrlOpener>(program.get<platform::ServiceRegistry>());
  program.addPage(
      "/support",
      [p, &opener](QWidget* parent) {
        return new SupportPage(opener, SupportContacts::fromPreferences(p->get<foundation::Preferences>()), parent);
      },
      program::DrawerEntry{.textId = "nav.support", .icon = shell::shellIconOf(shell::IconKind::support)});
  auto& language = program.make<StoredLanguage>(program.get<foundation::Preferences>());
  auto& lightweight = program.make<StoredLightweightMode>(program.get<foundation::Preferences>());
  // The settings tabs are asked for inside the factory, so a tab added by an install that runs
  // after this one still appears, as long as it is added before the page is made. The two adapters
  // are captured by reference and shared by every settings page made here.
  program.addPage(
      "/settings",
      [p, cleaning, &language, &lightweight](QWidget* parent) {
        // The tabs of other features (pairing, GPS), as their installs give them.
        return new PrinterSettingsPage(
            PrinterSettingsPage::Services{p->get<app_state::Store>(), cleaning(),
                                          ServiceAccessCode::fromPreferences(p->get<foundation::Preferences>()),
                                          ServiceAccessText::instance(), language, lightweight, p->settingsTabs()},
            parent);
      },
      program::DrawerEntry{
          .textId = "nav.settings", .icon = shell::shellIconOf(shell::IconKind::settings), .dividerAbove = true});
}

}  // namespace ui
