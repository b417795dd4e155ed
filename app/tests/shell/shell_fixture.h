/*
 * Gives the shell tests a working store, router and main window built on in-memory preferences, a
 * manual clock and a single test screen. The constructor builds the store with a recording chain
 * attached; openWindow() then adds the router, the navigation listeners, the window service and
 * the app root, in that order. Tests send actions through dispatch(), which also runs the event
 * loop, and read the outcome from the widgets, the log or the recorded actions. `root` and
 * `router` can be used only after openWindow().
 */
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "foundation/preferences.h"
#include "i18n/locale_settings.h"
#include "state/init_store.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "ui/router/router.h"
#include "ui/router/update_listener.h"
#include "ui/shell/error_page.h"
#include "ui/shell/app_root.h"
#include "platform/window_service.h"
#include "../platform/one_screen.h"
#include "services/preferences/window_bounds_persistence.h"
#include "ui/shell/shell_style.h"
#include "ui/shell/shell_window.h"

namespace shell_test {

using namespace std::chrono_literals;

// Keeps every action the store hands to its chains, with the clock's time.
class RecordingChain : public app_state::Chain {
 public:
  // The action is stored as a copy together with the monotonic time of its arrival, so it can be
  // examined long after the dispatch.
  struct Seen {
    app_state::Action action;
    std::chrono::steady_clock::duration at;
  };
  // Both arguments are kept as references and must outlive the chain, which the store owns.
  RecordingChain(std::vector<Seen>& seen, foundation::Clock& clock) : _seen(seen), _clock(clock) {}
  void start(app_state::Store&) override {}
  void onAction(const app_state::Action& action) override { _seen.push_back({action, _clock.monotonic()}); }

 private:
  std::vector<Seen>& _seen;
  foundation::Clock& _clock;
};

// The routes of the program's pages and its drawer entries, as its features
// register them (the assembly test holds the program to these).
inline const std::vector<QString>& programRoutes() {
  // Built once on the first call and shared from then on, so the returned reference stays valid
  // for the whole run.
  static const std::vector<QString> routes = {
      QStringLiteral("/quorvane"),    QStringLiteral("/dashboard"),    QStringLiteral("/textformat"),
      QStringLiteral("/ink"),         QStringLiteral("/connection"),   QStringLiteral("/idcollection"),
      QStringLiteral("/contractcollection"), QStringLiteral("/support"), QStringLiteral("/gps"),
      QStringLiteral("/pairing"),     QStringLiteral("/settings"),     QStringLiteral("/hpr"),
  };
  return routes;
}

// Returned by value, since openWindow() moves the list into the shell. Five of the twelve routes
// have an entry; the others can be reached only through the router.
inline std::vector<program::DrawerItem> programDrawer() {
  using ui::shell::IconKind;
  using ui::shell::shellIconOf;
  return {
      {QStringLiteral("/dashboard"), {.textId = "nav.dashboard", .icon = shellIconOf(IconKind::home)}},
      {QStringLiteral("/quorvane"), {.textId = "nav.quorvane", .icon = shellIconOf(IconKind::map)}},
      {QStringLiteral("/hpr"), {.textId = "nav.hpr", .icon = shellIconOf(IconKind::file)}},
      {QStringLiteral("/support"), {.textId = "nav.support", .icon = shellIconOf(IconKind::support)}},
      {QStringLiteral("/settings"),
       {.textId = "nav.settings", .icon = shellIconOf(IconKind::settings), .dividerAbove = true}},
  };
}

class ShellFixture : public ::testing::Test {
 protected:
  ShellFixture() {
    // The locale is shared by the whole process, so it is set here before a test compares any
    // English text.
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    app_state::StoreSetup setup{preferences, clock, clock, log.logger(), {}};
    // The chain has to be in the setup before createStore(), because the setup is moved away
    // there.
    setup.chains.push_back(std::make_unique<RecordingChain>(seen, clock));
    store = app_state::createStore(std::move(setup));
    // Actions dispatched while the store starts up are processed and then dropped, so `seen`
    // begins empty for the test itself.
    settle();
    seen.clear();
  }

