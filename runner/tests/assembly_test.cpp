// The program assembled as brannoc assembles it (offscreen, the fake backend
// on 127.0.0.1, a simulated printer module behind the test libserialport):
// the connections between its parts are made.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QLayout>
#include <QSettings>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "screenshot_folder.h"
#include "../../app/tests/platform/one_screen.h"
#include "../../app/tests/workspace_dialogs/workspace_test_support.h"
#include "chains/connection_chain.h"
#include "fake_backend/fake_backend.h"
#include "program_features.h"
#include "foundation/data_protection.h"
#include "foundation/preferences.h"
#include "gps/gps.h"
#include "gps/nmea.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "platform/service_registry.h"
#include "platform/window_service.h"
#include "program/program.h"
#include "remote_db/backend_client.h"
#include "services/backend/app_version_watcher.h"
#include "services/process/failure_notices.h"
#include "services/process/program_restart.h"
#include "local_db/dao/authentication_dao_local.h"
#include "local_db/dao/dao_support.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"
#include "services/backend/backend_connection.h"
#include "services/preferences/language_preference.h"
#include "services/printer/printer_port.h"
#include "startup/app_main.h"
#include "startup/main_window.h"
#include "state/actions.h"
#include "state/store.h"
#include "testing/fake_serial_ports.h"
#include "testing/glove_targets.h"
#include "testing/layout_faults.h"
#include "testing/module_link.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"
#include "ui/workspace/dialogs/database_handler_dialog.h"
#include "ui/workspace/dialogs/software_update_dialog.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "ui/router/router.h"
#include "ui/shell/error_page.h"
#include "ui/shell/app_root.h"
#include "ui/shell/home_shell.h"
#include "ui/shell/widgets/app_version_banner.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/shell/widgets/module_update_banner.h"
#include "ui/shell/widgets/restart_screen.h"
#include <QPushButton>
#include "ui/pages/pairing/machine_pairing_page.h"
#include "ui/pages/settings/printer_settings_page.h"
#include "ui/shell/widgets/side_menu.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/process_wide_ui.h"

namespace {

using namespace std::chrono_literals;

// A simulated printer module on the far end of a listed port.
struct ModuleOnPort {
  explicit ModuleOnPort(std::string portName) : name(std::move(portName)), farEnd(pty.masterFd()), module(farEnd) {
    testing_support::FakeSerialPorts::use().declare(name, pty.devicePath(), {"Printer module", "Brannoc", "M1", "42"});
  }
  ~ModuleOnPort() { testing_support::FakeSerialPorts::use().remove(name); }

