#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/clock.h"
#include "foundation/error.h"
#include "shared_kernel/date_time.h"

namespace gps {

// The checksum of a sentence text: every character's code combined by
// exclusive or, skipping each "$" and stopping at the first "*"; two
// upper-case hexadecimal digits (more when a character lies beyond ASCII).
std::string nmeaChecksum(std::string_view text);
// The same checksum as a number, worked out without allocating for ASCII
// text; above 0xFF only when a character lies beyond ASCII.
unsigned nmeaChecksumValue(std::string_view text);

// The first whole sentence in `text` ("$", an identifier of at least five
// letters or digits, a comma, fields, "*", two hexadecimal digits) whose
// checksum agrees, rebuilt with an upper-case checksum; none when there is
// no such sentence. Noise before, between and after sentences is skipped.
std::optional<std::string> firstValidNmeaSentence(std::string_view text);

// A line that is not a well-formed sentence or fails its checksum.
class ParseError : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "nmea.parse";
  explicit ParseError(std::string sentence);
  const std::string& sentence() const { return _sentence; }

 private:
  std::string _sentence;
};

// A non-digit where the RMC time or date needs a number.
class NumberFormatError : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "nmea.number";
  explicit NumberFormatError(const std::string& message) : CodedError(kCode, message) {}
};

// The texts of the fix qualities that follow the operator's language. The
// GPS texts of the user interface replace them on a language change.
struct GpsQualityTexts {
  std::string noFix = "No fix";
  std::string gpsFix = "GPS fix";
  std::string notApplicable = "Not applicable";
  std::string deadReckoning = "Dead reckoning";

  static const GpsQualityTexts& current();
  static void setCurrent(GpsQualityTexts texts);
};

// One RMC sentence. `fields` are the fields after the identifier.
struct Gprmc {
  shared_kernel::DateTime time;
  bool valid = false;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<double> speed;
  std::optional<double> course;

  // `now` is the fallback for a missing time or date. Throws
  // NumberFormatError for a non-digit in the time or the date.
  static Gprmc fromFields(std::span<const std::string_view> fields, const shared_kernel::DateTime& now);

  friend bool operator==(const Gprmc&, const Gprmc&) = default;
};

// One GGA sentence. `fields` start with the identifier.
struct GGA {
  std::string messageId;
  std::string utcTime;
  std::optional<double> latitude;  // unsigned; see latitudeDecimal
  std::string latitudeHemisphere;
  std::optional<double> longitude;  // unsigned; see longitudeDecimal
  std::string longitudeHemisphere;
  std::optional<int> quality;
  std::optional<int> satellites;
  std::optional<double> hdop;
  std::optional<double> height;
  std::optional<double> geoidSeparation;
  std::optional<double> dgpsAge;
  std::optional<int> stationId;

  // Throws std::invalid_argument for fewer than 15 fields.
  static GGA fromFields(std::span<const std::string_view> fields);

  std::optional<double> latitudeDecimal() const;
  std::optional<double> longitudeDecimal() const;
  std::optional<std::string> gpsQualityDescription() const;
  bool hasValidFix() const { return quality && *quality >= 1; }
  std::string toString() const;

  friend bool operator==(const GGA&, const GGA&) = default;
};

struct NmeaData {
  Gprmc rmc;
  GGA gga;
};

// Checks and parses one line at a time, keeping the last RMC and GGA.
class NmeaParser {
 public:
  explicit NmeaParser(const foundation::Clock& clock = foundation::Clock::system()) : _clock(clock) {}

  // The stored pair once both kinds have been seen (this line need not be
  // one of them), else none. Throws ParseError for a line that is not a
  // sentence or fails its checksum, NumberFormatError for a bad RMC time or
  // date (the stored records then stay as they were).
  std::optional<NmeaData> parse(std::string_view line);
  // The same without the copy: whether both kinds have been seen, the pair
  // then being lastRmc() and lastGga().
  bool read(std::string_view line);
  // Goes up each time the stored records change (a record read, a reset):
  // what was worked out of them holds while it stays.
  std::uint64_t recordsVersion() const { return _version; }

  // Forgets the stored records, so nothing heard before can be published
  // as the current fix.
  void reset();

  const std::optional<Gprmc>& lastRmc() const { return _rmc; }
  const std::optional<GGA>& lastGga() const { return _gga; }

 private:
  const foundation::Clock& _clock;
  std::optional<Gprmc> _rmc;
  std::optional<GGA> _gga;
  std::uint64_t _version = 0;
  std::vector<std::string_view> _fields;  // reused between lines
};

}  // namespace gps
