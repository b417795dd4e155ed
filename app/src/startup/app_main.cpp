#include "startup/app_main.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QSettings>

#include "foundation/error_hooks.h"
#include "foundation/logger.h"
#include "platform/global_hot_keys.h"
#include "platform/package_info.h"
#include "platform/service_registry.h"
#include "platform/widget_desktop_window.h"
#include "services/process/failure_notices.h"
#include "services/preferences/lightweight_mode.h"
#include "services/preferences/window_bounds_persistence.h"
#include "shared_theme/app_theme.h"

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

// Whether the user's preference file can be written (made, when it is not
// there yet) without writing anything to find out.
bool preferencesCanBeSaved() {
  const std::filesystem::path file =
      QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brannoc"), QStringLiteral("preferences"))
          .fileName()
          .toStdString();
  if (!services::folderCanBeWritten(file.parent_path())) return false;
  std::error_code error;
  return !std::filesystem::exists(file, error) || ::access(file.c_str(), W_OK) == 0;
}

void applyTheme() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    themeFor(services::LightweightMode::on()).apply(*app);
  }
}

}  // namespace

QCoro::Task<> prepareMainWindow(platform::WindowService& window, std::optional<QRectF> saved) {
  const std::optional<QRect> savedRect = saved ? std::optional<QRect>(saved->toRect()) : std::nullopt;
  const QRect area = window.availableArea();
  const QSize defaultSize = area.isEmpty() ? kDefaultWindowSize : area.size();
  const platform::FittedWindow fitted = platform::fitWindowToArea(savedRect, defaultSize, kMinimumWindowSize, area);
  platform::WindowOptions options;
  options.size = fitted.bounds.size();
  options.center = !saved;
  options.skipTaskbar = false;
  options.titleBarHidden = false;
  window.waitUntilReadyToShow(options, [&window, saved, fitted]() -> QCoro::Task<> {
    window.setMinimumSize(fitted.minimum);
    window.show();
    if (saved) window.setPosition(fitted.bounds.topLeft());
    // The frame is known once shown: it too stays on the screen.
    window.keepInside(window.availableArea());
    window.focus();
    co_return;
  });
  co_return;
}

void installToolkit(program::Program& program) {
  using program::now;
  auto& plan = program.startup();
  program::Program* p = &program;
  plan.add(now("logging", [p] {
    foundation::setLogLevel(foundation::Level::info);
    foundation::logger().i("--- Application started ---");
    // Saved changes go to the home folder: one that cannot be written is
    // told on screen, and changes last for this run.
    if (!preferencesCanBeSaved()) {
      foundation::logger().w("home folder: preferences cannot be saved; changes last for this run");
      services::failureNotices(*p).tell("notice.homeNotWritable");
    }
  }));
  plan.add(now("toolkit", [] {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) throw std::runtime_error("no QApplication: the UI toolkit is not initialised");
    applyTheme();
    // The theme is built again whenever lightweight mode changes; the
    // connection ends with the application object. (Qt refuses a unique
    // connection to a lambda with a warning; the step runs once a start.)
    QObject::connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, app,
                     [] { applyTheme(); });
  }));
  plan.add(now("toolkit error hook", [] {
    foundation::setFrameworkErrorHook([](std::exception_ptr error, const std::string& stack) {
      foundation::logger().f("Uncaught toolkit error", foundation::errorText(error), stack);
      foundation::writeErrorToConsole("", error, stack);
      return true;
    });
  }));
  plan.add(now("async error hook", [] {
    foundation::setAsyncErrorHook([](std::exception_ptr error, const std::string& stack) {
      foundation::logger().f("Uncaught asynchronous error", foundation::errorText(error), stack);
      return true;
    });
  }));
}

void installWindow(program::Program& program) {
  using program::awaited;
  using program::now;
  program::Program* p = &program;
  // The window the chains arrange (title bar, always on top, bounds).
  auto& desktop = program.make<platform::WidgetDesktopWindow>(&program.get<MainWindow>());
  program.provide<platform::DesktopWindow>(desktop);

  auto& plan = program.startup();
  plan.add(awaited("hot keys", [p]() -> QCoro::Task<> {
    if (auto* keys = p->get<platform::ServiceRegistry>().find<platform::GlobalHotKeys>()) {
      keys->unregisterAll();
      // Print keys another program holds (a second copy of this one) are
      // told on screen, once.
      auto& notices = services::failureNotices(*p);
      QObject::connect(keys, &platform::GlobalHotKeys::keyTaken, &notices,
                       [&notices] { notices.tell("notice.printKeysTaken"); });
    }
    co_return;
  }));
  plan.add(awaited("window service", [p]() -> QCoro::Task<> {
    auto& service = p->get<platform::WindowService>();
    service.attach(&p->get<MainWindow>());
    service.ensureInitialized();
    co_return;
  }));
  // Read in one step, used in the next.
  auto bounds = std::make_shared<std::optional<QRectF>>();
  plan.add(now("window bounds",
               [p, bounds] { *bounds = services::WindowBoundsPersistence::loadNormalBounds(p->get<foundation::Preferences>()); }));
  plan.add(awaited("window", [p, bounds]() -> QCoro::Task<> {
    auto preparing = prepareMainWindow(p->get<platform::WindowService>(), *bounds);
    co_await std::move(preparing);
  }));
}

void installPlaceholderUi(program::Program& program) {
  program::Program* p = &program;
  program.startup().add(program::now("ui", [p] {
    auto* window = &p->get<MainWindow>();
    window->showPlaceholderPage();
    auto* service = &p->get<platform::WindowService>();
    auto save = [window, p] {
      if (window->isMinimized() || window->isMaximized() || window->isFullScreen()) return;
      try {
        services::WindowBoundsPersistence::saveNormalBounds(QRectF(window->frameGeometry().topLeft(), window->size()),
                                                            p->get<foundation::Preferences>());
      } catch (const foundation::PreferencesError&) {
        // Told once at start when the home folder cannot be written; the
        // window keeps working.
      }
    };
    QObject::connect(service, &platform::WindowService::moved, window, save);
    QObject::connect(service, &platform::WindowService::resized, window, save);
  }));
}

QCoro::Task<> runStartup(std::vector<program::Step> steps, MainWindow* window) {
  // Named locals, not temporaries inside the co_await expression (GCC 12
  // may destroy those twice).
  QPointer<MainWindow> guard(window);
  program::FailureHandler onFailure = [guard](const std::string& step, std::exception_ptr error) {
    if (!guard) return;
    guard->showStartupFailure(step, foundation::errorText(error));
    if (!guard->isVisible()) {
      guard->resize(kDefaultWindowSize);
      guard->show();
    }
  };
  auto sequence = program::runSteps(std::move(steps), std::move(onFailure));
  co_await std::move(sequence);
}

}  // namespace startup
