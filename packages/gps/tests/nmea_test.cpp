/*
 * Tests the path from raw receiver bytes to position data: checksum, search for a first sound
 * sentence in noise, and the parser with its RMC and GGA records. The parser keeps the latest
 * record of each kind and returns them as a pair, so many tests feed one kind first to make the
 * other's result visible at once. A manual clock supplies date and time where a sentence lacks
 * them. The last test runs one table of number spellings through the numeric fields of both kinds.
 */
#include <gtest/gtest.h>

#include "gps/nmea.h"
#include "shared_kernel/text_form.h"
#include "testing/gps_receiver_simulator.h"
#include "testing/manual_clock.h"

using gps::firstValidNmeaSentence;
using gps::NmeaParser;
using gps::nmeaChecksum;
using shared_kernel::DateTime;
using testing_support::SimulatedGpsReceiver;

namespace {

std::string sentence(const std::string& body) { return SimulatedGpsReceiver::sentence(body); }

// Longitude, speed and course are fixed, so a case varies only time, status, latitude and date.
// 01745.0000 E is 17 + 45/60, the 17.75 expected below.
std::string rmc(const std::string& time, const std::string& status, const std::string& lat, const std::string& ns,
                const std::string& date) {
  return sentence("GPRMC," + time + "," + status + "," + lat + "," + ns + ",01745.0000,E,0.5,54.7," + date + ",,,A");
}

}  // namespace

// The checksum is the exclusive or of the characters. A single "A" therefore gives its own code,
// 0x41, and an empty text gives 0.
TEST(NmeaChecksum, SkipsEveryDollarAndStopsAtTheStar) {
  EXPECT_EQ(nmeaChecksum("$GPGGA,1"), nmeaChecksum("GPGGA,1"));
  EXPECT_EQ(nmeaChecksum("$GP$GGA,1*FF"), nmeaChecksum("GPGGA,1"));
  EXPECT_EQ(nmeaChecksum("A"), "41");
  EXPECT_EQ(nmeaChecksum("\x01"), "01");  // padded to two digits
  EXPECT_EQ(nmeaChecksum(""), "00");
  EXPECT_EQ(nmeaChecksum("AB*CD"), nmeaChecksum("AB"));
  // Beyond ASCII the UTF-16 code units count: "é" is 0xE9, "€" 0x20AC.
  EXPECT_EQ(nmeaChecksum("A\xC3\xA9"), "A8");
  // 0x41 combined with 0x20AC is 0x20ED. The result is not cut to a byte, so it can be longer than
  // two digits and then matches no ordinary two-digit checksum.
  EXPECT_EQ(nmeaChecksum("A\xE2\x82\xAC"), "20ED");
  for (std::string_view text : {"$GPGGA,1*00", "A\xC3\xA9", "A\xE2\x82\xAC", ""}) {
    // The numeric form and the hexadecimal text must agree, including for values wider than a
    // byte.
    EXPECT_EQ(gps::nmeaChecksumValue(text), std::stoul(nmeaChecksum(text), nullptr, 16)) << text;
  }
}

TEST(NmeaSniffer, FindsTheFirstAgreeingSentenceBehindNoise) {
  const std::string good = SimulatedGpsReceiver::fixGga();
  const std::string badCandidate = "$GPGSA,A,3,04,05*00";
  // The noise begins with bytes that are not valid UTF-8, and a candidate with a wrong checksum
  // follows. Neither stops the search, and the result comes without the "xx" before it or the line
  // break after it.
  EXPECT_EQ(firstValidNmeaSentence("\xF8\x80 noise " + badCandidate + "\r\nxx" + good + "\r\n"), good);
  // Four-character identifiers, a missing checksum and an empty text give nothing.
  EXPECT_EQ(firstValidNmeaSentence(sentence("GPGG,1,2")), std::nullopt);
  EXPECT_EQ(firstValidNmeaSentence("$GPGGA,1,2*"), std::nullopt);
  EXPECT_EQ(firstValidNmeaSentence(""), std::nullopt);
  // A line break inside the body ends the candidate.
  EXPECT_EQ(firstValidNmeaSentence("$GPGGA,1\r\n,2*00"), std::nullopt);
}

TEST(NmeaSniffer, AcceptsLowerCaseChecksumWhichTheParserRefuses) {
  const std::string upper = sentence("GPGSV,3,1,11,03,03,111,00");
  // Makes sure that the checksum contains a letter. With digits alone, upper and lower case would
  // be the same text and the test would show nothing.
  ASSERT_EQ(upper.substr(upper.size() - 2), "4A");
  const std::string lower = upper.substr(0, upper.size() - 1) + "a";
  // The sniffer returns the sentence with its checksum in upper case, not the text as received, so
  // its result is fit for the stricter parser.
  EXPECT_EQ(firstValidNmeaSentence(lower), upper);
  NmeaParser parser;
  EXPECT_THROW(parser.parse(lower), gps::ParseError);
}

