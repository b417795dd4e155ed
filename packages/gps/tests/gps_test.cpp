#include <gtest/gtest.h>

#include <cmath>

#include "gps/gps.h"
#include "gps_test_support.h"
#include "serialport/usb_serial_data_provider.h"
#include "testing/fake_serial_ports.h"
#include "testing/log_capture.h"
#include "testing/module_link.h"
#include "testing/module_simulator.h"
#include "testing/pty_pair.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using gps::Gps;
using Kind = gps::SerialPortConnectionState::Kind;
using gps_testing::Driver;
using gps_testing::waitUntil;
using testing_support::SimulatedGpsReceiver;

namespace {

class GpsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::FakeSerialPorts::use().reset(); }
  void TearDown() override {
    gps.reset();
    gps_testing::drainCloses();
  }

  void start(Gps::PortsInUse portsInUse = {}) {
    gps = std::make_unique<Gps>(std::move(portsInUse),
                                Gps::Collaborators{.preferences = preferences,
                                                   .mirrorPorts = [this] { return mirror; },
                                                   .clock = clock,
                                                   .timers = clock,
                                                   .console = console.writer()});
    QObject::connect(&gps->serialPortConnectionCubit(), &gps::SerialPortConnectionCubit::changed,
                     [this](const gps::SerialPortConnectionState& s) { states.push_back(s.kind); });
  }
  // Moves the clock a second at a time until a listing shows `port` (or,
  // with `present` false, no longer shows it). A listing started before a
  // port came or went may still arrive first.
  void listed(const std::string& port, bool present = true) {
    auto shows = [&] {
      const auto& ports = gps->portEnumeratorRepository().ports();
      return ports && present == std::any_of(ports->begin(), ports->end(),
                                             [&](const gps::PortInfo& p) { return p.name == port; });
    };
    for (int i = 0; i < 10 && !shows(); ++i) {
      bool done = false;
      auto c = QObject::connect(&gps->portEnumeratorRepository(), &gps::PortEnumeratorRepository::portsChanged,
                                [&] { done = true; });
      clock.advance(1s);
      waitUntil([&] { return done; });
      QObject::disconnect(c);
    }
    ASSERT_TRUE(shows()) << port << (present ? " never listed" : " still listed");
  }
  Kind state() const { return gps->serialPortConnectionCubit().current().kind; }

  testing_support::ManualClock clock;
  gps_testing::Console console;
  gps_testing::MemoryPreferences preferences;
  std::optional<gps::GpsMirrorPorts> mirror;
  std::vector<Kind> states;
  std::unique_ptr<Gps> gps;
};

}  // namespace

TEST_F(GpsTest, ConnectsToTheSavedPortAndFollowsTheReceiver) {
  SimulatedGpsReceiver other("ttyUSB0", 4800);
  SimulatedGpsReceiver rx("ttyUSB1", 9600);
  preferences.strings["portName"] = "ttyUSB1";
  preferences.ints["baudRate"] = 9600;
  Driver drive(clock, {&other, &rx});
  start();
  ASSERT_EQ(console.lines.front(), "gps init");
  listed("ttyUSB1");
  ASSERT_TRUE(drive.until([&] { return state() == Kind::connected; })) << console.dump();
  EXPECT_TRUE(other.openings().empty());  // no other port probed
  EXPECT_TRUE(console.has("Gps: connect to port: ttyUSB1"));
  EXPECT_TRUE(console.has("state: SerialPortConnected"));
  EXPECT_TRUE(console.has("stopEnumeration"));
  EXPECT_FALSE(gps->portEnumeratorRepository().isEnumerating());

  // The greeting's fix becomes the current position and the track's first point.
  ASSERT_TRUE(waitUntil([&] { return gps->currentPositionCubit().current().position.has_value(); }));
  EXPECT_DOUBLE_EQ(gps->currentPositionCubit().current().position->latitude, 59.5);
  EXPECT_EQ(gps->trackLogCubit().size(), 1u);
  EXPECT_TRUE(console.has("Gps: position fixed"));

  // Pausing keeps the position and stops updates; pause and resume each add it once more.
  gps->currentPositionCubit().pause();
  rx.sendLines({SimulatedGpsReceiver::sentence("GPRMC,123457.5,A,6000.0000,N,01745.0000,E,0.5,54.7,010524,,,A")});
  ASSERT_TRUE(waitUntil([&] { return gps->nmeaParserCubit().current().position.latitude == 60.0; }));
  EXPECT_DOUBLE_EQ(gps->currentPositionCubit().current().position->latitude, 59.5);
  gps->currentPositionCubit().resume();
  const auto track = gps->trackLogCubit().view();
  ASSERT_EQ(track.size(), 3u);
  EXPECT_EQ(track[1], track[0]);
  EXPECT_EQ(track[2], track[0]);

  // Unplugged: no position, retries on the schedule; plugged back in: the
  // new port restarts the schedule and the retry connects at the saved rate.
  rx.unplug();
  ASSERT_TRUE(waitUntil([&] { return state() == Kind::disconnected; }));
  EXPECT_FALSE(gps->currentPositionCubit().current().position);
  EXPECT_TRUE(console.has("Gps: asking ttyUSB1 again in 15 s"));
  listed("ttyUSB1", false);
  rx.replug();
  listed("ttyUSB1");
  EXPECT_EQ(console.count("Gps: asking ttyUSB1 again in 15 s"), 2);
  const auto openingsBefore = rx.openings().size();
  clock.advance(15s);
  ASSERT_TRUE(drive.until([&] { return state() == Kind::connected; })) << console.dump();
  EXPECT_EQ(rx.openings().size(), openingsBefore + 2);  // probe and connection, at 9600 only
  EXPECT_EQ(rx.openings().back().baud, 9600);
}

