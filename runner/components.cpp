/*
 * Fills the start-up code's hooks with functions that build and connect the program's components.
 * Plugging mostly stores these functions; the building happens when start-up calls them, so their
 * order of calls matters. The hooks meet in process-wide objects: the backend client, the machine
 * session, the device position, the preference cache and the store, besides the GPS component that
 * one hook makes and another reads. Long-lived helpers are either function-local statics or
 * children of the main window, because they must outlast the hook that makes them.
 */
#include "components.h"

#include <exception>
#include <memory>
#include <string>

#include "chains/app_chain.h"
#include "chains/backend_print_services.h"
#include "chains/machine_session_access.h"
#include "chains/connection_chain.h"
#include "chains/printer_chain.h"
#include "app_version/error_reporter.h"
#include "foundation/async.h"
#include "gps/gps.h"
#include "gps/position_holders.h"
#include "services/device_position.h"
#include "services/harvest_sync.h"
#include "services/language_preference.h"
#include "services/lightweight_mode.h"
#include "services/machine_session.h"
#include "services/performance/performance_log.h"
#include "services/quorvane_api_singleton.h"
#include "settings/machine_telemetry_reporter.h"
#include "settings/settings_backend.h"
#include "settings/settings_bridge.h"
#include "settings/telemetry_sink.h"
#include "startup/startup_sequence.h"
#include "gps/port_preferences.h"
#include "platform/desktop_window.h"
#include "platform/global_hot_keys.h"
#include "platform/service_registry.h"
#include "platform/url_launcher.h"
#include "platform/window_service.h"
#include "services/module_firmware_update.h"
#include "services/preference_cache.h"
#include "services/window_bounds_persistence.h"
#include "state/store.h"
#include "startup/main_window.h"
#include "ui/pages/collections/collection_editors.h"
#include "ui/pages/connection/connection_page.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/ink/ink_cleaning.h"
#include "ui/pages/ink/ink_page.h"
#include "ui/pages/ink/service_access_code.h"
#include "ui/pages/pairing/machine_pairing_page.h"
#include "ui/pages/settings/printer_settings_page.h"
#include "ui/pages/settings/settings_services.h"
#include "ui/pages/support/support_page.h"
#include "ui/pages/text_format/text_format_page.h"
#include "ui/router/error_page.h"
#include "ui/router/router.h"
#include "ui/router/update_listener.h"
#include "ui/shell/app_root.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/window_service.h"

namespace runner {
namespace {

// The GPS port settings in the program's preference store; numbers are
// kept as their decimal text.
class GpsPortPreferences final : public gps::PortPreferences {
 public:
  explicit GpsPortPreferences(foundation::Preferences& store) : _store(store) {}

