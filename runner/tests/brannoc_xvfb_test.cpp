// The brannoc executable and the global hot keys on a real X server: an Xvfb
// of our own on a free display, driven with xdotool and plain X requests.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "screenshot_folder.h"
#include "services/preferences/window_bounds_persistence.h"
#include "simulator_process.h"
#include "shared_kernel/date_time.h"
#include "state/app_state.h"
#include "state/saved_state.h"
#include "testing/temp_dir.h"
#include "testing/xvfb_session.h"
#include "build_paths.h"

namespace {

// Plain X requests on the display.
class XClient {
 public:
  explicit XClient(const QString& display) {
    _connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(_connection)) return;
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
  }
  ~XClient() { xcb_disconnect(_connection); }
  bool ok() const { return _root != 0; }

  // A mapped top-level window with this name.
  std::optional<xcb_window_t> findWindow(const std::string& name) {
    auto* tree = xcb_query_tree_reply(_connection, xcb_query_tree(_connection, _root), nullptr);
    if (!tree) return std::nullopt;
    std::optional<xcb_window_t> found;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      auto* attributes = xcb_get_window_attributes_reply(
          _connection, xcb_get_window_attributes(_connection, children[i]), nullptr);
      const bool mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
      if (mapped && windowName(children[i]) == name) found = children[i];
    }
    std::free(tree);
    return found;
  }

  QRect geometry(xcb_window_t window) {
    auto* g = xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr);
    if (!g) return {};
    QRect rect(g->x, g->y, g->width, g->height);
    std::free(g);
    return rect;
  }

  QImage screenshot() {
    const QRect area = geometry(_root);
    auto* image = xcb_get_image_reply(
        _connection,
        xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, _root, 0, 0, area.width(), area.height(), ~0u),
        nullptr);
    if (!image) return {};
    QImage out(xcb_get_image_data(image), area.width(), area.height(), QImage::Format_RGB32);
    QImage copy = out.copy();
    std::free(image);
    return copy;
  }

  // Asks the window to close, as a window manager's close button does.
  void requestClose(xcb_window_t window) {
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols;
    event.data.data32[0] = deleteWindow;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(_connection);
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        _connection, xcb_intern_atom(_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }
  std::string windowName(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        _connection, xcb_get_property(_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    if (!reply) return {};
    std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
  }

  xcb_connection_t* _connection = nullptr;
  xcb_window_t _root = 0;
};

QProcessEnvironment environmentFor(const QString& display, const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_RUNTIME_DIR", home);
  // libxkbcommon-x11 hands strndup buffers without a terminating NUL, which
  // the strict string checks of the sanitizer build take for an overflow.
  if (env.contains("ASAN_OPTIONS")) {
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS").replace("strict_string_checks=1", "strict_string_checks=0"));
  }
  // System libraries of the X session built without frame pointers: the
  // slow unwinder gives their allocations the stacks the suppressions match.
  env.insert("LSAN_OPTIONS", env.value("LSAN_OPTIONS") + ":fast_unwind_on_malloc=0");
  return env;
}

// Drives the display's keyboard and pointer as a user would.
bool xdotool(const QString& display, const QStringList& arguments) {
  QProcess xdotool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  xdotool.setProcessEnvironment(env);
  xdotool.start("xdotool", arguments);
  return xdotool.waitForFinished(30000) && xdotool.exitCode() == 0;
}
bool pressKeys(const QString& display, const char* keys) { return xdotool(display, {"key", keys}); }

class BrannocOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::XvfbSession::available()) GTEST_SKIP() << "no Xvfb on this machine";
    xvfb = testing_support::XvfbSession::start();
    ASSERT_TRUE(xvfb) << "Xvfb did not start";
    display = QString::fromStdString(xvfb->display());
  }
  // Starts brannoc in the home folder with `env`, its output merged.
  void startBrannoc(QProcess& brannoc, const QProcessEnvironment& env) {
    brannoc.setProcessEnvironment(env);
    brannoc.setWorkingDirectory(home);
    brannoc.setProcessChannelMode(QProcess::MergedChannels);
    brannoc.start(QString::fromUtf8(build_paths::brannocExecutable), {});
  }
  // Reads what `brannoc` wrote into `out`: whether it said `text` (or ended).
  static bool said(QProcess& brannoc, QByteArray& out, const char* text) {
    out += brannoc.readAll();
    return out.contains(text) || brannoc.state() != QProcess::Running;
  }

  std::unique_ptr<testing_support::XvfbSession> xvfb;
  QString display;
  testing_support::TempDir tempHome;
  QString home = QString::fromStdString(tempHome.path().string());
};

