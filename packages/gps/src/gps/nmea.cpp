/*
 * Checks NMEA text from a receiver and turns it into RMC and GGA records. firstValidNmeaSentence
 * picks a sentence out of noisy text, while NmeaParser takes one line, verifies it while splitting
 * it at the commas, and hands the field views to Gprmc or GGA according to the identifier's
 * ending. The parser keeps the latest record of each kind, reports success once it holds both, and
 * raises its version at every change. Bad digits in an RMC time or date throw, whereas other
 * unreadable numbers become 0 or none. The fix quality texts are one object shared by the whole
 * process.
 */
#include "gps/nmea.h"

#include <cmath>
#include <cstdint>

#include <QString>

#include "shared_kernel/plain_number.h"
#include "shared_kernel/text_form.h"

namespace gps {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string hexUpper(unsigned value) {
  std::string digits;
  // The loop runs at least once so that 0 still gives a digit; 5 becomes "05", while 0x1A3 keeps
  // its three digits.
  do {
    digits.insert(digits.begin(), kHex[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  if (digits.size() < 2) digits.insert(digits.begin(), '0');
  return digits;
}

// ASCII only and independent of the locale, unlike std::isalnum.
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The value of one hexadecimal digit, -1 when it is none; lower-case
// letters only with `lowerToo`.
int hexDigit(char c, bool lowerToo) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (lowerToo && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A field as a number; none when it is not a plain decimal number (or out
// of the type's range).
std::optional<double> parseDouble(std::string_view text) { return shared_kernel::parsePlainNumber<double>(text); }
std::optional<int> parseInt(std::string_view text) { return shared_kernel::parsePlainNumber<int>(text); }

// Digits only; anything else fails the line.
int digitsOf(std::string_view text) {
  if (text.empty()) throw NumberFormatError("Invalid number: \"\"");
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') throw NumberFormatError("Invalid number: \"" + std::string(text) + "\"");
    // The callers pass two or three characters, so the value stays at 999 or below and cannot
    // overflow.
    value = value * 10 + (c - '0');
  }
  return value;
}

// "ddmm.mmmm" (latitude, two degree digits) or "dddmm.mmmm" (longitude,
// three); a part that does not parse counts as 0.
double rmcCoordinate(std::string_view text, std::size_t degreeDigits, bool positive) {
  // "4807.038" with two degree digits gives 48 + 7.038 / 60 = 48.1173. The text must hold at least
  // `degreeDigits` characters, or substr throws; Gprmc::fromFields checks the lengths first.
  const double degrees = parseDouble(text.substr(0, degreeDigits)).value_or(0);
  const double minutes = parseDouble(text.substr(degreeDigits)).value_or(0);
  const double value = degrees + minutes / 60;
  return positive ? value : -value;
}

// Combines the time with the sentence's date, or with the UTC date of `now` when the date is
// short. Digits are checked here, but ranges such as hour 25 are not.
shared_kernel::DateTime rmcTime(std::string_view timeField, std::string_view dateField,
                                const shared_kernel::DateTime& now) {
  const auto dot = timeField.find('.');
  const std::string_view whole = timeField.substr(0, dot);
  // Without a full hhmmss the whole result is `now`, even when the sentence carries a date.
  if (whole.size() < 6) return now;
  const int hours = digitsOf(whole.substr(0, 2));
  const int minutes = digitsOf(whole.substr(2, 2));
  const int seconds = digitsOf(whole.substr(4, 2));
  int millis = 0;
  if (dot != std::string_view::npos) {
    std::string_view fraction = timeField.substr(dot + 1);
    // Anything from a second dot on is cut off.
    fraction = fraction.substr(0, fraction.find('.'));
    if (!fraction.empty()) {
      // Brought to exactly three digits so that it reads as milliseconds: "5" becomes "500" and
      // "1234" becomes "123".
      std::string padded(fraction.substr(0, 3));
      padded.resize(3, '0');
      millis = digitsOf(padded);
    }
  }
  int day, month, year;
  if (dateField.size() >= 6) {
    day = digitsOf(dateField.substr(0, 2));
    month = digitsOf(dateField.substr(2, 2));
    // The date is ddmmyy with a two-digit year, so "150624" is 15 June 2024.
    year = digitsOf(dateField.substr(4, 2)) + 2000;
  } else {
    const auto f = now.toUtc().fields();
    day = f.day;
    month = f.month;
    year = f.year;
  }
  return shared_kernel::DateTime::utc(year, month, day, hours, minutes, seconds, millis);
}

// GGA coordinate "ddmm.mmmm" or "dddmm.mmmm": none when empty, 0 when the
// text is not a number.
std::optional<double> ggaCoordinate(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const double v = parseDouble(text).value_or(0);
  // Dividing by 100 separates degrees from minutes whatever the number of degree digits: 4807.038
  // gives 48 and 7.038, hence 48.1173.
  const double degrees = std::floor(v / 100);
  return degrees + (v - degrees * 100) / 60;
}

// The checksum of a sentence text without its "*" and the text split at
// every comma, in one walk over it. For an ASCII text the checksum is that
// of nmeaChecksumValue; beyond ASCII it is worked out again from the
// decoded text.
unsigned checksumAndSplit(std::string_view text, std::vector<std::string_view>& fields) {
  // The views put into `fields` point into `text` and hold only as long as it does. There is
  // always one field more than there are commas, empty ones included, so the list is never empty
  // afterwards.
  fields.clear();
  unsigned value = 0, high = 0, dollars = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    value ^= c;
    high |= c;
    // Tracks only whether the number of "$" is odd, since an even number cancels itself in the
    // exclusive or.
    dollars ^= c == '$';
    if (c == ',') {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  fields.push_back(text.substr(start));
  // `high` gathers the bits of every byte, so its top bit shows whether any byte lay beyond ASCII.
  // The fields are already split by then and stay usable.
  if (high & 0x80) return nmeaChecksumValue(text);
  return dollars ? value ^ '$' : value;
}

}  // namespace

unsigned nmeaChecksumValue(std::string_view text) {
  const std::size_t star = text.find('*');
  if (star != std::string_view::npos) text = text.substr(0, star);
  // One pass with no branch on the character: every "$" is combined in as
  // well and taken out again at the end (an even count cancels itself).
  unsigned value = 0, high = 0, dollars = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    value ^= c;
    high |= c;
    dollars ^= c == '$';
  }
  // For "$A" the pass gives 0x24 ^ 0x41 = 0x65, and taking the "$" out again leaves 0x41, the code
  // of "A".
  if (dollars) value ^= '$';
  if (!(high & 0x80)) return value;
  // Beyond ASCII: combine the UTF-16 code units, as the text holds them once
  // decoded. A receiver sends ASCII, so only a garbled line comes here.
  value = 0;
  for (QChar ch : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) {
    if (ch != u'$') value ^= ch.unicode();
  }
  return value;
}

std::string nmeaChecksum(std::string_view text) { return hexUpper(nmeaChecksumValue(text)); }

// Tries each "$" in turn as the start of a sentence. Every failed try moves `pos` forward, so the
// search ends.
std::optional<std::string> firstValidNmeaSentence(std::string_view text) {
  std::size_t pos = 0;
  while ((pos = text.find('$', pos)) != std::string_view::npos) {
    std::size_t i = pos + 1;
    while (i < text.size() && isAlnum(text[i])) ++i;
    const std::size_t idLength = i - pos - 1;
    if (idLength < 5 || i >= text.size() || text[i] != ',') {
      pos = i > pos + 1 ? i : pos + 1;
      continue;
    }
    ++i;
    while (i < text.size() && text[i] != '$' && text[i] != '*' && text[i] != '\r' && text[i] != '\n') ++i;
    // Both digits must lie inside the text; a sentence cut off after "*" or after one digit gets
    // -1 and counts as having no checksum.
    const int high = i + 2 < text.size() && text[i] == '*' ? hexDigit(text[i + 1], true) : -1;
    const int low = high >= 0 ? hexDigit(text[i + 2], true) : -1;
    if (low >= 0) {
      const std::string_view body = text.substr(pos + 1, i - pos - 1);
      if (nmeaChecksumValue(body) == static_cast<unsigned>(high * 16 + low)) {
        std::string found;
        found.reserve(body.size() + 4);
        // The digits are written from their values, so a received "*4a" comes out as "*4A".
        found.append(1, '$').append(body).append(1, '*').append(1, kHex[high]).append(1, kHex[low]);
        return found;
      }
      // The sentence was complete but its checksum disagreed, so the search resumes behind the two
      // digits.
      pos = i + 3;
      continue;
    }
    // `i` may stand on a "$" that interrupted this sentence; resuming exactly there lets that one
    // be tried as a start of its own.
    pos = i;
  }
  return std::nullopt;
}

ParseError::ParseError(std::string sentence)
    : CodedError(kCode, "ParseError(sentence: " + sentence + ")"), _sentence(std::move(sentence)) {}

namespace {
GpsQualityTexts& currentQualityTexts() {
  // Built on first use, so it is ready even for code that runs during static initialisation. A
  // reference from current() shows the new texts after setCurrent.
  static GpsQualityTexts texts;
  return texts;
}
}  // namespace

const GpsQualityTexts& GpsQualityTexts::current() { return currentQualityTexts(); }
void GpsQualityTexts::setCurrent(GpsQualityTexts texts) { currentQualityTexts() = std::move(texts); }

Gprmc Gprmc::fromFields(std::span<const std::string_view> f, const shared_kernel::DateTime& now) {
  // A missing field reads as empty, so a short list cannot be indexed past its end.
  auto field = [&](std::size_t i) -> std::string_view { return i < f.size() ? f[i] : std::string_view(); };
  Gprmc r;
  // Done before the status is looked at, so a malformed time throws even when the sentence reports
  // no valid position.
  r.time = rmcTime(field(0), field(8), now);
  // Four and five characters are the ddmm and dddmm that rmcCoordinate needs. When the test fails,
  // position, speed and course stay none, which differs from the 0 given to an unreadable number.
  r.valid = field(1) == "A" && field(2).size() >= 4 && field(4).size() >= 5;
  if (r.valid) {
    // Anything but "N" makes the latitude negative, and likewise anything but "E" the longitude.
    r.latitude = rmcCoordinate(field(2), 2, field(3) == "N");
    r.longitude = rmcCoordinate(field(4), 3, field(5) == "E");
    r.speed = parseDouble(field(6)).value_or(0);
    r.course = parseDouble(field(7)).value_or(0);
  }
  return r;
}

GGA GGA::fromFields(std::span<const std::string_view> f) {
  // Protects the direct indexing below, which goes up to f[14]. NmeaParser::read tests the same
  // count beforehand.
  if (f.size() < 15) throw std::invalid_argument("GGA message must have at least 15 fields");
  GGA g;
  g.messageId = std::string(f[0]);
  g.utcTime = std::string(f[1]);
  g.latitude = ggaCoordinate(f[2]);
  g.latitudeHemisphere = std::string(f[3]);
  g.longitude = ggaCoordinate(f[4]);
  g.longitudeHemisphere = std::string(f[5]);
  g.quality = parseInt(f[6]);
  g.satellites = parseInt(f[7]);
  g.hdop = parseDouble(f[8]);
  g.height = parseDouble(f[9]);
  // Fields 10 and 12 hold the units of the values before them and are not kept.
  g.geoidSeparation = parseDouble(f[11]);
  g.dgpsAge = parseDouble(f[13]);
  g.stationId = parseInt(f[14]);
  return g;
}

std::optional<double> GGA::latitudeDecimal() const {
  if (!latitude) return std::nullopt;
  // Only "S" changes the sign; a missing or unknown letter leaves the value positive, unlike in
  // the RMC record.
  return latitudeHemisphere == "S" ? -*latitude : *latitude;
}

std::optional<double> GGA::longitudeDecimal() const {
  if (!longitude) return std::nullopt;
  return longitudeHemisphere == "W" ? -*longitude : *longitude;
}

std::optional<std::string> GGA::gpsQualityDescription() const {
  if (!quality) return std::nullopt;
  const auto& texts = GpsQualityTexts::current();
  // Some texts follow the current language and the others are fixed; a quality outside 0 to 6 has
  // no description.
  switch (*quality) {
    case 0: return texts.noFix;
    case 1: return texts.gpsFix;
    case 2: return std::string("Differential GPS fix (DGNSS), SBAS, OmniSTAR VBS, Beacon, RTX in GVBS mode");
    case 3: return texts.notApplicable;
    case 4: return std::string("RTK Fixed, xFill");
    case 5: return std::string("RTK Float, OmniSTAR XP/HP, Location RTK, RTX");
    case 6: return texts.deadReckoning;
    default: return std::nullopt;
  }
}

std::string GGA::toString() const {
  return shared_kernel::TextForm("GGA")
      .field("messageId", messageId)
      .field("utcTime", utcTime)
      .field("latitude", latitudeDecimal())
      .field("longitude", longitudeDecimal())
      .field("quality", quality)
      .field("qualityDescription", gpsQualityDescription())
      .field("hasValidFix", hasValidFix())
      .field("satellites", satellites)
      .field("hdop", hdop)
      .field("height", height)
      .field("geoidSeparation", geoidSeparation)
      .field("dgpsAge", dgpsAge)
      .field("stationId", stationId)
      .str();
}

std::optional<NmeaData> NmeaParser::parse(std::string_view line) {
  if (!read(line)) return std::nullopt;
  // Both records exist whenever read returns true. They are copied, so the result outlasts the
  // next line.
  return NmeaData{*_rmc, *_gga};
}

bool NmeaParser::read(std::string_view line) {
  const auto star = line.find('*');
  if (star == std::string_view::npos) throw ParseError(std::string(line));
  const std::string_view sentence = line.substr(0, star);
  // Two upper-case digits and nothing else.
  const std::string_view given = line.substr(star + 1);
  // The line must end right after the two digits; a trailing carriage return or line feed makes it
  // fail.
  const int high = given.size() == 2 ? hexDigit(given[0], false) : -1;
  const int low = high >= 0 ? hexDigit(given[1], false) : -1;
  // The digits are tested first, so the split runs only when there is a checksum to compare. The
  // views in _fields point into the caller's `line` and must not be used after this call.
  if (low < 0 || checksumAndSplit(sentence, _fields) != static_cast<unsigned>(high * 16 + low)) {
    throw ParseError(std::string(line));
  }

  const std::string_view id = _fields.front();
  // Matching the ending accepts any talker, such as "$GPRMC" or "$GNRMC". A shorter RMC or another
  // kind of sentence is passed over without an error and changes no record.
  if (id.ends_with("RMC") && _fields.size() >= 12) {
    // The clock is read only when the time or the date is missing.
    const auto fields = std::span(_fields).subspan(1);
    // Mirrors the length tests in rmcTime and has to change with them; otherwise the default
    // DateTime passed below could end up in the record.
    const bool needsClock = fields[0].substr(0, fields[0].find('.')).size() < 6 || fields[8].size() < 6;
    // If this throws, neither the stored record nor the version has changed yet.
    _rmc = Gprmc::fromFields(fields, needsClock ? _clock.nowUtc() : shared_kernel::DateTime());
    ++_version;
  } else if (id.ends_with("GGA") && _fields.size() >= 15) {
    _gga = GGA::fromFields(_fields);
    ++_version;
  }
  // Tells whether both records are held, not whether this line supplied one.
  return _rmc && _gga;
}

void NmeaParser::reset() {
  _rmc.reset();
  _gga.reset();
  // Raised even when nothing was stored, so a result tied to the earlier version is dropped in any
  // case.
  ++_version;
}

}  // namespace gps