  std::string name;
  testing_support::PtyPair pty;
  testing_support::PtyEndpoint farEnd;
  testing_support::SimulatedModule module;
};

// The test's own home, configuration, data and cache folders for the parts
// of the program that find theirs through the platform (the map's tile cache
// under Documents, the preferences), so nothing lands in the folders of
// whoever runs the test; the earlier values come back at the end.
class OwnHome {
 public:
  explicit OwnHome(const std::filesystem::path& home) {
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_DATA_HOME", home / ".local/share"},
        {"XDG_CACHE_HOME", home / ".cache"},
    };
    for (const auto& [name, path] : folders) {
      _saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
      qputenv(name, QByteArray::fromStdString(path.string()));
    }
  }
  ~OwnHome() {
    for (const auto& [name, value] : _saved) {
      if (value)
        qputenv(name, *value);
      else
        qunsetenv(name);
    }
  }
  OwnHome(const OwnHome&) = delete;
  OwnHome& operator=(const OwnHome&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<QByteArray>>> _saved;
};

class AssemblyTest : public ::testing::Test {
 protected:
  // `documentsFor` gives the documents folder (the local database's home)
  // for the test's folder; by default the folder itself.
  explicit AssemblyTest(std::function<std::string(const testing_support::TempDir&)> documentsFor = {})
      : protection(dir.file("keys/data-protection.key")) {
    testing_support::FakeSerialPorts::use().reset();
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0+100"));
    fake.start();
    fake.table("application").push_back({{"id", 1}, {"name", "brannoc"}, {"required_min_version", 200}});
    fake.table("application_release");
    fake.addUser("m1@machine.local", "secret", "u1");
    network.setProxy(QNetworkProxy::NoProxy);
    // The street map's tiles are asked of a closed port on this machine, never
    // of the public tile host.
    prefs.setString(ui::kStreetMapHostPreference, "http://127.0.0.1:9");
    module = std::make_unique<ModuleOnPort>("ttyUSB0");

    services::BackendConnection::Setup backend;
    backend.backend = remote_db::BackendConfig(fake.url(), fake.key());
    const std::string documents = documentsFor ? documentsFor(dir) : dir.path().string();
    backend.documentsFolder = [documents]() -> QCoro::Task<std::optional<std::string>> { co_return documents; };
    backend.seed = services::AssetsLoader("assets/db/app.db", dir.file("no-seed.db"));
    backend.client.dataProtection = &protection;
    backend.network = &network;

    program = std::make_unique<program::Program>();
    program->provide(window);
    program->provide(registry);
    program->provide(service);
    program->provide<foundation::Preferences>(prefs);
    runner::installFeatures(*program, std::move(backend));
    testing_support::runTask(startup::runStartup(program->startup().steps(), &window), 30s);
  }
  ~AssemblyTest() override {
    testing_support::runTask(program->shutDown(), 30s);
    program.reset();
    // The printer's connection is released soon after the store is gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return app_chains::ConnectionChain::liveConnections() == 0; }, 30000));
    module.reset();
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    services::LanguagePreference::restore(prefs, i18n::LocaleSettings::instance(),
                                          services::LanguageTextHolders::instance());
    QCoreApplication::setApplicationVersion(QString());
    testing_support::FakeSerialPorts::use().reset();
  }

  ui::shell::AppRoot* root() const { return qobject_cast<ui::shell::AppRoot*>(window.page()); }

  testing_support::TempDir dir;
  OwnHome home{dir.path() / "home"};
  foundation::KeyFileDataProtection protection;
  fake_backend::FakeBackend fake;
  QNetworkAccessManager network;
  foundation::MemoryPreferences prefs;
  // Made before the window and the program, gone after them, as in brannoc.
  services::ProcessWide processWide{prefs};
  ui::ProcessWideUi processWideUi;
  platform::ServiceRegistry registry;
  // A screen that holds both sizes the tests look at, 1045 x 640 and
  // 1024 x 768 (the offscreen platform's own is smaller, and the window is
  // kept inside its screen); the window opens filling it.
  testing_support::OneScreen screen = [] {
    testing_support::OneScreen cab;
    cab.area = QRect(0, 0, 1045, 768);
    return cab;
  }();
  platform::WindowService service{&screen};
  startup::MainWindow window;
  std::unique_ptr<ModuleOnPort> module;
  std::unique_ptr<program::Program> program;
};

TEST_F(AssemblyTest, AnOutOfDateBuildShowsTheVersionBannerOnceSignedIn) {
  ASSERT_NE(root(), nullptr);
  auto* banner = root()->findChild<ui::shell::AppVersionBanner*>();
  ASSERT_NE(banner, nullptr) << "the shell has no app version banner";
  auto& backend = program->get<remote_db::BackendClient>();
  testing_support::runTask(backend.signInWithPassword("m1@machine.local", "secret"), 30s);
  EXPECT_TRUE(QTest::qWaitFor([&] { return banner->view()->strip() != nullptr; }, 30000));
  window.grab().save(runner_tests::screenshotPath(QStringLiteral("brannoc_version_banner.png")));
  EXPECT_EQ(program->get<services::AppVersionWatcher>().current().status.verdict,
            app_version::AppVersionVerdict::tooOld);
}

TEST_F(AssemblyTest, ThePrintersPortIsKeptAwayFromTheGpsDetection) {
  auto& store = program->get<app_state::Store>();
  store.dispatch(app_state::ConnectionUserSelectedPortAction{"ttyUSB0"});
  auto& printerPort = program->get<services::PrinterPort>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return printerPort.current() == std::optional<std::string>("ttyUSB0"); }, 30000));
  auto& gpsComponent = program->get<gps::Gps>();
  EXPECT_TRUE(gpsComponent.portsInUse().contains("ttyUSB0"));
  // A port the printer link opens that the operator never chose (and so the
  // store does not remember) reaches the GPS only through the printer port's
  // changes: the GPS keeps away from it, and lets it go once the link does.
  printerPort.set("ttyACM7");
  EXPECT_TRUE(gpsComponent.portsInUse().contains("ttyACM7"));
  printerPort.set(std::nullopt);
  EXPECT_FALSE(gpsComponent.portsInUse().contains("ttyACM7"));
}