TEST_F(BrannocOnX, OpensTheFirstWindowOverTheScreenAndEndsWithZeroWhenClosed) {
  QProcess brannoc;
  brannoc.setProcessEnvironment(environmentFor(display, home));
  brannoc.setWorkingDirectory(home);
  brannoc.setProcessChannelMode(QProcess::MergedChannels);
  brannoc.start(QString::fromUtf8(build_paths::brannocExecutable), {"a", "b"});
  ASSERT_TRUE(brannoc.waitForStarted(30000));

  XClient x(display);
  ASSERT_TRUE(x.ok());
  std::optional<xcb_window_t> window;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (window = x.findWindow("Quorvane")).has_value(); }, 30000))
      << brannoc.readAll().toStdString();
  // Nothing saved yet: the whole 1280 × 800 screen (no panels without a
  // window manager).
  ASSERT_TRUE(QTest::qWaitFor([&] { return x.geometry(*window) == QRect(0, 0, 1280, 800); }, 30000))
      << "window at " << x.geometry(*window).x() << "," << x.geometry(*window).y() << " size "
      << x.geometry(*window).width() << "x" << x.geometry(*window).height();
  QTest::qWait(500);  // let the first page paint before the picture is taken
  const QImage shot = x.screenshot();
  ASSERT_FALSE(shot.isNull());
  shot.save(runner_tests::screenshotPath("brannoc_xvfb_first_window.png"));

  x.requestClose(*window);
  ASSERT_TRUE(brannoc.waitForFinished(30000));
  EXPECT_EQ(brannoc.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(brannoc.exitCode(), 0) << brannoc.readAll().toStdString();
}

// The cab computer shutting down (or a service manager stopping the
// program) sends SIGTERM: the program runs the shut-down of a closed window
// (the backend client's work ends and its database closes) and ends with 0.
// A second signal during the shut-down does not cut it short.
TEST_F(BrannocOnX, ASigtermRunsTheShutDownAndEndsWithZero) {
  QProcess brannoc;
  startBrannoc(brannoc, environmentFor(display, home));
  ASSERT_TRUE(brannoc.waitForStarted(30000));
  QByteArray out;
  const auto programSaid = [&](const char* text) { return said(brannoc, out, text); };
  // Started, with its local database open (the backend client's start-up step).
  std::filesystem::path database;
  const auto databaseMade = [&] {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home.toStdString(), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().filename() == "app.db") database = it->path();
    }
    return !database.empty();
  };
  XClient x(display);
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(QTest::qWaitFor([&] { return x.findWindow("Quorvane").has_value() && databaseMade(); }, 60000))
      << (out + brannoc.readAll()).toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return programSaid("Action: "); }, 30000)) << out.toStdString();
  ASSERT_EQ(brannoc.state(), QProcess::Running) << out.toStdString();

  // A second signal right behind the first, as an impatient service
  // manager or a second Ctrl+C sends it.
  ASSERT_EQ(::kill(static_cast<pid_t>(brannoc.processId()), SIGTERM), 0);
  ASSERT_EQ(::kill(static_cast<pid_t>(brannoc.processId()), SIGINT), 0);
  ASSERT_TRUE(brannoc.waitForFinished(30000)) << out.toStdString();
  out += brannoc.readAll();
  const std::string said = out.toStdString();
  EXPECT_EQ(brannoc.exitStatus(), QProcess::NormalExit) << said;
  EXPECT_EQ(brannoc.exitCode(), 0) << said;
  // Both may be pending before the program runs again; the kernel then
  // hands over the lower-numbered one (SIGINT) first.
  EXPECT_TRUE((out.contains("shut-down: SIGTERM received") && out.contains("shut-down: SIGINT again")) ||
              (out.contains("shut-down: SIGINT received") && out.contains("shut-down: SIGTERM again")))
      << said;
  EXPECT_TRUE(out.contains("shut-down: backend client: done")) << said;
  EXPECT_TRUE(out.contains("shut-down: done")) << said;
  EXPECT_FALSE(out.contains("shut-down took too long")) << said;
  // Closed between transactions: no journal of an unfinished one is left.
  EXPECT_TRUE(std::filesystem::exists(database));
  EXPECT_FALSE(std::filesystem::exists(database.string() + "-journal")) << said;
}