  // Handling one event can post another, so several rounds are run. None of them waits for time to
  // pass: work that depends on a real delay needs waitUntil() instead.
  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  void dispatch(app_state::Action action) {
    store->dispatch(std::move(action));
    settle();
  }

  // The values of the PrinterMoveHeadInOutAction actions seen, with their times
  // since `from`.
  std::vector<std::pair<app_state::Int, std::chrono::milliseconds>> headMoves(
      std::chrono::steady_clock::duration from) const {
    std::vector<std::pair<app_state::Int, std::chrono::milliseconds>> moves;
    for (const auto& s : seen) {
      if (const auto* move = std::get_if<app_state::PrinterMoveHeadInOutAction>(&s.action)) {
        moves.emplace_back(move->value, std::chrono::duration_cast<std::chrono::milliseconds>(s.at - from));
      }
    }
    return moves;
  }

  template <typename A>
  int countSeen() const {
    // Matches the exact alternative held by the action, so `A` must be one of the action types.
    int n = 0;
    for (const auto& s : seen) n += std::holds_alternative<A>(s.action) ? 1 : 0;
    return n;
  }

  QRect screenArea() const { return screen.area; }

  // The main window with the app root in it, over a router that starts at
  // `initial` and knows the program's routes (each page a placeholder), with
  // the navigation listeners registered; the drawer holds `drawer` and the
  // shell the features' `strips`.
  void openWindow(const QString& initial = QStringLiteral("/connection"),
                  std::vector<program::DrawerItem> drawer = programDrawer(),
                  std::vector<program::ShellStrip> strips = {}) {
    router = std::make_unique<ui::Router>(initial);
    // An empty builder makes the route known and leaves its page a placeholder, which a test can
    // replace afterwards through setPageBuilder().
    for (const auto& route : programRoutes()) router->setPageBuilder(route, {});
    // The listeners are in place before the app root exists, so a store change after this point
    // already navigates.
    ui::registerNavigationListeners(*store, *router, log.logger());
    mainWindow = std::make_unique<QWidget>();
    // The platform service gets its window before the shell's own service is built on top of it.
    platformWindow.attach(mainWindow.get());
    windowService = std::make_unique<ui::shell::PlatformWindowService>(platformWindow, clock);
    auto* column = new QVBoxLayout(mainWindow.get());
    column->setContentsMargins(0, 0, 0, 0);
    // The main window is the parent and therefore the owner of the root; the member is a plain
    // pointer and must not be deleted. The context passes on the fixture's own store, router and
    // clock, so a test that changes one of them acts on the running shell.
    root = new ui::shell::AppRoot(ui::shell::ShellContext{.store = *store,
                                                          .router = *router,
                                                          .window = *windowService,
                                                          .bounds = bounds,
                                                          .timers = clock,
                                                          .drawer = std::move(drawer),
                                                          .strips = std::move(strips)},
                                  mainWindow.get());
    column->addWidget(root);
    mainWindow->show();
    settle();
  }

  // Members are destroyed in reverse order. The clock, the preferences, the log and `seen` stand
  // before the store because the store's setup and its recording chain refer to them.
  testing_support::ManualClock clock{shared_kernel::DateTime::utc(2026, 12, 14, 8)};
  foundation::MemoryPreferences preferences;
  testing_support::LogCapture log;
  std::vector<RecordingChain::Seen> seen;
  std::unique_ptr<app_state::Store> store;
  ui::shell::PersistedWindowBounds bounds{preferences};
  std::unique_ptr<ui::Router> router;
  std::unique_ptr<QWidget> mainWindow;
  // Declared before `platformWindow`, which is given its address. A test may change `area` to
  // simulate another screen size.
  testing_support::OneScreen screen;
  platform::WindowService platformWindow{&screen};
  std::unique_ptr<ui::shell::PlatformWindowService> windowService;
  ui::shell::AppRoot* root = nullptr;
};

}  // namespace shell_test