TEST_F(AssemblyTest, TheGpsTextsFollowTheChosenLanguage) {
  services::LanguagePreference::set(i18n::AppLocale::sv, prefs, i18n::LocaleSettings::instance(),
                                    services::LanguageTextHolders::instance());
  services::LanguagePreference::restore(prefs, i18n::LocaleSettings::instance(),
                                        services::LanguageTextHolders::instance());
  EXPECT_EQ(gps::GpsQualityTexts::current().noFix, "Ingen fix");
  services::LanguagePreference::set(i18n::AppLocale::en, prefs, i18n::LocaleSettings::instance(),
                                    services::LanguageTextHolders::instance());
  EXPECT_EQ(gps::GpsQualityTexts::current().noFix, "No fix");
}

// Every entry of the drawer opens its own page, in both languages: never the
// placeholder the router shows for a route without one.
TEST_F(AssemblyTest, EveryDrawerEntryOpensItsPage) {
  ASSERT_NE(root(), nullptr);
  const std::vector<std::pair<QString, const char*>> expected = {
      {QStringLiteral("/dashboard"), "ui::DashboardPage"},
      {QStringLiteral("/quorvane"), "ui::workspace::QuorvaneDashboard"},
      {QStringLiteral("/hpr"), "ui::HprPage"},
      {QStringLiteral("/support"), "ui::SupportPage"},
      {QStringLiteral("/settings"), "ui::PrinterSettingsPage"},
  };
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    auto* menu = root()->shell()->sideMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<QString> entries;
    for (const QString& route : program->get<ui::Router>().routes()) {
      if (menu->entry(route)) entries.push_back(route);
    }
    EXPECT_EQ(entries.size(), expected.size());
    for (const auto& [route, pageClass] : expected) {
      QToolButton* entry = menu->entry(route);
      ASSERT_NE(entry, nullptr) << route.toStdString();
      entry->click();
      QCoreApplication::processEvents();
      QWidget* page = root()->shell()->page();
      ASSERT_NE(page, nullptr) << route.toStdString();
      EXPECT_NE(page->objectName().toStdString(), "placeholderPage") << route.toStdString();
      EXPECT_TRUE(page->inherits(pageClass)) << route.toStdString() << " shows " << page->metaObject()->className();
    }
  }
}

// The map's tile cache lies in the Brannoc folder of the documents folder of
// the home the program runs in, as an operator finds it.
TEST_F(AssemblyTest, TheMapTileCacheLiesInTheDocumentsFolderOfTheHome) {
  ASSERT_NE(root(), nullptr);
  window.resize(1045, 640);
  window.show();
  program->get<ui::Router>().go(QStringLiteral("/gps"));
  const auto cache = dir.path() / "home" / "Documents" / "Brannoc" / "map_tile_cache.db";
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(cache); }, 30000))
      << "no tile cache at " << cache << "; the documents folder is "
      << QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  window.hide();
}

