/*
 * Checks the two GPS indicators against the state they show: one follows a device position, the
 * other an NMEA parser. The first test runs a whole GPS component on a simulated receiver, clicks
 * the indicator to pause and resume, and compares position, track, tone and redraw count around
 * each click. The second feeds lines straight to a parser and compares tone, tool tip, accessible
 * name and redraw count after each step. Its steps share one parser and one widget, so each builds
 * on the state the step before left behind.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "foundation/async.h"
#include "gps/nmea_parser_cubit.h"
#include "gps_page_test_support.h"
#include "i18n/locale_settings.h"
#include "services/gps/device_position.h"
#include "ui/shell/widgets/gps_indicators.h"

namespace {

using namespace std::chrono_literals;
using gps_page_tests::GpsRig;
using gps_page_tests::waitUntil;
using testing_support::SimulatedGpsReceiver;
using ui::shell::GpsIndicatorTone;
using Tone = GpsIndicatorTone;

// A fix `minutes` minutes of arc north of the receiver's usual one.
std::vector<std::string> otherFix(int minutes = 1) {
  // NMEA writes latitude as degrees and minutes run together, so minutes = 1 gives "5931.0000",
  // which is 59 degrees 31 minutes. Values up to 29 stay within the sixty minutes of a degree.
  const std::string lat = std::to_string(5930 + minutes) + ".0000";
  return {SimulatedGpsReceiver::sentence("GPRMC,123500.0,A," + lat + ",N,01745.0000,E,0.5,54.7,010524,,,A"),
          SimulatedGpsReceiver::sentence("GPGGA,123500.0," + lat + ",N,01745.0000,E,1,08,0.9,31.5,M,22.1,M,,")};
}

TEST(GpsFixIndicator, PressingFreezesThePositionAndTheTrackUntilPressedAgain) {
  GpsRig rig;
  SimulatedGpsReceiver rx("ttyUSB1", 4800);
  // A port named as in use is not probed by the component itself, so the connect call below is
  // what opens it.
  rig.inUse = {"ttyUSB1"};
  rig.start();
  rig.listed();
  auto& position = rig.gps->currentPositionCubit();
  auto& track = rig.gps->trackLogCubit();
  // The indicator follows the device position, fed as start-up feeds it.
  services::DevicePosition device;
  services::followReceiver(position, device);
  ui::shell::GpsFixIndicator indicator(device);
  EXPECT_EQ(indicator.tone(), Tone::red) << "no position";

  foundation::startDetached(rig.gps->serialPortConnectionCubit().connect(4800, "ttyUSB1", false), "test connect");
  ASSERT_TRUE(rig.until([&] { return rig.state() == gps::SerialPortConnectionState::Kind::connected; }, {&rx}))
      << ::testing::PrintToString(rig.console);
  // Being connected does not yet mean that a fix has been parsed, so the position is awaited
  // separately.
  ASSERT_TRUE(waitUntil([&] { return position.current().position.has_value(); }));
  EXPECT_EQ(indicator.tone(), Tone::green);
  // The baseline for the counts below: the pause adds one redraw, the resume a second, and the
  // fixes that arrive in between or afterwards add none.
  const int redraws = indicator.redraws();

  QTest::mouseClick(&indicator, Qt::LeftButton);
  EXPECT_TRUE(position.current().paused);
  const auto fixed = *position.current().position;
  const auto trackLength = track.size();
  EXPECT_EQ(indicator.tone(), Tone::grey);
  auto& parser = rig.gps->nmeaParserCubit();
  rx.sendLines(otherFix());
  // The parser goes on reading during the pause. Waiting until it holds the more northerly
  // latitude proves that the new fix came through; without this wait the checks below could pass
  // merely because the lines had not been read yet.
  ASSERT_TRUE(waitUntil([&] {
    return parser.current().kind == gps::NmeaParserState::Kind::validPosition &&
           parser.current().position.latitude > fixed.latitude;
  }));
  EXPECT_EQ(position.current().position, fixed) << "the position stands still";
  EXPECT_EQ(device.current(), fixed);
  EXPECT_TRUE(device.paused());
  EXPECT_EQ(track.size(), trackLength) << "and so does the track";
  EXPECT_EQ(indicator.redraws(), redraws + 1);

  QTest::mouseClick(&indicator, Qt::LeftButton);
  EXPECT_FALSE(position.current().paused);
  EXPECT_FALSE(device.paused());
  EXPECT_EQ(indicator.tone(), Tone::green) << "at once";
  // At 5932 this fix differs from the 5931 one sent during the pause, and the track growing past
  // its frozen length shows that recording has resumed.
  rx.sendLines(otherFix(2));
  ASSERT_TRUE(waitUntil([&] { return track.size() > trackLength; }));
  EXPECT_EQ(indicator.redraws(), redraws + 2) << "a new position alone draws nothing";
}

// The tool tip's words are English in every language; the name a screen
// reader says is the program's language's and follows a switch.
TEST(NmeaParserStatus, ColourEnglishTooltipAndNameInTheLanguageFollowTheParserState) {
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  testing_support::ManualClock clock;
  gps::NmeaParserCubit parser(clock, clock);
  ui::shell::NmeaParserStatus status(parser);
  struct Step {
    std::vector<std::string> lines;
    Tone tone;
    std::string tooltip;
    std::string name;  // in Swedish
    int redraws;       // since the start
  };
  const std::string voidRmc = SimulatedGpsReceiver::sentence("GPRMC,123456.5,V,,,,,,,010524,,,N");
  // Twenty broken lines, with only the last one distinct, so the error text tells which line
  // caused it. The redraw count goes from 3 to 4 over the whole batch: nineteen bad lines leave
  // the indicator alone and the twentieth turns it red.
  std::vector<std::string> garbage(20, "garbage");
  garbage.back() = "garbage 20";
  // The redraw counts are running totals. A step that leaves the shown state as it was keeps the
  // number, as the void RMC does at 2, while a new error text counts as a change even though the
  // tone stays red.
  const std::vector<Step> steps{
      {{}, Tone::grey, "No data", "Ingen data", 1},
      {{SimulatedGpsReceiver::fixRmc()}, Tone::yellow, "Waiting for fix", "Väntar på fix", 2},
      {{voidRmc}, Tone::yellow, "Waiting for fix", "Väntar på fix", 2},
      {{SimulatedGpsReceiver::fixGga(), SimulatedGpsReceiver::fixRmc()}, Tone::green, "Position fixed",
       "Position fastställd", 3},
      {otherFix(), Tone::green, "Position fixed", "Position fastställd", 3},
      {garbage, Tone::red, "Error: Error parsing NMEA data: ParseError(sentence: garbage 20)",
       "Fel: Error parsing NMEA data: ParseError(sentence: garbage 20)", 4},
      {{"garbage 21"}, Tone::red, "Error: Error parsing NMEA data: ParseError(sentence: garbage 21)",
       "Fel: Error parsing NMEA data: ParseError(sentence: garbage 21)", 5},
  };
  const auto name = [&status] { return QAccessible::queryAccessibleInterface(&status)->text(QAccessible::Name); };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    for (const auto& line : steps[i].lines) parser.parseNmeaData(line);
    EXPECT_EQ(status.tone(), steps[i].tone);
    EXPECT_EQ(status.toolTip().toStdString(), steps[i].tooltip);
    EXPECT_EQ(name().toStdString(), steps[i].name);
    EXPECT_EQ(status.redraws(), steps[i].redraws);
  }
  // A switch renames the state shown; the tool tip stays.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_EQ(name(), "Error: Error parsing NMEA data: ParseError(sentence: garbage 21)");
  EXPECT_EQ(status.toolTip(), "Error: Error parsing NMEA data: ParseError(sentence: garbage 21)");
  // Only this manual clock moves the parser's time, so six seconds without a line pass at once and
  // end the error state.
  clock.advance(6s);
  EXPECT_EQ(status.tone(), Tone::grey) << "silence";
  EXPECT_EQ(status.toolTip(), "No data");
  EXPECT_EQ(name(), "No data");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(name(), "Ingen data");
  EXPECT_EQ(status.toolTip(), "No data");
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