  std::optional<std::string> getString(const std::string& key) override { return _store.getString(key); }
  // Gives a number only when the whole text is one: std::stoi would take "12abc" as 12, so the
  // count of characters it used (2) is compared with the length (5). Text that is no number or
  // does not fit an int throws, and ends as none like a missing key.
  std::optional<int> getInt(const std::string& key) override {
    const auto text = _store.getString(key);
    if (!text) return std::nullopt;
    try {
      std::size_t used = 0;
      const int value = std::stoi(*text, &used);
      if (used == text->size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
  void setString(const std::string& key, const std::string& value) override { _store.setString(key, value); }
  void setInt(const std::string& key, int value) override { _store.setString(key, std::to_string(value)); }
  void remove(const std::string& key) override { _store.remove(key); }

 private:
  // Not owned: the store must outlive this object.
  foundation::Preferences& _store;
};

// Opens addresses with the platform's URL launcher.
class PlatformUrlOpener final : public ui::UrlOpener {
 public:
  QCoro::Task<bool> open(const QUrl& url) override {
    // Looked up at each call, not kept, so a launcher registered after this object was made is
    // still found. With no launcher the answer is false.
    auto* launcher = platform::ServiceRegistry::instance().find<platform::UrlLauncher>();
    co_return launcher && launcher->openUrl(url);
  }
};

// The settings page's language tab over the language preference.
class StoredLanguage final : public ui::LanguagePreferenceAccess {
 public:
  // Nothing here waits. The coroutine form only meets the interface, and the value is read when
  // current() is called.
  QCoro::Task<std::optional<i18n::AppLocale>> current() override { co_return services::LanguagePreference::current(); }
  QCoro::Task<> set(std::optional<i18n::AppLocale> locale) override {
    services::LanguagePreference::set(locale);
    co_return;
  }
};

// The settings page's lightweight tab over the process-wide switch.
class StoredLightweightMode final : public ui::LightweightModeAccess {
 public:
  // Passes the process-wide change on as this object's own signal, so that the page also follows a
  // switch made elsewhere. With `this` as the connection's context, the connection ends when the
  // object is destroyed.
  explicit StoredLightweightMode(QObject* parent) : ui::LightweightModeAccess(parent) {
    connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
            [this] { emit changed(services::LightweightMode::on()); });
  }
  bool enabled() const override { return services::LightweightMode::on(); }
  QCoro::Task<> set(bool enabled) override {
    // No signal is emitted here: the page hears of the change through the notifier connected in
    // the constructor.
    services::LightweightMode::set(enabled);
    co_return;
  }
};

}  // namespace

void plugEnvironment(startup::StartupEnvironment& env) {
  // The effect chains before persistence, in their order: connection, app,
  // printer.
  QWidget* window = env.window;
  // Only the window pointer is captured, as it stands when plugEnvironment runs; the services are
  // looked up when the chains are made.
  env.makeChains = [window] {
    std::vector<std::unique_ptr<app_state::Chain>> chains;
    // The backend client exists by now (it is built early in start-up).
    auto& client = services::QuorvaneApiSingleton::instance();
    // The firmware update offers firmware for the paired machine's kind and
    // records its outcome in the machine's event log.
    static app_chains::MachineSessionTypeAccess machineType([]() -> std::optional<std::string> {
      const auto& account = services::MachineSession::instance().current();
      if (!account) return std::nullopt;
      return account->type;
    });
    communication::ModuleFirmwareUpdate::instance().wire(&machineType, &client.machineEvents);
    app_chains::ConnectionChainCollaborators connection{.preferences = services::PreferenceCache::instance()};
    connection.eventLog = &client.machineEvents;
    // `client` is itself a reference, so the capture refers to the shared client and not to a
    // local of this function. It stays usable after the chains are returned.
    connection.armValveForThisMachine = [&client] { return client.machineFeatures.armValveForThisMachine(); };
    chains.push_back(std::make_unique<app_chains::ConnectionChain>(std::move(connection)));
    // Built once, with the window of the first call, and static because the app chain keeps using
    // it through a pointer.
    static platform::WidgetDesktopWindow desktop(window);
    app_chains::AppChainCollaborators app;
    // May be null where the platform has registered no hot keys.
    app.hotKeys = platform::ServiceRegistry::instance().find<platform::GlobalHotKeys>();
    // Without a window the chain is given null rather than a wrapper around nothing.
    app.window = window ? &desktop : nullptr;
    app.loadNormalBounds = []() -> std::optional<QRect> {
      const auto bounds = services::WindowBoundsPersistence::loadNormalBounds(services::PreferenceCache::instance());
      if (!bounds) return std::nullopt;
      return bounds->toRect();
    };
    chains.push_back(std::make_unique<app_chains::AppChain>(std::move(app)));
    // Unique-log prints record their markings through the backend features.
    static app_chains::BackendPrintServices printServices(
        client, [] { return services::DevicePosition::instance().current(); });
    // The chain gets a pointer to `printServices`, which is static for that reason. The position
    // is fetched through a function, so a print is recorded with the position of that moment and
    // not of start-up.
    app_chains::PrinterChainCollaborators printer;
    printer.services = &printServices;
    chains.push_back(std::make_unique<app_chains::PrinterChain>(std::move(printer)));
    return chains;
  };
  // The build stored with every machine event.
  env.storeBuildNumber = [](std::optional<std::int64_t> build) {
    // The build may be none, and is passed on as it is.
    services::QuorvaneApiSingleton::instance().machineEvents.setBuild(build);
  };
}

// The window and window service pointers are copied out of `env` at once, so both must be set
// before this call; a later change to `env` does not reach the hooks.
void plugParts(startup::StartupEnvironment& env, startup::StartupParts& parts) {
  // The GPS component, kept by the main window; it leaves the printer's
  // remembered port alone.
  QObject* owner = env.window;
  // Shared by two hooks: createGps sets it and startTelemetryReporter reads it. It is null until
  // createGps has run. As a static it needs no capture, and the window owns the object it points
  // to.
  static gps::Gps* gpsComponent = nullptr;
  parts.createGps = [owner] {
    // Static so that it outlives the GPS component, which is given it to work with.
    static GpsPortPreferences preferences(services::PreferenceCache::instance());
    // The ports in use are asked for through a function, so the answer follows the store instead
    // of being fixed when the component is made.
    gpsComponent = new gps::Gps([] { return startup::portsInUse(app_state::Store::instance()); },
                                gps::Gps::Collaborators{.preferences = preferences}, owner);
    // Every position (none included) becomes the device position.
    QObject::connect(&gpsComponent->currentPositionCubit(), &gps::CurrentPositionCubit::stateChanged, owner,
                     [](const gps::CurrentPositionState& state) { services::DevicePosition::instance().set(state.position); });
  };

  // The backend client, its session restore and the error reporter on it.
  parts.createBackend = [] { services::QuorvaneApiSingleton::instance(); };
  // Hands over four steps: restore the sign-in, put the user into the machine session, drain the
  // machine events and sync the harvest data. The session is set with whatever was restored, none
  // included, and the functions in makeChains and the pairing page read it from there.
  parts.restoreSession = []() -> QCoro::Task<> {
    auto restoring = startup::restoreSessionThen<quorvane_api::SystemUser>(
        [] { return services::QuorvaneApiSingleton::instance().authentication.restoreSession(); },
        [](const std::optional<quorvane_api::SystemUser>& user) { services::MachineSession::instance().set(user); },
        [] { return services::QuorvaneApiSingleton::instance().machineEvents.drain(); },
        [] { return services::HarvestSync::instance().sync(); });
    co_await std::move(restoring);
  };
  parts.attachErrorReporter = [] {
    // There may be no reporter; then there is nothing to attach and start-up goes on.
    if (auto* reporter = app_version::ErrorReporter::instance()) {
      reporter->attach(services::QuorvaneApiSingleton::backendClient());
    }
  };

  // The printer settings mirrored to the backend, and the machine's readings.
  parts.startSettingsBridge = [owner]() -> QCoro::Task<> {
    auto& client = services::QuorvaneApiSingleton::instance();
    // The window owns the backend and the bridge, so neither is deleted here. The user is asked
    // for when the hook runs, which makes a restored session worth having first, while the renewal
    // is a function that can be called again later.
    auto* backend = new app_settings::UserSettingsBackend(
        client.userSettings, client.currentUser(),
        [&client] { return client.authentication.renewSessionIfNeeded(); }, owner);
    auto* bridge = new app_settings::SettingsBridge(*app_state::Store::instance(), *backend,
                                                    foundation::Clock::system(), foundation::TimerFactory::system(),
                                                    foundation::logger(), owner);
    // `owner` is not used past this point. A lambda's captures live in the lambda object stored in
    // `parts`, not in the coroutine's frame, so using them after a suspension would need that
    // object to be still there.
    auto starting = bridge->start();
    co_await std::move(starting);
  };
  parts.startTelemetryReporter = [owner]() -> QCoro::Task<> {
    auto& client = services::QuorvaneApiSingleton::instance();
    // Static because the reporter goes on using the sink after this hook has finished.
    static app_settings::MachineTelemetrySink sink(client.machineTelemetry);
    app_settings::TelemetrySources sources;
    sources.position = [] { return services::DevicePosition::instance().current(); };
    // The port source is set only when createGps has run before; otherwise it stays as it was
    // default-constructed.
    if (gpsComponent) sources.gpsPort = app_settings::gpsPortOf(*gpsComponent);
    auto* reporter = new app_settings::MachineTelemetryReporter(*app_state::Store::instance(), sink, std::move(sources),
                                                                services::PreferenceCache::instance());
    // The constructor takes no parent, so the window is made the owner here; without this nothing
    // would delete the reporter.
    reporter->setParent(owner);
    auto starting = reporter->start();
    co_await std::move(starting);
  };

  parts.startPerformanceLog = [owner] {
    // The cast also yields null for a null owner, so without a window the log is not started.
    if (auto* window = qobject_cast<QWidget*>(owner)) performance::PerformanceLog::instance().start(window);
  };

  // The router with the printer pages, and the shell around them.
  startup::MainWindow* window = env.window;
  platform::WindowService* windowService = env.windowService;
  parts.startUi = [window, windowService] {
    app_state::Store* store = app_state::Store::instance();
    // The service given by the environment goes first; the registry is asked only when there is
    // none.
    platform::WindowService* service =
        windowService ? windowService : platform::ServiceRegistry::instance().find<platform::WindowService>();
    // The pages and the shell need all three, so without one of them no user interface is built
    // and the hook returns quietly.
    if (!window || !store || !service) return;
    ui::Router& router = ui::Router::instance();
    router.setPageBuilder("/connection", [store](QWidget* parent) { return new ui::ConnectionPage(*store, parent); });
    // `router` is a reference to the single router, so capturing it by reference stays valid after
    // this hook returns.
    router.setPageBuilder("/dashboard", [store, &router](QWidget* parent) {
      return new ui::DashboardPage(
          *store, [&router](const QString& route) { router.go(route); }, parent);
    });
    router.setPageBuilder("/textformat", [store](QWidget* parent) { return new ui::TextFormatPage(*store, parent); });
    router.setPageBuilder("/contractcollection",
                          [store](QWidget* parent) { return new ui::ContractCollectionPage(*store, parent); });
    router.setPageBuilder("/idcollection", [store](QWidget* parent) { return new ui::IdCollectionPage(*store, parent); });
    // Cleanings run on after their page is left: one for the program.
    auto* cleaning = new ui::InkCleaning(*store, foundation::TimerFactory::system(), window);
    // The access code is read from the preferences inside the builder, so a changed code counts
    // from the next time the page is built. The cleaning object is the same one the settings page
    // gets, so both pages see one run.
    router.setPageBuilder("/ink", [store, cleaning](QWidget* parent) {
      return new ui::InkPage(*store, *cleaning, ui::ServiceAccessCode::fromPreferences(services::PreferenceCache::instance()),
                             parent);
    });
    static PlatformUrlOpener opener;
    router.setPageBuilder("/support", [](QWidget* parent) {
      return new ui::SupportPage(opener, ui::SupportContacts::fromPreferences(services::PreferenceCache::instance()),
                                 parent);
    });
    // A child of the window and not of the page, so a pairing object survives leaving and
    // reopening the page.
    auto* pairing = new services::MachinePairing(services::QuorvaneApiSingleton::instance(),
                                                 services::MachineSession::instance(),
                                                 services::HarvestSync::instance(), foundation::logger(), window);
    router.setPageBuilder("/pairing", [pairing](QWidget* parent) {
      return new ui::MachinePairingPage(
          {*pairing, services::MachineSession::instance(), services::HarvestSync::instance()}, parent);
    });
    static StoredLanguage language;
    // Made once and owned by the window; the settings pages built later share it.
    auto* lightweight = new StoredLightweightMode(window);
    router.setPageBuilder("/settings", [store, cleaning, lightweight](QWidget* parent) {
      return new ui::PrinterSettingsPage(
          ui::PrinterSettingsPage::Services{
              *store, *cleaning, ui::ServiceAccessCode::fromPreferences(services::PreferenceCache::instance()),
              language, *lightweight},
          parent);
    });

    // Static, as is `bounds` below: the shell refers to them for as long as the window shows it.
    static ui::shell::PlatformWindowService shellWindow(*service);
    static ui::shell::PersistedWindowBounds bounds;
    ui::shell::ShellContext context{.store = *store,
                                    .router = router,
                                    .window = shellWindow,
                                    .bounds = bounds,
                                    .timers = foundation::TimerFactory::system(),
                                    .messageBars = nullptr,
                                    .moduleUpdate = &communication::ModuleFirmwareUpdate::instance(),
                                    .backend = nullptr,
                                    .gpsIndicators = {},
                                    .settingProposalBanner = {},
                                    .appVersionBanner = {},
                                    .wrapPage = {}};
    auto* root = new ui::shell::AppRoot(context);
    ui::registerNavigationListeners(*store, router);
    // Comes after the page builders and the navigation listeners are registered, so that the first
    // page can be built and the first navigation is already heard. The window gets the root only
    // once this is done.
    router.go(ui::Router::initialLocationFor(QStringLiteral("/connection")));
    window->setPage(root);
  };
  // Still to come here: parts.startForwarding (the forwarding service).
}

}  // namespace runner