// What the features register makes the shell: twelve routes, the drawer's
// entries in their order with the line above settings, and the strips in
// their places (the GPS indicators first in the app bar; the setting
// proposals above the module banner, the app version banner below it).
TEST_F(AssemblyTest, TheFeaturesRoutesDrawerAndStripsMakeTheShell) {
  ASSERT_NE(root(), nullptr);
  std::vector<QString> routes = program->get<ui::Router>().routes();
  std::sort(routes.begin(), routes.end());
  EXPECT_EQ(routes, (std::vector<QString>{"/connection", "/contractcollection", "/dashboard", "/gps", "/hpr",
                                          "/idcollection", "/ink", "/pairing", "/quorvane", "/settings", "/support",
                                          "/textformat"}));

  auto* menu = root()->shell()->sideMenu();
  std::vector<QString> entries;
  for (auto* button : menu->findChildren<QToolButton*>()) entries.push_back(button->objectName());
  EXPECT_EQ(entries, (std::vector<QString>{"entry/dashboard", "entry/quorvane", "entry/hpr", "entry/support",
                                           "entry/settings"}));
  QLayout* column = menu->layout();
  const int settingsAt = column->indexOf(menu->entry(QStringLiteral("/settings")));
  EXPECT_NE(qobject_cast<QFrame*>(column->itemAt(settingsAt - 1)->widget()), nullptr);
  EXPECT_EQ(qobject_cast<QFrame*>(column->itemAt(settingsAt - 2)->widget()), nullptr);

  auto* layout = root()->shell()->layoutWidget();
  auto* slot = layout->findChild<QWidget*>(QStringLiteral("gpsIndicatorsSlot"));
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot->findChild<QWidget*>(QStringLiteral("gpsIndicators")), nullptr);
  QWidget* proposals = layout->findChild<QWidget*>(QStringLiteral("settingProposalBanner"));
  QWidget* module = layout->findChild<ui::shell::ModuleUpdateBanner*>();
  QWidget* version = layout->findChild<ui::shell::AppVersionBanner*>();
  ASSERT_TRUE(proposals && module && version);
  QLayout* banners = module->parentWidget()->layout();
  EXPECT_EQ(banners->indexOf(proposals), 0);
  EXPECT_EQ(banners->indexOf(module), 1);
  EXPECT_EQ(banners->indexOf(version), 2);
}

TEST_F(AssemblyTest, TheWorkspaceBarHoldsTheSoftwareUpdateAndDatabaseButtons) {
  ASSERT_NE(root(), nullptr);
  program->get<ui::Router>().go(QStringLiteral("/quorvane"));
  QCoreApplication::processEvents();
  QWidget* page = root()->shell()->page();
  ASSERT_NE(page, nullptr);
  EXPECT_NE(page->findChild<ui::workspace::SoftwareUpdateButton*>(), nullptr);
  EXPECT_NE(page->findChild<ui::workspace::DatabaseHandlerButton*>(), nullptr);
}

TEST_F(AssemblyTest, TheSettingsPageShowsThePairingPageOnItsPairingTab) {
  ASSERT_NE(root(), nullptr);
  program->get<ui::Router>().go(QStringLiteral("/settings"));
  QCoreApplication::processEvents();
  auto* page = qobject_cast<ui::PrinterSettingsPage*>(root()->shell()->page());
  ASSERT_NE(page, nullptr);
  QStringList labels;
  for (int i = 0; i < page->tabs()->count(); ++i) labels << page->tabs()->tabText(i);
  // Seven tabs: the GPS tab comes before pairing.
  EXPECT_EQ(labels,
            (QStringList{"Text format", "Ink", "Connection", "GPS", "Pairing", "Language", "Lightweight mode"}));
  EXPECT_NE(qobject_cast<ui::MachinePairingPage*>(page->tabs()->widget(4)), nullptr);
  page->tabs()->setCurrentIndex(4);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    QCoreApplication::processEvents();
    window.grab().save(
        runner_tests::screenshotPath(QStringLiteral("brannoc_settings_pairing_%1.png").arg(i18n::languageCode(locale))));
  }
}