TEST(NmeaParser, RefusesWhatIsNotASentence) {
  NmeaParser parser;
  // Besides plain noise, the list holds a sentence without a checksum, one with a digit too many
  // and one cut short with a wrong sum. The error must repeat the whole line, even when it is
  // empty.
  for (const std::string& line : std::vector<std::string>{"", "noise", "$GPRMC,1,2", SimulatedGpsReceiver::fixRmc() + "0",
                                 SimulatedGpsReceiver::fixRmc().substr(0, 10) + "*00"}) {
    try {
      parser.parse(line);
      ADD_FAILURE() << "accepted: " << line;
    } catch (const gps::ParseError& e) {
      EXPECT_EQ(std::string(e.what()), "ParseError(sentence: " + line + ")");
    }
  }
}

TEST(NmeaParser, ChecksTextBeyondAsciiByItsDecodedCharacters) {
  // "é" counts as 0xE9, its UTF-16 code unit, not as its two UTF-8 bytes.
  const std::string body = "GPTXT,01,01,02,caf\xC3\xA9";
  const std::string decoded = "$" + body + "*" + nmeaChecksum(body);
  ASSERT_NE(decoded, sentence(body));  // the byte-wise sum differs
  NmeaParser parser;
  EXPECT_NO_THROW(parser.parse(decoded));
  EXPECT_THROW(parser.parse(sentence(body)), gps::ParseError);
  // The sniffer counts characters as the parser does: it passes over the first sentence, whose sum
  // was made from bytes, and takes the second.
  EXPECT_EQ(firstValidNmeaSentence(sentence(body) + "\r\n" + decoded), decoded);
}

TEST(NmeaParser, GivesDataOnlyOnceBothKindsWereSeen) {
  NmeaParser parser;
  // A GSA sentence is accepted but fills neither record, so the result stays empty without being
  // an error.
  EXPECT_EQ(parser.parse(sentence("GPGSA,A,3,04,05,,,,,,,,,,,1.8,0.9,1.5")), std::nullopt);
  EXPECT_EQ(parser.parse(SimulatedGpsReceiver::fixRmc()), std::nullopt);
  // Short RMC/GGA sentences are checked but not read.
  EXPECT_EQ(parser.parse(sentence("GPGGA,1,2,3")), std::nullopt);
  const auto data = parser.parse(SimulatedGpsReceiver::fixGga());
  ASSERT_TRUE(data);
  // Any later good sentence gives the stored pair.
  const auto again = parser.parse(sentence("GPGSV,3,1,11,03,03,111,00"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rmc, data->rmc);
  // Reset drops both records. If the GGA survived, the RMC on the next line would complete a pair
  // and return data.
  parser.reset();
  EXPECT_EQ(parser.parse(SimulatedGpsReceiver::fixRmc()), std::nullopt);
}

TEST(NmeaParser, ReadsRmcCoordinatesTimeAndDate) {
  // The clock stands at a moment unlike any date or time in the sentences, so a value taken from
  // it is easy to recognise.
  testing_support::ManualClock clock(DateTime::utc(2026, 3, 7, 8, 9, 10, 11));
  NmeaParser parser(clock);
  // With a GGA stored beforehand, each RMC below completes the pair and returns data straight
  // away.
  parser.parse(SimulatedGpsReceiver::fixGga());
  struct Case {
    std::string time, lat, ns, date;
    double latitude;
    DateTime stamp;
  };
  // 5930.0000 is 59 degrees and 30 minutes, so 59.5, and anything but "N" makes it negative, even
  // an empty field. The fraction of a second is read as a decimal and cut to milliseconds: .05
  // gives 50 and .123456 gives 123. A short date takes the clock's day but keeps the sentence's
  // time, while a short time takes the clock's moment whole. Unreadable minutes count as 0.
  const Case cases[] = {
      {"123456.5", "5930.0000", "N", "010524", 59.5, DateTime::utc(2024, 5, 1, 12, 34, 56, 500)},
      {"123456.5", "5930.0000", "S", "010524", -59.5, DateTime::utc(2024, 5, 1, 12, 34, 56, 500)},
      {"123456.05", "5930.0000", "", "010524", -59.5, DateTime::utc(2024, 5, 1, 12, 34, 56, 50)},
      {"123456.123456", "5930.0000", "N", "0105", 59.5, DateTime::utc(2026, 3, 7, 12, 34, 56, 123)},
      {"12345", "5930.0000", "N", "010524", 59.5, DateTime::utc(2026, 3, 7, 8, 9, 10, 11)},
      {"123456", "59xx.0000", "N", "010524", 59.0, DateTime::utc(2024, 5, 1, 12, 34, 56)},
  };
  for (const auto& c : cases) {
    const auto data = parser.parse(rmc(c.time, "A", c.lat, c.ns, c.date));
    ASSERT_TRUE(data) << c.time;
    ASSERT_TRUE(data->rmc.valid);
    EXPECT_DOUBLE_EQ(*data->rmc.latitude, c.latitude) << c.lat << c.ns;
    EXPECT_DOUBLE_EQ(*data->rmc.longitude, 17.75);
    EXPECT_EQ(data->rmc.time, c.stamp) << c.time << " " << c.date;
  }
}

TEST(NmeaParser, BadTimeDigitsFailTheLineAndKeepTheStoredRecord) {
  NmeaParser parser;
  parser.parse(SimulatedGpsReceiver::fixRmc());
  const auto before = parser.lastRmc();
  // The checksum of these lines is right, so the failure comes from the digits and has its own
  // error type. Time, fraction and date are each tried.
  EXPECT_THROW(parser.parse(rmc("12a456", "A", "5930.0000", "N", "010524")), gps::NumberFormatError);
  EXPECT_THROW(parser.parse(rmc("123456.x", "A", "5930.0000", "N", "010524")), gps::NumberFormatError);
  EXPECT_THROW(parser.parse(rmc("123456", "A", "5930.0000", "N", "01o524")), gps::NumberFormatError);
  // The stored record is replaced only after the new one has been read completely, so a failed
  // line cannot leave it half changed.
  EXPECT_EQ(parser.lastRmc(), before);
}

TEST(NmeaParser, RmcWithoutFixHasNoCoordinates) {
  NmeaParser parser;
  parser.parse(SimulatedGpsReceiver::fixGga());
  // The first line has good coordinates but status "V". The second has status "A" but a latitude
  // too short to hold degrees and minutes. Either is enough to make the record invalid.
  for (const auto& line : {rmc("123456", "V", "5930.0000", "N", "010524"), rmc("123456", "A", "593", "N", "010524")}) {
    const auto data = parser.parse(line);
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->rmc.valid);
    EXPECT_FALSE(data->rmc.latitude);
  }
}