TEST_F(GpsTest, SilentReceiverIsAskedOnTheScheduleAndPortsInUseAreNeverProbed) {
  SimulatedGpsReceiver rx("ttyUSB0", 0);  // says nothing at any rate
  SimulatedGpsReceiver printerSaved("ttyS0", 4800);
  SimulatedGpsReceiver printerOpening("ttyS1", 4800);
  SimulatedGpsReceiver mirrorSource("ttyS2", 4800);
  SimulatedGpsReceiver hub1("ttyS3", 4800);
  SimulatedGpsReceiver hub2("ttyS4", 4800);
  mirror = gps::GpsMirrorPorts{"ttyS2", {"ttyS3", "ttyS4"}};
  preferences.strings["portName"] = "ttyUSB0";
  preferences.ints["baudRate"] = 4800;
  Driver drive(clock, {&rx, &printerSaved, &printerOpening, &mirrorSource, &hub1, &hub2});
  start([] { return std::set<std::string>{"ttyS0"}; });
  gps->setPrinterPort("ttyS1");
  listed("ttyUSB0");

  // All six rates at the saved port, then (first error) a detection that
  // skips the ports in use, then the schedule.
  ASSERT_TRUE(drive.until([&] { return console.count("Gps: asking ttyUSB0 again in") == 1; })) << console.dump();
  EXPECT_TRUE(console.has("Gps: Failed to receive data from port ttyUSB0 with baud rate 4800 - looking for another port"));
  for (const auto* port : {"ttyS0", "ttyS1", "ttyS2", "ttyS3", "ttyS4"}) {
    EXPECT_TRUE(console.has(std::string("gps detect: skipping ") + port + ", it is in use")) << port;
  }
  EXPECT_TRUE(console.has("Gps: no port answered with NMEA"));
  EXPECT_EQ(rx.openings().size(), 6u + 4u);

  for (int delay : {15, 30, 60, 120, 240}) {
    const std::string asking = "Gps: asking ttyUSB0 again in " + std::to_string(delay) + " s";
    ASSERT_TRUE(console.has(asking)) << console.dump();
    const auto openings = rx.openings().size();
    clock.advance(std::chrono::seconds(delay));
    // A later error only schedules the next retry, at the saved rate only.
    ASSERT_TRUE(drive.until([&] { return rx.openings().size() == openings + 1 && state() == Kind::error; }))
        << console.dump();
    EXPECT_EQ(rx.openings().back().baud, 4800);
  }
  EXPECT_TRUE(console.has(
      "Gps: ttyUSB0 is still silent - not asking again until a port appears or the app is restarted"));
  const auto openings = rx.openings().size();
  clock.advance(1000s);
  QCoreApplication::processEvents();
  EXPECT_EQ(rx.openings().size(), openings);  // no sixth retry
  EXPECT_EQ(console.count("Gps: no port answered with NMEA"), 1);
  for (const auto* r : {&printerSaved, &printerOpening, &mirrorSource, &hub1, &hub2}) {
    EXPECT_TRUE(r->openings().empty()) << r->portName();
  }
}