// Every control of the shell and of every page the program registers (each
// tab of the settings page too), at the window's opening size and on a
// 1024 x 768 screen, takes a gloved finger: at least 44 x 44 px.
TEST_F(AssemblyTest, EveryControlOfTheShellAndItsPagesIsAGloveTarget) {
  ASSERT_NE(root(), nullptr);
  auto& router = program->get<ui::Router>();
  for (const QSize size : {QSize(1045, 640), QSize(1024, 768)}) {
    window.resize(size);
    QCoreApplication::processEvents();
    ASSERT_EQ(window.grab().size(), size) << "the window has the size it is looked at in";
    for (const QString& route : router.routes()) {
      router.go(route);
      QCoreApplication::processEvents();
      QWidget* page = root()->shell()->page();
      ASSERT_NE(page, nullptr) << route.toStdString();
      auto* tabs = qobject_cast<ui::PrinterSettingsPage*>(page) ? static_cast<ui::PrinterSettingsPage*>(page)->tabs()
                                                                : nullptr;
      for (int tab = 0; tab < (tabs ? tabs->count() : 1); ++tab) {
        if (tabs) tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        const std::string shown = route.toStdString() + (tabs ? " tab " + std::to_string(tab) : std::string()) +
                                  " at " + std::to_string(size.width()) + "x" + std::to_string(size.height());
        for (const auto& small : testing_support::smallTargets(window)) ADD_FAILURE() << shown << ": " << small;
      }
    }
  }
}

// What cannot be read or written at start, or was set aside, is told once
// in the message bar; the rest of the program goes on and prints. No record
// is lost: a damaged database file is left as it was, one set aside keeps
// what it held.
struct StartFailure {
  const char* name;
  // Prepares the test's folder; gives the documents folder.
  std::string (*documents)(const testing_support::TempDir& dir);
  const char* textId;
  // What the database folder holds once the program has printed; none: not
  // looked at.
  void (*afterwards)(const std::filesystem::path& folder) = nullptr;
};

const std::string kGarbage = "this is not a database\x01\x02\x03 and never was";

// A database of the program's own with one event not sent yet ('e1'), to
// which `foreign` adds what the program never makes (a trigger), as an
// operator could with the sqlite3 program.
std::string databaseWith(const testing_support::TempDir& dir, const std::string& foreign) {
  const auto file = dir.path() / "Brannoc" / "app.db";
  std::filesystem::create_directories(file.parent_path());
  local_db::schema::createDatabaseFile(file);
  auto connection = local_db::Connection::open(file);
  connection->executeScript(
      "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
      "merge_key) VALUES ('e1', 'ink', 'warning', 'module', '2026-11-25T08:00:00Z', '2026-11-25T08:00:00Z', "
      "'{}', 'k');" +
      foreign);
  return dir.path().string();
}

constexpr const char* kForeignTrigger =
    "CREATE TRIGGER swallow AFTER INSERT ON landing BEGIN DELETE FROM landing WHERE rowid = NEW.rowid; END;";

// The one file the start set aside in `folder`.
std::filesystem::path setAsideFile(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("app_foreign_") && entry.path().extension() == ".db") {
      found.push_back(entry.path());
    }
  }
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? folder / "none" : found.front();
}

std::int64_t countIn(const std::filesystem::path& file, const std::string& sql) {
  auto connection = local_db::Connection::open(file);
  local_db::Session session(*connection);
  return local_db::readCount(session, sql);
}

