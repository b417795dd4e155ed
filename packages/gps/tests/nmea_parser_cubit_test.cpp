#include <gtest/gtest.h>

#include "gps/nmea_parser_cubit.h"
#include "testing/gps_receiver_simulator.h"
#include "testing/manual_clock.h"

using namespace std::chrono_literals;
using gps::NmeaParserCubit;
using gps::NmeaParserState;
using Kind = gps::NmeaParserState::Kind;
using testing_support::SimulatedGpsReceiver;

namespace {

class ParserCubitTest : public ::testing::Test {
 protected:
  testing_support::ManualClock clock;
  NmeaParserCubit cubit{clock, clock};
  std::vector<NmeaParserState> states;
  QMetaObject::Connection c = QObject::connect(&cubit, &NmeaParserCubit::changed,
                                               [this](const NmeaParserState& s) { states.push_back(s); });
};

const std::string kVoidRmc = SimulatedGpsReceiver::sentence("GPRMC,123456.5,V,,,,,,,010524,,,N");

}  // namespace

TEST_F(ParserCubitTest, WaitsForBothKindsThenPublishesTheFix) {
  cubit.parseNmeaData(SimulatedGpsReceiver::fixRmc());
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], NmeaParserState::waitingForFix("Invalid NMEA data"));
  cubit.parseNmeaData(SimulatedGpsReceiver::fixGga());
  ASSERT_EQ(states.size(), 2u);
  ASSERT_EQ(states[1].kind, Kind::validPosition);
  const auto& p = states[1].position;
  EXPECT_DOUBLE_EQ(p.latitude, 59.5);
  EXPECT_DOUBLE_EQ(p.longitude, 17.75);
  EXPECT_DOUBLE_EQ(p.altitude, 31.5);
  EXPECT_DOUBLE_EQ(p.speed, 0.5);
  EXPECT_DOUBLE_EQ(p.course, 54.7);
  EXPECT_DOUBLE_EQ(p.hdop, 0.9);
  EXPECT_EQ(p.timeStampInUtc, shared_kernel::DateTime::utc(2024, 5, 1, 12, 34, 56, 500));
  // The same fix again is no news.
  cubit.parseNmeaData(SimulatedGpsReceiver::fixRmc());
  EXPECT_EQ(states.size(), 2u);
  // A status "V" gives the time and the satellites of the stored GGA.
  cubit.parseNmeaData(kVoidRmc);
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[2], NmeaParserState::waitingForFix("2024-05-01 12:34:56.500Z\n Sattelites 8"));
}

TEST_F(ParserCubitTest, TwentyFailedLinesInARowGiveTheError) {
  cubit.parseNmeaData(SimulatedGpsReceiver::fixRmc());
  cubit.parseNmeaData(SimulatedGpsReceiver::fixGga());
  const auto fix = cubit.current();
  for (int i = 0; i < 19; ++i) cubit.parseNmeaData("garbage");
  EXPECT_EQ(cubit.current(), fix);
  cubit.parseNmeaData("garbage 20");
  EXPECT_EQ(cubit.current(), NmeaParserState::error("Error parsing NMEA data: ParseError(sentence: garbage 20)"));
  cubit.parseNmeaData("garbage 21");
  EXPECT_EQ(cubit.current().message, "Error parsing NMEA data: ParseError(sentence: garbage 21)");
  // One good line resets the count: 19 more failures change nothing.
  cubit.parseNmeaData(SimulatedGpsReceiver::fixRmc());
  EXPECT_EQ(cubit.current(), fix);
  for (int i = 0; i < 19; ++i) cubit.parseNmeaData("garbage");
  EXPECT_EQ(cubit.current(), fix);
  // After the error, a good line of another kind (the records as they
  // were) brings the fix back.
  cubit.parseNmeaData("garbage 20");
  ASSERT_EQ(cubit.current().kind, Kind::error);
  cubit.parseNmeaData(SimulatedGpsReceiver::sentence("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.8,0.9,1.5"));
  EXPECT_EQ(cubit.current(), fix);
}

TEST_F(ParserCubitTest, SilenceGivesTheInitialStateAndForgetsTheOldFix) {
  clock.advance(6s);
  ASSERT_EQ(states.size(), 1u);  // the first publish goes out although it is the current state
  EXPECT_EQ(states[0].kind, Kind::initial);

  cubit.parseNmeaData(SimulatedGpsReceiver::fixRmc());
  cubit.parseNmeaData(SimulatedGpsReceiver::fixGga());
  ASSERT_EQ(cubit.current().kind, Kind::validPosition);
  clock.advance(5s);
  EXPECT_EQ(cubit.current().kind, Kind::validPosition);
  clock.advance(1s);
  EXPECT_EQ(cubit.current().kind, Kind::initial);  // within 5 to 6 s of the last line

  // Back from silence: one sentence of any kind does not republish the old fix.
  cubit.parseNmeaData(SimulatedGpsReceiver::fixRmc());
  EXPECT_EQ(cubit.current(), NmeaParserState::waitingForFix("Invalid NMEA data"));
  cubit.resetRecords();
  cubit.parseNmeaData(SimulatedGpsReceiver::fixGga());
  EXPECT_EQ(cubit.current(), NmeaParserState::waitingForFix("Invalid NMEA data"));
}