TEST_F(GpsTest, AfterDisconnectAReplugDoesNotReconnect) {
  SimulatedGpsReceiver rx("ttyUSB0", 4800);
  Driver drive(clock, {&rx});
  start();
  listed("ttyUSB0");
  // No saved port: a detection finds the receiver and saves it.
  ASSERT_TRUE(drive.until([&] { return state() == Kind::connected; }, gps::GpsPortDetector::kListenTime))
      << console.dump();
  EXPECT_EQ(preferences.strings["portName"], "ttyUSB0");
  EXPECT_EQ(preferences.ints["baudRate"], 4800);

  gps->serialPortConnectionCubit().disconnect();
  EXPECT_EQ(state(), Kind::closed);
  rx.unplug();
  listed("ttyUSB0", false);
  rx.replug();
  listed("ttyUSB0");
  const auto openings = rx.openings().size();
  clock.advance(600s);
  QCoreApplication::processEvents();
  EXPECT_EQ(rx.openings().size(), openings);
  EXPECT_EQ(state(), Kind::closed);
  EXPECT_EQ(console.count("Gps: asking"), 0);
}

TEST_F(GpsTest, WritesTheParserStatesAndRetriesAfterADetectionStart) {
  SimulatedGpsReceiver rx("ttyUSB0", 4800);
  Driver drive(clock, {&rx});
  start();
  listed("ttyUSB0");
  ASSERT_TRUE(drive.until([&] { return state() == Kind::connected; }, gps::GpsPortDetector::kListenTime));
  ASSERT_TRUE(waitUntil([&] { return console.has("Gps: position fixed"); }));

  rx.sendLines({SimulatedGpsReceiver::sentence("GPRMC,123457.5,V,,,,,,,010524,,,N"),
                std::string(gps::LineSplitter::kMaxLineLength + 10, '$')});
  ASSERT_TRUE(waitUntil([&] { return console.count("Gps: ignoring bad data from the port: ") == 1; }));
  EXPECT_TRUE(console.has("Gps: waiting for a fix - 2024-05-01 12:34:57.500Z  Sattelites 8"));
  clock.advance(6s);
  EXPECT_TRUE(console.has("Gps: no data from the receiver"));

  // Gone from the machine: the retry finds it absent and waits for the next delay.
  rx.unplug();
  ASSERT_TRUE(waitUntil([&] { return state() == Kind::disconnected; }));
  listed("ttyUSB0", false);
  clock.advance(15s);
  EXPECT_TRUE(console.has("Gps: ttyUSB0 is not on the machine right now"));
  EXPECT_TRUE(console.has("Gps: asking ttyUSB0 again in 30 s"));

  // Back but silent: the start ran a detection, so an error only schedules.
  rx.silent = true;
  rx.replug();
  listed("ttyUSB0");
  EXPECT_EQ(console.count("Gps: asking ttyUSB0 again in 15 s"), 2);
  clock.advance(15s);
  ASSERT_TRUE(drive.until([&] { return state() == Kind::error; }));
  EXPECT_EQ(console.count("looking for another port"), 0);
  EXPECT_EQ(console.count("Gps: asking ttyUSB0 again in 30 s"), 2);
}

namespace {

// The simulated printer module on a pseudo-terminal listed as `port`, and
// the printer link's side of it, opened the way the connection chain opens
// it: the GPS is told the port first, then the port is opened at once.
class ModuleOnPort {
 public:
  explicit ModuleOnPort(const std::string& port) : _port(port), _farEnd(_pty.masterFd()), _module(_farEnd) {
    testing_support::FakeSerialPorts::use().declare(port, _pty.devicePath(),
                                                    {"USB Serial Port", "FTDI", "FT232R USB UART", "SIM00001"});
  }
  ~ModuleOnPort() {
    if (_printer) testing_support::runTask(_printer->close());
    testing_support::FakeSerialPorts::use().remove(_port);
  }

  // True when the printer link opened the port; a port held by someone
  // else fails with the provider's "port busy".
  bool connectPrinter(Gps& gps) {
    gps.setPrinterPort(_port);
    _printer = std::make_unique<serialport::UsbSerialDataProvider>(log.logger());
    try {
      return testing_support::runTask(_printer->open(_port));
    } catch (const std::exception& e) {
      failure = e.what();
      return false;
    }
  }

  testing_support::LogCapture log;
  std::string failure;

 private:
  std::string _port;
  testing_support::PtyPair _pty;
  testing_support::PtyEndpoint _farEnd;
  testing_support::SimulatedModule _module;
  std::unique_ptr<serialport::UsbSerialDataProvider> _printer;
};

}  // namespace