TEST_F(BrannocOnX, GlobalHotKeysReachTheProgramWithoutFocus) {
  QProcess probe;
  probe.setProcessEnvironment(environmentFor(display, home));
  probe.start(QString::fromUtf8(build_paths::hotKeyProbe), {});
  ASSERT_TRUE(probe.waitForStarted(30000));
  QByteArray out;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        out += probe.readAllStandardOutput();
        return out.contains("ready") || out.contains("refused") || probe.state() != QProcess::Running;
      },
      30000));
  ASSERT_TRUE(out.contains("ready")) << out.toStdString() << probe.readAllStandardError().toStdString();

  auto press = [&](const char* keys) { return pressKeys(display, keys); };
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool on this machine";
  ASSERT_TRUE(press("ctrl+shift+Tab"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        out += probe.readAllStandardOutput();
        return out.contains("pressed ctrl+shift+tab");
      },
      30000))
      << out.toStdString();
  EXPECT_FALSE(out.contains("pressed ctrl+tab"));
  ASSERT_TRUE(press("ctrl+Tab"));
  ASSERT_TRUE(probe.waitForFinished(30000));
  out += probe.readAllStandardOutput();
  EXPECT_TRUE(out.contains("pressed ctrl+tab")) << out.toStdString();
  EXPECT_EQ(probe.exitCode(), 0);
}

// A second start on a machine whose printer was connected before: the program
// finds the module (here the simulated one as a USB serial port) on its saved
// port, connects without a touch, and Ctrl+Tab prints from any window.
TEST_F(BrannocOnX, ConnectsToTheSavedPortAndPrintsOnCtrlTab) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool on this machine";

  QProcess simulator;
  const QByteArray device = runner_tests::startModuleSimulator(simulator);
  ASSERT_FALSE(device.isEmpty()) << simulator.readAll().toStdString();
  QByteArray printed;

  // What the program saved when it was last connected on ttyUSB0.
  const auto initial = app_state::AppState::initial(shared_kernel::DateTime::nowLocal());
  const auto saved = initial->copyWith(
      {.persistenceState = initial->persistenceState->copyWith({.lastConnectedPort = std::string("ttyUSB0")})});
  {
    QSettings preferences(home + "/config/Brannoc/preferences.ini", QSettings::IniFormat);
    preferences.setValue(app_state::kSavedStateKey, QString::fromStdString(saved->toJson()));
    // A window the operator made smaller, so that the pointer can leave it.
    preferences.setValue(services::WindowBoundsPersistence::kNormalKey, "117.0,80.0,1045.0,640.0");
    preferences.sync();
    ASSERT_EQ(preferences.status(), QSettings::NoError);
  }

  QProcessEnvironment env = environmentFor(display, home);
  env.insert("LIBSERIALPORT_PATH", build_paths::fakeSerialport);
  env.insert("BRANNOC_FAKE_SERIAL_PORTS",
             "ttyUSB0|" + QString::fromLatin1(device) + "|USB Serial Port|FTDI|FT232R USB UART|SIM00001");
  QProcess brannoc;
  startBrannoc(brannoc, env);
  ASSERT_TRUE(brannoc.waitForStarted(30000));
  QByteArray out;
  const auto programSaid = [&](const char* text) { return said(brannoc, out, text); };

  // Connected, and the module's state read (what printing waits for).
  ASSERT_TRUE(QTest::qWaitFor([&] { return programSaid("Action: PrinterInitialStateAction"); }, 60000))
      << out.toStdString() << "\nsimulator: " << (printed + simulator.readAll()).toStdString();
  ASSERT_EQ(brannoc.state(), QProcess::Running) << out.toStdString();
  XClient x(display);
  ASSERT_TRUE(x.ok());
  std::optional<xcb_window_t> window;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (window = x.findWindow("Quorvane")).has_value(); }, 30000));

  // Without a window manager the keyboard follows the pointer: with the
  // pointer outside the window, the program does not have the keyboard and
  // the print key reaches it as a global hot key.
  ASSERT_FALSE(x.geometry(*window).contains(5, 5));
  ASSERT_TRUE(xdotool(display, {"mousemove", "5", "5"}));
  ASSERT_TRUE(pressKeys(display, "ctrl+Tab"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        printed += simulator.readAll();
        return printed.contains("print:");
      },
      30000))
      << out.toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return programSaid("Action: PersistenceIncreasePrintCountAction"); }, 30000))
      << out.toStdString();
  x.screenshot().save(runner_tests::screenshotPath("brannoc_xvfb_printed.png"));

  x.requestClose(*window);
  ASSERT_TRUE(brannoc.waitForFinished(30000));
  EXPECT_EQ(brannoc.exitCode(), 0) << brannoc.readAll().toStdString();
  simulator.terminate();
  ASSERT_TRUE(simulator.waitForFinished(30000));
  printed += simulator.readAll();
  // One press, one print.
  EXPECT_EQ(printed.count("print:"), 1) << printed.toStdString();
}