TEST(NmeaGga, ReadsFieldsAndTextForm) {
  // South and west make both coordinates negative, "x" and the empty fields test absent numbers,
  // and 0042 must read as the decimal 42.
  const std::string body = "GNGGA,123456.00,5930.5000,S,01745.2500,W,2,12,x,31.5,M,,M,,0042";
  NmeaParser parser;
  parser.parse(SimulatedGpsReceiver::fixRmc());
  const auto data = parser.parse(sentence(body));
  ASSERT_TRUE(data);
  const gps::GGA& g = data->gga;
  EXPECT_EQ(g.messageId, "$GNGGA");
  EXPECT_DOUBLE_EQ(*g.latitudeDecimal(), -(59 + 30.5 / 60));
  EXPECT_DOUBLE_EQ(*g.longitudeDecimal(), -(17 + 45.25 / 60));
  EXPECT_EQ(g.satellites, 12);
  EXPECT_EQ(g.hdop, std::nullopt);  // "x" does not parse
  EXPECT_EQ(g.geoidSeparation, std::nullopt);
  EXPECT_EQ(g.stationId, 42);
  // Absent numbers print as null, and the time is printed as received, not as a date.
  EXPECT_EQ(g.toString(),
            "GGA(messageId: $GNGGA, utcTime: 123456.00, latitude: " + shared_kernel::formatDouble(-(59 + 30.5 / 60)) +
                ", longitude: " + shared_kernel::formatDouble(-(17 + 45.25 / 60)) +
                ", quality: 2, qualityDescription: Differential GPS fix (DGNSS), SBAS, OmniSTAR VBS, Beacon, RTX in "
                "GVBS mode, hasValidFix: true, satellites: 12, hdop: null, height: 31.5, geoidSeparation: null, "
                "dgpsAge: null, stationId: 42)");

  // One field fewer than required. The count includes the message identifier, so a record needs it
  // and 14 more.
  const std::vector<std::string_view> few(14, "");
  try {
    gps::GGA::fromFields(few);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "GGA message must have at least 15 fields");
  }
  std::vector<std::string_view> fields(15, "");
  fields[2] = "abc";
  EXPECT_EQ(gps::GGA::fromFields(fields).latitude, 0.0);  // a coordinate that does not parse is 0
  for (auto [q, text] : std::vector<std::pair<std::string_view, std::optional<std::string>>>{
           {"0", "No fix"}, {"1", "GPS fix"}, {"3", "Not applicable"}, {"6", "Dead reckoning"},
           {"4", "RTK Fixed, xFill"}, {"9", std::nullopt}, {"", std::nullopt}}) {
    // A quality without a known description gives nothing, whether the number is unknown, like 9,
    // or the field is empty.
    fields[6] = q;
    EXPECT_EQ(gps::GGA::fromFields(fields).gpsQualityDescription(), text) << q;
  }
}