// The first start: nothing saved, the detection runs over every port while
// the operator connects the printer module.
TEST_F(GpsTest, WritesAChangeOfTheFixStateNotEveryFix) {
  SimulatedGpsReceiver rx("ttyUSB0", 4800);
  preferences.strings["portName"] = "ttyUSB0";
  preferences.ints["baudRate"] = 4800;
  Driver drive(clock, {&rx});
  start();
  listed("ttyUSB0");
  ASSERT_TRUE(drive.until([&] { return state() == Kind::connected; })) << console.dump();
  ASSERT_TRUE(waitUntil([&] { return console.has("Gps: position fixed"); }));
  auto fixAt = [](int second, const std::string& latitude) {
    return SimulatedGpsReceiver::sentence("GPRMC,12350" + std::to_string(second) + ".5,A," + latitude +
                                          ",N,01745.0000,E,0.5,54.7,010524,,,A");
  };
  auto noFixAt = [](int second) {
    return SimulatedGpsReceiver::sentence("GPRMC,12350" + std::to_string(second) + ".5,V,,,,,,,010524,,,N");
  };
  auto parsedUntil = [&](double latitude) {
    return waitUntil([&] {
      const auto& parsed = gps->nmeaParserCubit().current();
      return parsed.kind == gps::NmeaParserState::Kind::validPosition &&
             std::abs(parsed.position.latitude - latitude) < 1e-9;
    });
  };
  const int fixedBefore = console.count("Gps: position fixed");
  const int waitingBefore = console.count("Gps: waiting for a fix");
  // A fix a second, each at another place: no line more.
  rx.sendLines({fixAt(1, "6000.0000"), fixAt(2, "6000.6000"), fixAt(3, "6001.2000")});
  ASSERT_TRUE(parsedUntil(60.0 + 1.2 / 60));
  // The fix lost for a few sentences, then back.
  rx.sendLines({noFixAt(4), noFixAt(5), noFixAt(6)});
  ASSERT_TRUE(waitUntil([&] { return console.count("Gps: waiting for a fix") > waitingBefore; }));
  rx.sendLines({fixAt(7, "6001.8000"), fixAt(8, "6002.4000")});
  ASSERT_TRUE(parsedUntil(60.0 + 2.4 / 60));
  // One line for the fix lost, one for the fix back.
  EXPECT_EQ(console.count("Gps: position fixed"), fixedBefore + 1) << console.dump();
  EXPECT_EQ(console.count("Gps: waiting for a fix"), waitingBefore + 1) << console.dump();
}

TEST_F(GpsTest, APrinterPortChosenDuringTheDetectionIsNeverProbedAfterwards) {
  SimulatedGpsReceiver rx("ttyUSB0", 9600);
  ModuleOnPort module("ttyUSB1");
  Driver drive(clock, {&rx});
  start();
  listed("ttyUSB1");
  ASSERT_TRUE(waitUntil([&] { return console.has("gps detect: trying ttyUSB0 at 4800"); })) << console.dump();
  ASSERT_TRUE(module.connectPrinter(*gps)) << module.failure << "\n" << module.log.dump();
  ASSERT_TRUE(drive.until([&] { return state() == Kind::connected; })) << console.dump();

  EXPECT_EQ(gps->serialPortConnectionCubit().current().portName, "ttyUSB0");
  EXPECT_EQ(console.count("gps detect: trying ttyUSB1"), 0) << console.dump();
  EXPECT_TRUE(console.has("gps detect: skipping ttyUSB1, it is in use")) << console.dump();
  EXPECT_EQ(console.count("busy"), 0) << console.dump();
  EXPECT_EQ(module.log.count("Port busy"), 0) << module.log.dump();
}

TEST_F(GpsTest, AProbeHoldingThePortThePrinterTakesLetsItGoAtOnce) {
  ModuleOnPort module("ttyUSB0");
  SimulatedGpsReceiver rx("ttyUSB1", 9600);
  Driver drive(clock, {&rx});
  start();
  listed("ttyUSB1");
  // The detection listens on the module's port when the operator chooses it.
  ASSERT_TRUE(waitUntil([&] { return console.has("gps detect: trying ttyUSB0 at 4800"); })) << console.dump();
  ASSERT_TRUE(module.connectPrinter(*gps)) << module.failure << "\n" << module.log.dump();
  EXPECT_TRUE(console.has("gps detect: leaving ttyUSB0, it is in use now")) << console.dump();
  ASSERT_TRUE(drive.until([&] { return state() == Kind::connected; })) << console.dump();

  EXPECT_EQ(gps->serialPortConnectionCubit().current().portName, "ttyUSB1");
  EXPECT_EQ(console.count("gps detect: trying ttyUSB0"), 1) << "the module's port was probed again\n"
                                                            << console.dump();
  EXPECT_EQ(console.count("busy"), 0) << console.dump();
  EXPECT_EQ(module.log.count("Port busy"), 0) << module.log.dump();
}