const StartFailure kStartFailures[] = {
    {"damagedDatabase",
     [](const testing_support::TempDir& dir) {
       std::filesystem::create_directories(dir.path() / "Brannoc");
       std::ofstream(dir.path() / "Brannoc" / "app.db", std::ios::binary) << kGarbage;
       return dir.path().string();
     },
     "notice.databaseDamaged",
     [](const std::filesystem::path& folder) {
       std::ifstream in(folder / "app.db", std::ios::binary);
       EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kGarbage);
     }},
    // A database with a trigger is set aside for a look and a new one
    // started, with the event not sent yet carried into it.
    {"databaseWithATrigger",
     [](const testing_support::TempDir& dir) { return databaseWith(dir, kForeignTrigger); },
     "notice.databaseSetAside",
     [](const std::filesystem::path& folder) {
       EXPECT_EQ(countIn(setAsideFile(folder), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE 'local_database_changes%'"), 1);
       EXPECT_EQ(countIn(folder / "app.db", "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE 'local_database_changes%'"), 0);
       EXPECT_EQ(countIn(folder / "app.db", "SELECT COUNT(*) FROM machine_event_outbox WHERE id = 'e1'"), 1);
     }},
    // The same, with events the new database cannot take (their table was
    // made over without the columns it needs): nothing is set aside, the
    // file stays as it was with its events, it is not opened, and the
    // operator is told so, and that no later start changes it.
    {"databaseWithATriggerAndEventsThatCannotMove",
     [](const testing_support::TempDir& dir) {
       return databaseWith(dir, std::string("ALTER TABLE machine_event_outbox RENAME TO kept_events; "
                                            "CREATE TABLE machine_event_outbox (id TEXT PRIMARY KEY); "
                                            "INSERT INTO machine_event_outbox VALUES ('e2');") +
                                    kForeignTrigger);
     },
     "notice.databaseCannotBeSetAsideOther",
     [](const std::filesystem::path& folder) {
       for (const auto& entry : std::filesystem::directory_iterator(folder)) {
         EXPECT_FALSE(entry.path().filename().string().starts_with("app_foreign_")) << entry.path();
       }
       const auto file = folder / "app.db";
       EXPECT_EQ(countIn(file, "SELECT COUNT(*) FROM machine_event_outbox WHERE id = 'e2'"), 1);
       EXPECT_EQ(countIn(file, "SELECT COUNT(*) FROM kept_events WHERE id = 'e1'"), 1);
       EXPECT_EQ(countIn(file, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE 'local_database_changes%'"), 1);
     }},
    // A home below a regular file cannot be written by anyone, root included:
    // neither the preferences nor the database folder.
    // A database brought from another installation: its pairing was sealed
    // there and cannot be opened here, so the machine starts unpaired.
    {"databaseFromAnotherInstallation",
     [](const testing_support::TempDir& dir) {
       const auto file = dir.path() / "Brannoc" / "app.db";
       std::filesystem::create_directories(file.parent_path());
       local_db::schema::createDatabaseFile(file);
       foundation::KeyFileDataProtection elsewhere(dir.file("elsewhere/data-protection.key"));
       const std::string sealed =
           elsewhere.protectText(R"({"access_token":"a","refresh_token":"r","expires_at":4102444800})",
                                 local_db::AuthenticationDaoLocal::kSessionPurpose);
       auto connection = local_db::Connection::open(file);
       local_db::Session session(*connection);
       session.execute("INSERT INTO system_user (id, created_at, email, type) VALUES ('u9', '2024-01-01T00:00:00.000Z', 'm9@machine.local', 'machine')");
       session.execute("INSERT INTO auth_session (id, created_at, updated_at, system_user_id, session) "
                       "VALUES (1, '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z', 'u9', ?)",
                       local_db::sqlArgs(sealed));
       return dir.path().string();
     },
     "notice.pairingUnusable"},
    {"unwritableHome",
     [](const testing_support::TempDir& dir) {
       std::ofstream(dir.path() / "file") << "a file, not a folder";
       const auto home = dir.path() / "file" / "home";
       QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((home / ".config").string()));
       return (home / "Documents").string();
     },
     "notice.homeNotWritable"},
};

// Puts the user's preference folder back where it was after a test moved it.
class UserConfigPathGuard {
 public:
  UserConfigPathGuard() {
    const QFileInfo file(QSettings(QSettings::IniFormat, QSettings::UserScope, "o", "a").fileName());
    _path = QFileInfo(file.absolutePath()).absolutePath();
  }
  ~UserConfigPathGuard() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _path); }

 private:
  QString _path;
};

class StartFailureTest : private UserConfigPathGuard,
                         public AssemblyTest,
                         public ::testing::WithParamInterface<StartFailure> {
 protected:
  StartFailureTest() : AssemblyTest(GetParam().documents) {}
};