// A number field that is not a plain decimal number (an optional sign,
// digits, at most one point among them) does not parse: RMC speed and
// course become 0, GGA numbers are absent.
TEST(NmeaParser, FieldsThatAreNotPlainNumbersDoNotParse) {
  struct Case {
    std::string text;
    std::optional<double> number;  // as a real field
    std::optional<int> integer;    // as an integer field
  };
  // The two results differ where a value is real but not whole, such as 0.9 or "31.", and where it
  // is too large: 99999999999 is a fine double but exceeds int. A leading zero does not mean
  // octal, so 08 is 8. Spaces, exponents, hexadecimal and the words for infinity are refused,
  // although common library conversions accept some of them.
  const Case cases[] = {
      {"5", 5.0, 5},
      {"+5", 5.0, 5},
      {"-5", -5.0, -5},
      {"08", 8.0, 8},
      {"0.9", 0.9, std::nullopt},
      {"-12.5", -12.5, std::nullopt},
      {"31.", 31.0, std::nullopt},
      {".5", 0.5, std::nullopt},
      {"+-5", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {"-+8", std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt},
      {"NaN", std::nullopt, std::nullopt},
      {"inf", std::nullopt, std::nullopt},
      {"+inf", std::nullopt, std::nullopt},
      {"-infinity", std::nullopt, std::nullopt},
      {"1e2", std::nullopt, std::nullopt},
      {"0x1A", std::nullopt, std::nullopt},
      {"1.2.3", std::nullopt, std::nullopt},
      {" 5", std::nullopt, std::nullopt},
      {"5 ", std::nullopt, std::nullopt},
      {"-", std::nullopt, std::nullopt},
      {".", std::nullopt, std::nullopt},
      {"99999999999", 99999999999.0, std::nullopt},
  };
  NmeaParser parser;
  for (const auto& c : cases) {
    // The same text goes into every numeric field under test, first of the RMC and then of the
    // GGA, whose result carries both records.
    parser.parse(sentence("GPRMC,123456,A,5930.0000,N,01745.0000,E," + c.text + "," + c.text + ",010524,,,A"));
    const auto data = parser.parse(sentence("GPGGA,123456,5930.0000,N,01745.0000,E," + c.text + "," + c.text + "," +
                                            c.text + "," + c.text + ",M," + c.text + ",M," + c.text + "," + c.text));
    ASSERT_TRUE(data) << c.text;
    // RMC speed and course are plain doubles without an absent state, so here a refused text looks
    // the same as a true 0.
    EXPECT_EQ(data->rmc.speed, c.number.value_or(0)) << "RMC speed " << c.text;
    EXPECT_EQ(data->rmc.course, c.number.value_or(0)) << "RMC course " << c.text;
    const gps::GGA& g = data->gga;
    EXPECT_EQ(g.quality, c.integer) << "GGA quality " << c.text;
    EXPECT_EQ(g.satellites, c.integer) << "GGA satellites " << c.text;
    EXPECT_EQ(g.stationId, c.integer) << "GGA station " << c.text;
    for (const auto& [name, value] : {std::pair{"hdop", g.hdop}, std::pair{"height", g.height},
                                      std::pair{"geoid separation", g.geoidSeparation},
                                      std::pair{"DGPS age", g.dgpsAge}}) {
      EXPECT_EQ(value, c.number) << "GGA " << name << " " << c.text;
    }
  }
  // Coordinates that do not parse count as 0 (the RMC minutes) or give 0
  // (a GGA coordinate).
  for (const auto& [gga, rmcMinutes] : std::vector<std::pair<std::string, std::string>>{
           {"nan", "nan"}, {"+-5930.0000", "+-5"}, {"inf", "inf"}, {"5930e0", "3e1"}}) {
    std::vector<std::string_view> fields(15, "");
    fields[2] = gga;
    EXPECT_EQ(gps::GGA::fromFields(fields).latitude, 0.0) << gga;
    // The first two characters are the degrees and the rest the minutes. If the exponent in "3e1"
    // were accepted, it would mean 30 minutes and give 59.5, so exactly 59.0 proves that the
    // minutes were refused.
    const auto data = parser.parse(rmc("123456", "A", "59" + rmcMinutes, "N", "010524"));
    ASSERT_TRUE(data) << rmcMinutes;
    EXPECT_EQ(data->rmc.latitude, 59.0) << rmcMinutes;
  }
}
