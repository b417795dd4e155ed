// Fixes read from NMEA bytes on a pseudo-terminal by the GPS component
// become the followed load's track, as start-up wires them.
#include <gtest/gtest.h>

#include "../../../../packages/gps/tests/gps_test_support.h"
#include "gps/gps.h"
#include "service_fixture.h"
#include "testing/fake_serial_ports.h"

using namespace std::chrono_literals;
using forwarding_test::kTimmer;
using forwarding_test::ServiceTest;
using testing_support::SimulatedGpsReceiver;

TEST_F(ServiceTest, FixesFromTheReceiverExtendTheTrack) {
  testing_support::FakeSerialPorts::use().reset();
  startService();
  const auto load = startLoad({kTimmer});
  ASSERT_TRUE(followed(load.id));

  SimulatedGpsReceiver rx("ttyUSB1", 9600);
  gps_testing::MemoryPreferences preferences;
  preferences.strings["portName"] = "ttyUSB1";
  preferences.ints["baudRate"] = 9600;
  gps_testing::Console console;
  auto gps = std::make_unique<gps::Gps>(
      gps::Gps::PortsInUse{},
      gps::Gps::Collaborators{.preferences = preferences, .clock = clock, .timers = clock, .console = console.writer()});
  QObject::connect(&gps->currentPositionCubit(), &gps::CurrentPositionCubit::changed, &position,
                   [this](const gps::CurrentPositionState& state) { position.set(state.position); });
  // A second at a time until the port is listed and the greeting's fix is in.
  gps_testing::Driver drive(clock, {&rx});
  for (int i = 0; i < 10 && service->trackPoints().empty(); ++i) {
    clock.advance(1s);
    drive.until([&] { return !service->trackPoints().empty(); }, 2s);
  }
  ASSERT_EQ(service->trackPoints().size(), 1u) << console.dump();
  EXPECT_DOUBLE_EQ(service->trackPoints()[0].latitude, 59.5);

  rx.sendLines({SimulatedGpsReceiver::sentence("GPRMC,123457.5,A,6000.0000,N,01745.0000,E,0.5,54.7,010524,,,A")});
  ASSERT_TRUE(gps_testing::waitUntil([&] { return service->trackPoints().size() == 2; })) << console.dump();
  EXPECT_DOUBLE_EQ(service->trackPoints()[1].latitude, 60.0);
  gps.reset();
  gps_testing::drainCloses();
}