// Two copies of the program on one machine, both with the printer's port
// saved: the first holds the port, the second finds it busy (its connection
// page says so) and cannot have the print keys (its message bar says so);
// the module prints the first one's texts only.
TEST_F(BrannocOnX, ASecondCopyFindsThePortBusyAndTheFirstPrintsItsOwnTexts) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool on this machine";

  QProcess simulator;
  const QByteArray device = runner_tests::startModuleSimulator(simulator);
  ASSERT_FALSE(device.isEmpty()) << simulator.readAll().toStdString();
  QByteArray printed;

  testing_support::TempDir secondHome;
  const QString homes[] = {home, QString::fromStdString(secondHome.path().string())};
  const char* const contractors[] = {"FIRSTCOPY", "SECONDCOPY"};
  for (int i = 0; i < 2; ++i) {
    const auto initial = app_state::AppState::initial(shared_kernel::DateTime::nowLocal());
    const auto marking = initial->printer->marking->copyWith({.contractor = std::string(contractors[i])});
    const auto saved = initial->copyWith(
        {.printer = initial->printer->copyWith({.marking = marking}),
         .persistenceState = initial->persistenceState->copyWith({.lastConnectedPort = std::string("ttyUSB0")})});
    QSettings preferences(homes[i] + "/config/Brannoc/preferences.ini", QSettings::IniFormat);
    preferences.setValue(app_state::kSavedStateKey, QString::fromStdString(saved->toJson()));
    preferences.sync();
    ASSERT_EQ(preferences.status(), QSettings::NoError);
  }

  QProcess copies[2];
  QByteArray out[2];
  for (int i = 0; i < 2; ++i) {
    QProcessEnvironment env = environmentFor(display, homes[i]);
    env.insert("LIBSERIALPORT_PATH", build_paths::fakeSerialport);
    env.insert("BRANNOC_FAKE_SERIAL_PORTS",
               "ttyUSB0|" + QString::fromLatin1(device) + "|USB Serial Port|FTDI|FT232R USB UART|SIM00001");
    copies[i].setProcessEnvironment(env);
    copies[i].setWorkingDirectory(homes[i]);
    copies[i].setProcessChannelMode(QProcess::MergedChannels);
  }
  const auto said = [&](int i, const char* text) {
    out[i] += copies[i].readAll();
    return out[i].contains(text) || copies[i].state() != QProcess::Running;
  };

  copies[0].start(QString::fromUtf8(build_paths::brannocExecutable), {});
  ASSERT_TRUE(copies[0].waitForStarted(30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return said(0, "Action: PrinterInitialStateAction"); }, 60000))
      << out[0].toStdString();
  ASSERT_EQ(copies[0].state(), QProcess::Running) << out[0].toStdString();

  copies[1].start(QString::fromUtf8(build_paths::brannocExecutable), {});
  ASSERT_TRUE(copies[1].waitForStarted(30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return said(1, "port busy, held by another program"); }, 60000))
      << out[1].toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return said(1, "notice: notice.printKeysTaken"); }, 30000))
      << out[1].toStdString();
  ASSERT_EQ(copies[1].state(), QProcess::Running) << out[1].toStdString();
  EXPECT_FALSE(out[1].contains("PrinterInitialStateAction")) << out[1].toStdString();
  // The second window, on top, shows "port busy" and the notice.
  QTest::qWait(500);  // let the page paint before the picture is taken
  XClient x(display);
  ASSERT_TRUE(x.ok());
  x.screenshot().save(runner_tests::screenshotPath("brannoc_xvfb_port_busy.png"));

  // The print key, pressed outside both windows, reaches the first copy.
  ASSERT_TRUE(xdotool(display, {"mousemove", "5", "5"}));
  ASSERT_TRUE(pressKeys(display, "ctrl+Tab"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        printed += simulator.readAll();
        return printed.contains("print:");
      },
      30000))
      << out[0].toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return said(0, "Action: PersistenceIncreasePrintCountAction"); }, 30000));

  for (auto& copy : copies) {
    copy.terminate();
    ASSERT_TRUE(copy.waitForFinished(30000));
  }
  out[1] += copies[1].readAll();
  EXPECT_FALSE(out[1].contains("PrinterPrintAction")) << out[1].toStdString();
  simulator.terminate();
  ASSERT_TRUE(simulator.waitForFinished(30000));
  printed += simulator.readAll();
  EXPECT_EQ(printed.count("print:"), 1) << printed.toStdString();
  EXPECT_TRUE(printed.contains("FIRSTCOPY")) << printed.toStdString();
  EXPECT_FALSE(printed.contains("SECONDCOPY")) << printed.toStdString();
}

}  // namespace
