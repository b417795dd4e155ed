#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

#include "foundation/error_hooks.h"
#include "foundation/preferences.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "platform/window_service.h"
#include "services/lightweight_mode.h"
#include "startup/app_main.h"
#include "startup/startup_sequence.h"
#include "testing/log_capture.h"
#include "testing/run_task.h"

namespace startup {
namespace {

using testing_support::runTask;

// Something to wait on that the test releases at its end.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void open();
};

// Every part records its name when it runs.
StartupParts recordingParts(std::vector<std::string>& ran) {
  auto mark = [&ran](const char* name) { return [&ran, name] { ran.push_back(name); }; };
  auto markTask = [&ran](const char* name) {
    return [&ran, name]() -> QCoro::Task<> {
      ran.push_back(name);
      co_return;
    };
  };
  StartupParts p;
  p.startLogging = mark("logging");
  p.initToolkit = mark("toolkit");
  p.installToolkitErrorHook = mark("toolkit error hook");
  p.installAsyncErrorHook = mark("async error hook");
  p.installErrorReporter = mark("error reporter");
  p.createBackend = mark("backend client");
  p.restoreSession = markTask("session restore");
  p.attachErrorReporter = mark("error reporter attach");
  p.readBuildNumber = markTask("build number");
  p.unregisterHotKeys = markTask("hot keys");
  p.initWindowService = markTask("window service");
  p.loadNormalBounds = [&ran] {
    ran.push_back("window bounds");
    return std::optional<QRectF>();
  };
  p.prepareWindow = [&ran](std::optional<QRectF>) -> QCoro::Task<> {
    ran.push_back("window");
    co_return;
  };
  p.readPackageInfo = [&ran] {
    ran.push_back("package information");
    return platform::PackageInfo{};
  };
  p.initStore = [&ran](const platform::PackageInfo&) { ran.push_back("store"); };
  p.createGps = mark("gps");
  p.startForwarding = mark("forwarding");
  p.startSettingsBridge = markTask("settings bridge");
  p.startTelemetryReporter = markTask("telemetry reporter");
  p.restoreLanguage = mark("language");
  p.restoreLightweightMode = mark("lightweight mode");
  p.startUi = mark("ui");
  p.startPerformanceLog = mark("performance log");
  return p;
}

TEST(StartupSequence, StepsRunInOrderAndAHangingSessionRestoreHoldsNothing) {
  std::vector<std::string> ran;
  StartupParts parts = recordingParts(ran);
  Gate gate;
  bool restoreDone = false;
  parts.restoreSession = [&]() -> QCoro::Task<> {
    ran.push_back("session restore");
    co_await qCoro(&gate, &Gate::open);
    restoreDone = true;
  };
  runTask(runSteps(stepsOf(parts), {}));
  EXPECT_EQ(ran, stepNames());
  EXPECT_EQ(ran.size(), 23u);
  EXPECT_FALSE(restoreDone);
  emit gate.open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return restoreDone; }, 5000));
}

TEST(StartupSequence, AFailingSettingsBridgeIsOneWarningAndTheUiStillStarts) {
  std::vector<std::string> ran;
  StartupParts parts = recordingParts(ran);
  parts.startSettingsBridge = []() -> QCoro::Task<> {
    throw std::runtime_error("no settings table");
    co_return;
  };
  testing_support::LogCapture log;
  runTask(runSteps(stepsOf(parts, log.logger()), {}, log.logger()));
  EXPECT_EQ(log.count(foundation::Level::warning, "settings bridge did not start: no settings table"), 1)
      << log.dump();
  EXPECT_EQ(log.count("did not start"), 1);
  EXPECT_EQ(ran.back(), "performance log");
  EXPECT_NE(std::find(ran.begin(), ran.end(), "ui"), ran.end());
}

TEST(StartupSequence, AFailingAwaitedStepStopsLogsReportsAndNamesTheFailure) {
  std::vector<std::string> ran;
  StartupParts parts = recordingParts(ran);
  parts.initStore = [](const platform::PackageInfo&) { throw std::runtime_error("database locked"); };
  std::vector<std::string> reported;
  auto previous = foundation::asyncErrorHook();
  foundation::setAsyncErrorHook([&](std::exception_ptr e, const std::string&) {
    reported.push_back(foundation::errorText(e));
    return true;
  });
  testing_support::LogCapture log;
  std::string failedStep, failedError;
  runTask(runSteps(stepsOf(parts, log.logger()),
                   [&](const std::string& step, std::exception_ptr e) {
                     failedStep = step;
                     failedError = foundation::errorText(e);
                   },
                   log.logger()));
  foundation::setAsyncErrorHook(previous);
  EXPECT_EQ(failedStep, "store");
  EXPECT_EQ(failedError, "database locked");
  EXPECT_EQ(reported, std::vector<std::string>{"database locked"});
  EXPECT_EQ(log.count(foundation::Level::fatal, "start-up stopped at \"store\""), 1);
  EXPECT_EQ(ran.back(), "package information");

  MainWindow window;
  window.showStartupFailure("store", "database locked");
  auto* body = window.findChild<QLabel*>("body");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->text().contains("store"));
  EXPECT_TRUE(body->text().contains("database locked"));
}

