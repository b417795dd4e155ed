#include "startup/app_main.h"

#include <QApplication>

#include "app_version/app_version.h"
#include "app_version/error_reporter.h"
#include "foundation/error_hooks.h"
#include "foundation/logger.h"
#include "platform/global_hot_keys.h"
#include "platform/package_info.h"
#include "platform/service_registry.h"
#include "services/language_preference.h"
#include "services/lightweight_mode.h"
#include "services/preference_cache.h"
#include "services/window_bounds_persistence.h"
#include "shared_theme/app_theme.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/init_store.h"

namespace startup {
namespace {

shared_theme::AppTheme themeFor(bool lightweight) {
  const auto colors = shared_theme::ColorRoles::darkOrange();
  shared_theme::ThemeOptions options;
  options.appBarBackground = colors.surface;
  options.appBarBorder = false;
  options.dividerColor = colors.outlineVariant;
  options.lightweight = lightweight;
  return shared_theme::AppTheme::build(colors, shared_theme::AppTheme::loadFont(), options);
}

void applyTheme() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    themeFor(services::LightweightMode::on()).apply(*app);
  }
}

}  // namespace

QCoro::Task<> prepareMainWindow(platform::WindowService& window, std::optional<QRectF> saved) {
  platform::WindowOptions options;
  options.size = saved ? saved->size().toSize() : kDefaultWindowSize;
  options.center = !saved;
  options.skipTaskbar = false;
  options.titleBarHidden = false;
  window.waitUntilReadyToShow(options, [&window, saved]() -> QCoro::Task<> {
    window.setMinimumSize(kMinimumWindowSize);
    window.show();
    if (saved) window.setPosition(saved->topLeft().toPoint());
    window.focus();
    co_return;
  });
  co_return;
}

std::set<std::string> portsInUse(const app_state::Store* store) {
  if (!store || !store->state() || !store->state()->persistenceState) return {};
  const auto& port = store->state()->persistenceState->lastConnectedPort;
  if (!port) return {};
  return {*port};
}

StartupParts defaultParts(StartupEnvironment env) {
  foundation::Preferences& prefs = env.preferences ? *env.preferences : services::PreferenceCache::instance();
  StartupParts p;
  p.startLogging = [] {
    foundation::setLogLevel(foundation::Level::info);
    foundation::logger().i("--- Application started ---");
  };
  p.initToolkit = [] {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      throw std::runtime_error("no QApplication: the UI toolkit is not initialised");
    }
    applyTheme();
    // The theme is built again whenever lightweight mode changes.
    static QMetaObject::Connection rebuild;
    if (!rebuild) {
      rebuild = QObject::connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed,
                                 QCoreApplication::instance(), [] { applyTheme(); });
    }
  };
  p.installToolkitErrorHook = [] {
    foundation::setFrameworkErrorHook([](std::exception_ptr error, const std::string& stack) {
      foundation::logger().f("Uncaught toolkit error", foundation::errorText(error), stack);
      foundation::writeErrorToConsole("", error, stack);
      return true;
    });
  };
  p.installAsyncErrorHook = [] {
    foundation::setAsyncErrorHook([](std::exception_ptr error, const std::string& stack) {
      foundation::logger().f("Uncaught asynchronous error", foundation::errorText(error), stack);
      return true;
    });
  };
  p.installErrorReporter = [] { app_version::ErrorReporter::install(); };
  p.readBuildNumber = [store = env.storeBuildNumber]() -> QCoro::Task<> {
    const auto build = app_version::currentBuildNumber();
    if (store) store(build);
    co_return;
  };
  p.unregisterHotKeys = []() -> QCoro::Task<> {
    if (auto* keys = platform::ServiceRegistry::instance().find<platform::GlobalHotKeys>()) keys->unregisterAll();
    co_return;
  };
  platform::WindowService* windowService = env.windowService;
  MainWindow* window = env.window;
  p.initWindowService = [windowService, window]() -> QCoro::Task<> {
    platform::WindowService* service =
        windowService ? windowService : platform::ServiceRegistry::instance().find<platform::WindowService>();
    if (!service) throw std::runtime_error("window service not registered");
    if (window) service->attach(window);
    service->ensureInitialized();
    co_return;
  };
  p.loadNormalBounds = [&prefs] { return services::WindowBoundsPersistence::loadNormalBounds(prefs); };
  p.prepareWindow = [windowService](std::optional<QRectF> saved) -> QCoro::Task<> {
    platform::WindowService* service =
        windowService ? windowService : &platform::ServiceRegistry::instance().get<platform::WindowService>();
    co_await prepareMainWindow(*service, saved);
  };
  p.readPackageInfo = [] {
    if (auto* info = platform::ServiceRegistry::instance().find<platform::PackageInfoService>()) return info->read();
    return platform::PackageInfoService().read();
  };
  auto makeChains = env.makeChains;
  p.initStore = [&prefs, makeChains](const platform::PackageInfo& package) {
    app_state::StoreSetup setup{.preferences = prefs,
                                .clock = foundation::Clock::system(),
                                .timers = foundation::TimerFactory::system(),
                                .log = foundation::logger(),
                                .chains = makeChains ? makeChains() : std::vector<std::unique_ptr<app_state::Chain>>{}};
    app_state::Store& store = app_state::initStore(std::move(setup));
    auto system = std::make_shared<app_state::SystemState>();
    system->appName = package.appName;
    system->packageName = package.packageName;
    system->version = package.version;
    system->buildNumber = package.buildNumber;
    store.dispatch(app_state::SystemInformationAction{system});
  };
  p.restoreLanguage = [&prefs] { services::LanguagePreference::restore(prefs); };
  p.restoreLightweightMode = [&prefs] { services::LightweightMode::restore(prefs); };
  p.startUi = [window, windowService, &prefs] {
    if (!window) return;
    window->showPlaceholderPage();
    // Until the home shell keeps the bounds per layout: the normal bounds
    // after every move and resize.
    platform::WindowService* service =
        windowService ? windowService : platform::ServiceRegistry::instance().find<platform::WindowService>();
    if (!service) return;
    auto save = [window, &prefs] {
      if (window->isMinimized() || window->isMaximized() || window->isFullScreen()) return;
      services::WindowBoundsPersistence::saveNormalBounds(QRectF(window->frameGeometry().topLeft(), window->size()),
                                                          prefs);
    };
    QObject::connect(service, &platform::WindowService::moved, window, save);
    QObject::connect(service, &platform::WindowService::resized, window, save);
  };
  return p;
}

QCoro::Task<> runStartup(StartupParts parts, MainWindow* window) {
  // Named locals, not temporaries inside the co_await expression (GCC 12
  // may destroy those twice).
  QPointer<MainWindow> guard(window);
  FailureHandler onFailure = [guard](const std::string& step, std::exception_ptr error) {
    if (!guard) return;
    guard->showStartupFailure(step, foundation::errorText(error));
    if (!guard->isVisible()) {
      guard->resize(kDefaultWindowSize);
      guard->show();
    }
  };
  auto sequence = runSteps(stepsOf(std::move(parts)), std::move(onFailure));
  co_await std::move(sequence);
}

}  // namespace startup
