/*
 * Drives a serial connection against simulated receivers: the order in which baud rates are tried,
 * the states told on the way, the joining of bytes into lines, and the ways a connection ends. The
 * fixture records the states the cubit emits, and the tests wait on that record. connect returns a
 * task that stays under way until the connection or the search is over, so the tests bring about
 * the end first and then run the task out.
 */
#include <gtest/gtest.h>

#include "gps/serial_port_connection_cubit.h"
#include "gps_test_support.h"
#include "testing/fake_serial_ports.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using gps::SerialPortConnectionCubit;
using gps::SerialPortConnectionState;
using Kind = gps::SerialPortConnectionState::Kind;
using gps_testing::Driver;
using gps_testing::waitUntil;
using testing_support::SimulatedGpsReceiver;

namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::FakeSerialPorts::use().reset(); }
  // The cubit goes while the clock, the console and the states are still there; left to member
  // destruction, states would go before it, and a late signal would write into a dead vector.
  void TearDown() override {
    cubit.reset();
    gps_testing::drainCloses();
  }

  std::vector<std::string> stateTexts() const {
    std::vector<std::string> texts;
    for (const auto& s : states) texts.push_back(s.toString());
    return texts;
  }
  bool reached(Kind kind) const {
    return std::any_of(states.begin(), states.end(), [&](const auto& s) { return s.kind == kind; });
  }

  testing_support::ManualClock clock;
  gps_testing::Console console;
  std::unique_ptr<SerialPortConnectionCubit> cubit = std::make_unique<SerialPortConnectionCubit>(clock, console.writer());
  std::vector<SerialPortConnectionState> states;
  QMetaObject::Connection watch = QObject::connect(cubit.get(), &SerialPortConnectionCubit::changed,
                                                   [this](const SerialPortConnectionState& s) { states.push_back(s); });
};

}  // namespace

TEST(ConnectionRates, GivenRateFirstThenTheOthers) {
  using V = std::vector<int>;
  // The given rate moves to the front and is not tried twice: 38400 leads and the other five
  // follow in ascending order.
  EXPECT_EQ(SerialPortConnectionCubit::rateOrder(38400, true), (V{38400, 4800, 9600, 19200, 57600, 115200}));
  EXPECT_EQ(SerialPortConnectionCubit::rateOrder(38400, false), (V{38400}));
  EXPECT_EQ(SerialPortConnectionCubit::rateOrder(std::nullopt, false), (V{4800, 9600, 19200, 38400, 57600, 115200}));
  // 2400 is not among the six usual rates, so it comes in addition and makes seven.
  EXPECT_EQ(SerialPortConnectionCubit::rateOrder(2400, true), (V{2400, 4800, 9600, 19200, 38400, 57600, 115200}));
}

TEST_F(ConnectionTest, FindsTheRateThenDeliversLinesUntilUnplugged) {
  SimulatedGpsReceiver rx("ttyGPS0", 9600);
  Driver drive(clock, {&rx});
  auto running = cubit->connect(std::nullopt, "ttyGPS0");
  ASSERT_TRUE(drive.until([&] { return reached(Kind::connected); })) << console.dump();
  EXPECT_EQ(stateTexts(), (std::vector<std::string>{"SerialPortConnecting(baudRate: 4800, portName: ttyGPS0)",
                                                     "SerialPortConnecting(baudRate: 9600, portName: ttyGPS0)",
                                                     "SerialPortConnected(baudRate: 9600, portName: ttyGPS0)"}));
  EXPECT_TRUE(console.has("Gps: ttyGPS0 at 4800 said nothing that parsed"));
  EXPECT_TRUE(console.has("Gps: ttyGPS0 answered at 9600: " + SimulatedGpsReceiver::fixRmc()));
  EXPECT_EQ(testing_support::FakeSerialPorts::use().config("ttyGPS0").baud, 9600);

  std::vector<std::string> lines;
  QObject::connect(states.back().lines.get(), &gps::LineStream::line,
                   [&](std::string_view line) { lines.emplace_back(line); });
  rx.send("$GPGSA,A,3*00\r");
  rx.send("\n$GPGS");
  rx.send("V,1*00\n");
  // The GSV sentence arrives in two pieces, "$GPGS" and "V,1*00", and counts only when joined;
  // being sent last, it also shows that the GSA line before it is in.
  ASSERT_TRUE(waitUntil([&] { return std::count(lines.begin(), lines.end(), "$GPGSV,1*00") == 1; }));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "$GPGSA,A,3*00"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 0);  // CR LF split across chunks is one line end

  rx.unplug();
  testing_support::runTask(std::move(running));
  EXPECT_EQ(states.back().kind, Kind::disconnected);
}

TEST_F(ConnectionTest, NoAnswerGivesTheErrorTexts) {
  SimulatedGpsReceiver rx("COM5", 4800);
  rx.silent = true;
  Driver drive(clock, {&rx});
  auto given = cubit->connect(4800, "COM5", false);
  ASSERT_TRUE(drive.until([&] { return reached(Kind::error); }));
  testing_support::runTask(std::move(given));
  EXPECT_EQ(states.back().toString(),
            "SerialPortConnectionError(error: Failed to receive data from port COM5 with baud rate 4800)");
  EXPECT_EQ(rx.openings().size(), 1u);

  // reached() searches the whole history, so the first attempt's error would end the next wait at
  // once.
  states.clear();
  auto automatic = cubit->connect(std::nullopt, "COM5");
  ASSERT_TRUE(drive.until([&] { return reached(Kind::error); }));
  testing_support::runTask(std::move(automatic));
  EXPECT_EQ(states.back().error, "Failed to auto-detect baud rate for COM5");
  // One opening from the given rate and six from the automatic search.
  EXPECT_EQ(rx.openings().size(), 7u);
}

TEST_F(ConnectionTest, DisconnectDuringTheRateSearchEndsIt) {
  SimulatedGpsReceiver rx("ttyGPS0", 9600);
  auto running = cubit->connect(std::nullopt, "ttyGPS0");
  // No Driver moves the clock here, so the search stays at its first rate until disconnect.
  ASSERT_EQ(rx.openings().size(), 1u);  // listening at 4800
  cubit->disconnect();
  EXPECT_EQ(states.back().kind, Kind::closed);
  testing_support::runTask(std::move(running));
  // The search has ended: no later rate is opened, nothing connects.
  clock.advance(60s);
  QCoreApplication::processEvents();
  EXPECT_EQ(rx.openings().size(), 1u);
  EXPECT_FALSE(reached(Kind::connected));
  EXPECT_EQ(states.back().kind, Kind::closed);
}

TEST_F(ConnectionTest, DisconnectWhileConnectedGivesClosed) {
  SimulatedGpsReceiver rx("ttyGPS0", 4800);
  cubit->disconnect();
  EXPECT_TRUE(states.empty());  // nothing was ever attempted
  auto running = cubit->connect(4800, "ttyGPS0");
  ASSERT_TRUE(waitUntil([&] { return reached(Kind::connected); }));
  cubit->disconnect();
  testing_support::runTask(std::move(running));
  EXPECT_EQ(states.back().kind, Kind::closed);
  // closed answers a disconnect that was asked for; disconnected is left to a port that went away,
  // as in the unplug test.
  EXPECT_FALSE(reached(Kind::disconnected));
}