TEST_P(StartFailureTest, IsToldOnceAndThePrinterStillPrints) {
  ASSERT_NE(root(), nullptr);
  auto* bars = root()->messageBars();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bars->current().has_value(); }, 30000)) << GetParam().name;
  EXPECT_EQ(bars->current()->text, i18n::t(GetParam().textId));
  EXPECT_EQ(bars->current()->kind, ui::shell::MessageKind::error);
  EXPECT_EQ(bars->queued(), 0u);
  // The notice can be read whole, in either language.
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    EXPECT_EQ(bars->current()->text, i18n::t(bars->current()->key.toStdString().c_str()));
    // A text that takes more lines in the new language reaches the window a
    // layer of layout at a time.
    const bool whole = QTest::qWaitFor([&] { return testing_support::layoutFaults(window).empty(); }, 30000);
    const QString shot =
        QStringLiteral("brannoc_notice_%1_%2").arg(QString::fromLatin1(GetParam().name), i18n::languageCode(locale));
    if (!whole) {
      for (const auto& fault : testing_support::layoutFaults(window)) ADD_FAILURE() << shot.toStdString() << ": " << fault;
    }
    window.grab().save(runner_tests::screenshotPath(shot + QStringLiteral(".png")));
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);

  auto& store = program->get<app_state::Store>();
  store.dispatch(app_state::ConnectionUserSelectedPortAction{"ttyUSB0"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.state()->printer->connected; }, 30000));
  store.dispatch(app_state::PrinterPrintAction{});
  EXPECT_TRUE(QTest::qWaitFor([&] { return module->module.entities().prints == 1; }, 30000));
  EXPECT_EQ(bars->queued(), 0u);
  EXPECT_EQ(program->get<services::FailureNotices>().all(), std::vector<std::string>{GetParam().textId});

  if (GetParam().afterwards) GetParam().afterwards(dir.path() / "Brannoc");
}

// Once the database in use was replaced, the program has none until it
// starts again: a screen over the whole window says so with a button that
// restarts, and the print key in unique-log mode says on screen why it does
// not print (a print without tags still prints).
TEST_F(AssemblyTest, AClosedDatabaseHoldsTheRestartScreenAndATagPrintSaysWhyItDoesNotPrint) {
  ASSERT_NE(root(), nullptr);
  auto& store = program->get<app_state::Store>();
  store.dispatch(app_state::ConnectionUserSelectedPortAction{"ttyUSB0"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return store.state()->printer->connected; }, 30000));
  testing_support::runTask(program->get<services::BackendConnection>().dispose(), 30s);
  auto& restart = services::programRestart(*program);
  restart.require({.carried = 3});
  auto* screen = root()->findChild<ui::shell::RestartScreen*>();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(screen->geometry(), root()->rect());
  EXPECT_GE(screen->restartButton()->height(), 44);
  EXPECT_EQ(screen->title()->text(), i18n::t("restart.title"));

  auto* bars = root()->messageBars();
  bars->removeAll();
  store.dispatch(app_state::SetMarkingModeAction{true});
  store.dispatch(app_state::PrinterPrintAction{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return bars->current().has_value(); }, 30000));
  EXPECT_EQ(bars->current()->text, i18n::t("printer.printError", {i18n::t("errors.databaseClosed")}));
  EXPECT_EQ(bars->current()->kind, ui::shell::MessageKind::error);
  // The notice is seen: the screen leaves it uncovered.
  EXPECT_TRUE(bars->isVisible());
  const QPoint notice = bars->mapTo(root(), bars->rect().center());
  QWidget* seen = root()->childAt(notice);
  EXPECT_TRUE(seen == bars || bars->isAncestorOf(seen)) << (seen ? seen->objectName().toStdString() : "nothing");
  EXPECT_FALSE(screen->isAncestorOf(seen));
  EXPECT_EQ(module->module.entities().prints, 0);
  store.dispatch(app_state::SetMarkingModeAction{false});
  store.dispatch(app_state::PrinterPrintAction{});
  EXPECT_TRUE(QTest::qWaitFor([&] { return module->module.entities().prints == 1; }, 30000));

  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    QCoreApplication::processEvents();
    for (QSize size : {QSize(1045, 640), QSize(1024, 768)}) {
      window.resize(size);
      QCoreApplication::processEvents();
      EXPECT_EQ(screen->geometry(), root()->rect());
      for (const auto& fault : testing_support::layoutFaults(window)) ADD_FAILURE() << "restart screen: " << fault;
      window.grab().save(runner_tests::screenshotPath(QStringLiteral("brannoc_restart_screen_%1_%2x%3.png")
                                                          .arg(i18n::languageCode(locale))
                                                          .arg(size.width())
                                                          .arg(size.height())));
    }
  }
  EXPECT_FALSE(restart.requested());
}