struct User {
  std::string name;
};

TEST(StartupSequence, SessionRestoreFollowUpsOnlyWithAUser) {
  for (bool withUser : {false, true}) {
    std::vector<std::string> calls;
    std::optional<std::optional<User>> published;
    auto task = restoreSessionThen<User>(
        [withUser]() -> QCoro::Task<std::optional<User>> {
          co_return withUser ? std::optional<User>(User{"machine"}) : std::nullopt;
        },
        [&](const std::optional<User>& u) { published = u; },
        [&]() -> QCoro::Task<> {
          calls.push_back("drain");
          co_return;
        },
        [&]() -> QCoro::Task<> {
          calls.push_back("sync");
          co_return;
        });
    runTask(std::move(task));
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(published->has_value(), withUser);
    EXPECT_EQ(calls, withUser ? (std::vector<std::string>{"drain", "sync"}) : std::vector<std::string>{});
  }
  bool publishedAfterFailure = false;
  auto failing = restoreSessionThen<User>(
      []() -> QCoro::Task<std::optional<User>> {
        throw std::runtime_error("offline");
        co_return std::nullopt;
      },
      [&](const std::optional<User>&) { publishedAfterFailure = true; }, {}, {});
  EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
  EXPECT_FALSE(publishedAfterFailure);
}

// The program's own parts for the window, texts and preferences, with the
// parts that reach process-wide hooks, the store and the backend left out.
class StartupWindowTest : public ::testing::Test {
 protected:
  StartupParts windowParts() {
    StartupEnvironment env;
    env.window = &window;
    env.preferences = &prefs;
    env.windowService = &service;
    StartupParts p = defaultParts(env);
    p.startLogging = nullptr;
    p.installToolkitErrorHook = nullptr;
    p.installAsyncErrorHook = nullptr;
    p.installErrorReporter = nullptr;
    p.readBuildNumber = nullptr;
    p.initStore = nullptr;
    return p;
  }
  void TearDown() override {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    services::LightweightMode::set(false, prefs);
  }

  foundation::MemoryPreferences prefs;
  platform::WindowService service;
  MainWindow window;
};

TEST_F(StartupWindowTest, NoSavedBoundsOpensDefaultSizeCentredWithMinimum) {
  runTask(runStartup(windowParts(), &window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
  EXPECT_EQ(window.size(), QSize(1045, 640));
  EXPECT_EQ(window.minimumSize(), QSize(900, 600));
  const QRect area = window.screen()->availableGeometry();
  EXPECT_LE(std::abs(window.frameGeometry().center().x() - area.center().x()), 4);
  EXPECT_LE(std::abs(window.frameGeometry().center().y() - area.center().y()), 4);
  EXPECT_EQ(window.windowTitle(), "Quorvane");
  window.grab().save("/tmp/brannoc_first_window.png");
}

TEST_F(StartupWindowTest, SavedSmallBoundsOpenAtMinimumSizeAtTheSavedCorner) {
  prefs.setString("windowBoundsNormal", "40.0,30.0,700.0,500.0");
  runTask(runStartup(windowParts(), &window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && window.pos() == QPoint(40, 30); }, 5000));
  EXPECT_EQ(window.size(), QSize(900, 600));
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(40, 30));
}

TEST_F(StartupWindowTest, FirstPageTextsComeInTheSavedLanguage) {
  prefs.setString("languageTag", "sv");
  runTask(runStartup(windowParts(), &window));
  auto* title = window.findChild<QLabel*>("title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(i18n::LocaleSettings::instance().currentLocale(), i18n::AppLocale::sv);
  EXPECT_EQ(title->text(), i18n::t("connection.title"));
  EXPECT_EQ(title->text(), QString::fromUtf8("Anslutning"));
  window.grab().save("/tmp/brannoc_first_window_sv.png");
}

TEST_F(StartupWindowTest, MovesAndResizesAreSavedAsNormalBounds) {
  runTask(runStartup(windowParts(), &window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
  window.move(100, 50);
  window.resize(1100, 700);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return prefs.getString("windowBoundsNormal") == std::string("100.0,50.0,1100.0,700.0"); }, 5000))
      << prefs.getString("windowBoundsNormal").value_or("<none>");
}

}  // namespace
}  // namespace startup

#include "startup_test.moc"
