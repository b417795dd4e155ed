/*
 * Tests program start-up at two levels. In the first, the assembled program's steps have their
 * work replaced by a recorder, so order, waiting and failure handling can be checked without a
 * real store or backend. In the second, the real toolkit, window and preference steps open a
 * window on a test screen, and its size, place and language are compared with the saved
 * preferences. Both levels take their steps from a Program that was given its window and services
 * before the features registered.
 */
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
#include "services/preferences/lightweight_mode.h"
#include "program_features.h"
#include "platform/service_registry.h"
#include "program/program.h"
#include "program/startup_sequence.h"
#include "services/preferences/preferences_install.h"
#include "startup/app_main.h"
#include "../pages/page_test_support.h"
#include "../platform/one_screen.h"
#include "testing/log_capture.h"
#include "testing/run_task.h"

namespace startup {
namespace {

using testing_support::runTask;

using testing_support::OneScreen;

// Something to wait on that the test releases at its end.
class Gate : public QObject {
  Q_OBJECT
 signals:
  // The signal needs code generated by moc. As the class is declared in a source file, that code
  // is included at the very end of it.
  void open();
};

// The start-up sequence in its order: awaited steps, and the started ones.
const std::vector<std::pair<std::string, program::Step::Mode>> kSequence = {
    {"logging", program::Step::Mode::awaited},
    {"toolkit", program::Step::Mode::awaited},
    {"toolkit error hook", program::Step::Mode::awaited},
    {"async error hook", program::Step::Mode::awaited},
    {"error reporter", program::Step::Mode::awaited},
    {"backend client", program::Step::Mode::awaited},
    {"session restore", program::Step::Mode::started},
    {"error reporter attach", program::Step::Mode::awaited},
    {"build number", program::Step::Mode::started},
    {"harvest object", program::Step::Mode::awaited},
    {"hot keys", program::Step::Mode::awaited},
    {"window service", program::Step::Mode::awaited},
    {"window bounds", program::Step::Mode::awaited},
    {"window", program::Step::Mode::awaited},
    {"package information", program::Step::Mode::awaited},
    {"store", program::Step::Mode::awaited},
    {"gps", program::Step::Mode::awaited},
    {"forwarding", program::Step::Mode::awaited},
    {"settings bridge", program::Step::Mode::started},
    {"telemetry reporter", program::Step::Mode::started},
    {"language", program::Step::Mode::awaited},
    {"lightweight mode", program::Step::Mode::awaited},
    {"ui", program::Step::Mode::awaited},
    {"performance log", program::Step::Mode::awaited},
};

// Gives the names without their modes, for comparison with what the recording steps write down.
std::vector<std::string> sequenceNames() {
  std::vector<std::string> names;
  for (const auto& [name, mode] : kSequence) names.push_back(name);
  return names;
}

// The program as brannoc assembles it, nothing run yet.
class AssembledProgram {
 public:
  // The window, registry, service and preferences are handed over before the features are
  // installed, so they are present while the features register their steps.
  AssembledProgram() {
    program.provide(window);
    program.provide(registry);
    program.provide(service);
    program.provide<foundation::Preferences>(prefs);
    runner::installFeatures(program);
  }

  foundation::MemoryPreferences prefs;
  platform::ServiceRegistry registry;
  OneScreen screen;
  platform::WindowService service{&screen};
  MainWindow window;
  // Declared last and so destroyed first, before the objects it was provided with.
  program::Program program;
};

// The program's steps, each recording its name when it runs instead of
// doing its work.
std::vector<program::Step> recordingSteps(std::vector<std::string>& ran) {
  // The assembled program is gone when this function returns. The copied steps can still be run
  // because the work of each one has been replaced by a recorder that needs only its name and
  // `ran`, which must outlive the steps.
  AssembledProgram assembled;
  std::vector<program::Step> steps = assembled.program.startup().steps();
  for (auto& step : steps) {
    // The coroutine reads `ran` and `name` through the lambda object, not from copies in its own
    // frame, so the lambda held in `step.run` must stay alive until the coroutine has finished.
    step.run = [&ran, name = step.name]() -> QCoro::Task<> {
      ran.push_back(name);
      co_return;
    };
  }
  return steps;
}

// Returns a reference into the vector, so a test can exchange the work of one step in place. An
// unknown name throws: a renamed step then fails the test instead of leaving it to run without its
// change.
program::Step& stepNamed(std::vector<program::Step>& steps, const std::string& name) {
  for (auto& step : steps) {
    if (step.name == name) return step;
  }
  throw std::logic_error("no step " + name);
}

// Compares names and modes together, so a step that changes from awaited to started fails here
// even if its position is the same. No step is run.
TEST(StartupSequence, TheProgramRegistersItsStepsInOrderAwaitedOrStarted) {
  AssembledProgram assembled;
  const auto& steps = assembled.program.startup().steps();
  std::vector<std::pair<std::string, program::Step::Mode>> registered;
  for (const auto& step : steps) registered.emplace_back(step.name, step.mode);
  EXPECT_EQ(registered, kSequence);
}

TEST(StartupSequence, StepsRunInOrderAndAHangingSessionRestoreHoldsNothing) {
  std::vector<std::string> ran;
  std::vector<program::Step> steps = recordingSteps(ran);
  Gate gate;
  bool restoreDone = false;
  // The name is recorded before the wait, so the step counts as run although it hangs at the gate.
  stepNamed(steps, "session restore").run = [&]() -> QCoro::Task<> {
    ran.push_back("session restore");
    co_await qCoro(&gate, &Gate::open);
    restoreDone = true;
  };
  // Returns while the session restore is still suspended, because that step is started and not
  // awaited. Had it been awaited, the run would stop here until the gate opened.
  runTask(program::runSteps(steps, {}));
  EXPECT_EQ(ran, sequenceNames());
  EXPECT_EQ(ran.size(), 24u);
  EXPECT_FALSE(restoreDone);
  // Releases the suspended coroutine while the locals it refers to still exist. Its end may come
  // through the event loop, hence the wait with a bound of 30 seconds.
  emit gate.open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return restoreDone; }, 30000));
}