INSTANTIATE_TEST_SUITE_P(Table, StartFailureTest, ::testing::ValuesIn(kStartFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A database in use that no start can open: its lasting notice says where
// the way forward is and offers it, a button that opens the database
// dialog on its Disk tab, where the new database waits.
class DatabaseNotOpenedTest : private UserConfigPathGuard, public AssemblyTest {
 protected:
  DatabaseNotOpenedTest()
      : AssemblyTest([](const testing_support::TempDir& folder) {
          const auto& failure = *std::find_if(std::begin(kStartFailures), std::end(kStartFailures),
                                              [](const StartFailure& f) {
                                                return std::string(f.textId) == "notice.databaseCannotBeSetAsideOther";
                                              });
          return failure.documents(folder);
        }) {
    // The file dialogs brannoc registers with the window (the dialog's
    // export and import ask them).
    registry.put<platform::FileDialogs>(std::make_shared<workspace_tests::ScriptedFileDialogs>());
  }
};

TEST_F(DatabaseNotOpenedTest, TheNoticeOpensTheDatabaseDialogOnItsDiskTab) {
  ASSERT_NE(root(), nullptr);
  auto* bars = root()->messageBars();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bars->current().has_value(); }, 30000));
  ASSERT_EQ(bars->current()->key, QStringLiteral("notice.databaseCannotBeSetAsideOther"));
  auto* offered = bars->findChild<QPushButton*>(QStringLiteral("messageAction"));
  ASSERT_NE(offered, nullptr) << "the notice offers no way to the database dialog";
  for (auto locale : {i18n::AppLocale::sv, i18n::AppLocale::en}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const QString lang = i18n::languageCode(locale);
    for (const QSize size : {QSize(1045, 640), QSize(1024, 768)}) {
      window.resize(size);
      QCoreApplication::processEvents();
      const QString shot = QStringLiteral("brannoc_notice_database_way_%1_%2x%3").arg(lang).arg(size.width()).arg(size.height());
      EXPECT_TRUE(QTest::qWaitFor([&] { return testing_support::layoutFaults(window).empty(); }, 30000));
      for (const auto& fault : testing_support::layoutFaults(window)) ADD_FAILURE() << shot.toStdString() << ": " << fault;
      for (const auto& small : testing_support::smallTargets(*bars)) ADD_FAILURE() << shot.toStdString() << ": " << small;
      window.grab().save(runner_tests::screenshotPath(shot + QStringLiteral(".png")));
    }
    EXPECT_TRUE(offered->isVisible());
    EXPECT_EQ(offered->text(), i18n::t("database.openManagement"));
    // The notice says where the dialog is, by the name the button and the
    // dialog's title carry.
    EXPECT_TRUE(bars->current()->text.contains(i18n::t("database.management"), Qt::CaseInsensitive))
        << bars->current()->text.toStdString();
  }
  QTest::mouseClick(offered, Qt::LeftButton);
  ui::workspace::DatabaseHandlerDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return (dialog = window.findChild<ui::workspace::DatabaseHandlerDialog*>()) && dialog->isVisible(); },
      30000));
  EXPECT_EQ(dialog->state().tab, ui::workspace::DatabaseHandlerDialog::kDiskTab);
  EXPECT_EQ(dialog->tabBar()->currentIndex(), ui::workspace::DatabaseHandlerDialog::kDiskTab);
  ASSERT_NE(dialog->newDatabaseButton(), nullptr);
  EXPECT_TRUE(dialog->newDatabaseButton()->isVisible());
  // The notice stays until the operator has acted.
  ASSERT_TRUE(bars->current().has_value());
  EXPECT_EQ(bars->current()->key, QStringLiteral("notice.databaseCannotBeSetAsideOther"));
  dialog->close();
}

}  // namespace