TEST(StartupSequence, AFailingSettingsBridgeIsOneWarningAndTheUiStillStarts) {
  std::vector<std::string> ran;
  std::vector<program::Step> steps = recordingSteps(ran);
  // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
  // exception is therefore stored in the task and appears where the task is awaited, not at the
  // call itself.
  stepNamed(steps, "settings bridge").run = []() -> QCoro::Task<> {
    throw std::runtime_error("no settings table");
    co_return;
  };
  testing_support::LogCapture log;
  runTask(program::runSteps(steps, {}, log.logger()));
  EXPECT_EQ(log.count(foundation::Level::warning, "settings bridge did not start: no settings table"), 1)
      << log.dump();
  // Counted without a level, so a second message about a failed start would be noticed at whatever
  // level it was logged.
  EXPECT_EQ(log.count("did not start"), 1);
  // The replaced step does not record itself, so the proof that start-up went on is that the last
  // step and "ui" both ran.
  EXPECT_EQ(ran.back(), "performance log");
  EXPECT_NE(std::find(ran.begin(), ran.end(), "ui"), ran.end());
}

TEST(StartupSequence, AFailingAwaitedStepStopsLogsReportsAndNamesTheFailure) {
  std::vector<std::string> ran;
  std::vector<program::Step> steps = recordingSteps(ran);
  stepNamed(steps, "store").run = []() -> QCoro::Task<> {
    throw std::runtime_error("database locked");
    co_return;
  };
  std::vector<std::string> reported;
  // The hook belongs to the whole process and the one set here refers to locals, so the previous
  // hook is kept and put back before this test ends.
  auto previous = foundation::asyncErrorHook();
  foundation::setAsyncErrorHook([&](std::exception_ptr e, const std::string&) {
    reported.push_back(foundation::errorText(e));
    return true;
  });
  testing_support::LogCapture log;
  std::string failedStep, failedError;
  runTask(program::runSteps(steps,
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
  // "package information" stands directly before "store" in the sequence. As the failing step
  // records nothing, finding it last shows that no later step was run.
  EXPECT_EQ(ran.back(), "package information");

  // The failure page is filled by a direct call here, since the run above reported to the test's
  // own callback and had no window.
  MainWindow window;
  window.showStartupFailure("store", "database locked");
  auto* body = window.findChild<QLabel*>("body");
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->text().contains("store"));
  EXPECT_TRUE(body->text().contains("database locked"));
}

// The smallest user type that restoreSessionThen() can be instantiated with.
struct User {
  std::string name;
};

TEST(StartupSequence, SessionRestoreFollowUpsOnlyWithAUser) {
  for (bool withUser : {false, true}) {
    std::vector<std::string> calls;
    // The outer optional tells whether the publish callback was called, the inner one whether it
    // was given a user. Without a user the result is still published, as an empty inner value, but
    // neither follow-up runs.
    std::optional<std::optional<User>> published;
    auto task = program::restoreSessionThen<User>(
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
  // The restore throws before there is anything to publish, so the callback is not called and the
  // two follow-ups can be left empty. The error reaches whoever awaits the task.
  auto failing = program::restoreSessionThen<User>(
      []() -> QCoro::Task<std::optional<User>> {
        throw std::runtime_error("offline");
        co_return std::nullopt;
      },
      [&](const std::optional<User>&) { publishedAfterFailure = true; }, {}, {});
  EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
  EXPECT_FALSE(publishedAfterFailure);
}

// The program's own steps for the toolkit, the window, texts and
// preferences, with a plain first page; the steps that reach process-wide
// hooks, the store and the backend are left out.
class StartupWindowTest : public ::testing::Test {
 protected:
  // Registers into the fixture's own program, so call it once per test; a second call would
  // register the same steps again. Preferences a test needs must be stored before the returned
  // steps run.
  std::vector<program::Step> windowSteps() {
    program.provide(window);
    program.provide(registry);
    program.provide(service);
    program.provide<foundation::Preferences>(prefs);
    startup::installToolkit(program);
    startup::installWindow(program);
    services::installPreferences(program);
    startup::installPlaceholderUi(program);
    std::vector<program::Step> steps;
    for (const auto& step : program.startup().steps()) {
      // Steps are left out by name, and the others keep the order in which they were registered.
      if (step.name == "logging" || step.name == "toolkit error hook" || step.name == "async error hook") continue;
      steps.push_back(step);
    }
    return steps;
  }
  // Locale and lightweight mode outlive the fixture, so both are set back to English and off for
  // the next test. This happens while `prefs` still exists.
  void TearDown() override {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    services::LightweightMode::set(false, prefs);
  }

  foundation::MemoryPreferences prefs;
  platform::ServiceRegistry registry;
  OneScreen screen;
  platform::WindowService service{&screen};
  MainWindow window;
  program::Program program;
};

TEST_F(StartupWindowTest, NoSavedBoundsOpensDefaultSizeCentredWithMinimum) {
  runTask(runStartup(windowSteps(), &window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 30000));
  // Nothing saved: the window takes the screen's available area.
  const QRect area = screen.area;
  // width() and height() leave out the window frame, while frameGeometry() includes it. The
  // content may thus be up to 40 pixels narrower and 80 lower than the area, but the whole frame
  // has to lie inside it.
  EXPECT_GE(window.width(), area.width() - 40) << window.width();
  EXPECT_GE(window.height(), area.height() - 80) << window.height();
  EXPECT_TRUE(area.contains(window.frameGeometry()));
  EXPECT_EQ(window.minimumSize(), QSize(900, 600));
  EXPECT_LE(std::abs(window.frameGeometry().center().x() - area.center().x()), 4);
  EXPECT_LE(std::abs(window.frameGeometry().center().y() - area.center().y()), 4);
  EXPECT_EQ(window.windowTitle(), "Quorvane");
  page_tests::keepPicture(window, QStringLiteral("brannoc_first_window"));
}

// The saved text is left, top, width and height. Both 700 and 500 are below the minimum of 900 by
// 600, so the size is raised while the corner stays at 40, 30.
TEST_F(StartupWindowTest, SavedSmallBoundsOpenAtMinimumSizeAtTheSavedCorner) {
  prefs.setString("windowBoundsNormal", "40.0,30.0,700.0,500.0");
  runTask(runStartup(windowSteps(), &window));
  // Waits for the position as well as visibility, because a window may be shown before its move
  // has taken effect.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && window.pos() == QPoint(40, 30); }, 30000));
  EXPECT_EQ(window.size(), QSize(900, 600));
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(40, 30));
}

TEST_F(StartupWindowTest, OnA1024By768ScreenTheWindowFitsAndIsCentred) {
  // Set before the steps run, since they place the window by the screen's area.
  screen.area = QRect(0, 0, 1024, 768);
  runTask(runStartup(windowSteps(), &window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 30000));
  const QRect frame = window.frameGeometry();
  EXPECT_TRUE(screen.area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height();
  EXPECT_EQ(frame.left(), 0);
  EXPECT_EQ(frame.width(), 1024);
  // The area's rows run from 0 to 767, which puts its centre at 383 in whole numbers; the frame's
  // centre may lie from 379 to 387.
  EXPECT_LE(std::abs(frame.center().y() - screen.area.center().y()), 4);
  EXPECT_EQ(window.minimumSize(), QSize(900, 600));
}

TEST_F(StartupWindowTest, FirstPageTextsComeInTheSavedLanguage) {
  // Stored before start-up, because the language is chosen while the steps run and the first page
  // takes its texts from it.
  prefs.setString("languageTag", "sv");
  runTask(runStartup(windowSteps(), &window));
  auto* title = window.findChild<QLabel*>("title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(i18n::LocaleSettings::instance().currentLocale(), i18n::AppLocale::sv);
  EXPECT_EQ(title->text(), i18n::t("connection.title"));
  // The comparison with t() would hold in any language the page and the lookup share. The literal
  // text ties the result to Swedish.
  EXPECT_EQ(title->text(), QString::fromUtf8("Anslutning"));
  page_tests::keepPicture(window, QStringLiteral("brannoc_first_window_sv"));
}

TEST_F(StartupWindowTest, MovesAndResizesAreSavedAsNormalBounds) {
  runTask(runStartup(windowSteps(), &window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 30000));
  // Move and resize are two separate changes, so a save in between may hold just one of them; the
  // wait below ends when both have arrived. The new size is above the minimum of 900 by 600 and is
  // therefore not raised.
  window.move(100, 50);
  window.resize(1100, 700);
  // getString() gives an optional, and an empty one never equals the text, so the wait simply goes
  // on while nothing has been saved.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return prefs.getString("windowBoundsNormal") == std::string("100.0,50.0,1100.0,700.0"); }, 30000))
      << prefs.getString("windowBoundsNormal").value_or("<none>");
}

}  // namespace
}  // namespace startup

#include "startup_test.moc"
