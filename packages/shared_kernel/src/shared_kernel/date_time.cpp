/*
 * Turns instants, held as microseconds since 1970 plus a UTC flag, into calendar fields and text
 * and back. Calendar input goes through wallMicros to a wall-clock count, from which the zone
 * offset is subtracted to get the instant; output adds the offset first and then splits the count
 * into days and time of day. Divisions that may meet a negative count go through floorDiv, which
 * keeps dates before 1970 right. Local values depend on the time zone of the process at the moment
 * of the call, as the offset is looked up each time and not stored.
 */
#include "shared_kernel/date_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace shared_kernel {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 / 1000 is 0, but
// floorDiv(-1, 1000) is -1. The remainder left for a positive divisor is therefore never negative.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the end. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306
  // and day of era 135080; 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = floorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of daysFromCivil, using the same March-based years and 400-year eras of 146097 days.
void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out leap days before dividing by 365. For 1970-01-01, day of era 135080
  // gives (135080 - 92 + 3 - 0) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the year before, so the year is moved back up for them.
  year = static_cast<int>(y + (month <= 2));
}

std::int64_t wallMicros(int year, int month, int day, int hour, int minute, int second,
                        int millisecond, int microsecond) {
  // Months outside 1..12 roll into neighbouring years, as calendar arithmetic expects.
  std::int64_t y = year + floorDiv(month - 1, 12);
  // Month 14 of 2024 becomes month 2 of 2025, and month 0 becomes month 12 of the year before.
  // Days and times are simply added, so day 30 of February 2025 comes out as March 2 and hour 24
  // as midnight of the next day.
  int m = static_cast<int>(month - 1 - floorDiv(month - 1, 12) * 12) + 1;
  std::int64_t days = daysFromCivil(y, static_cast<unsigned>(m), 1) + (day - 1);
  return days * kMicrosPerDay + ((std::int64_t{hour} * 60 + minute) * 60 + second) * kMicrosPerSecond +
         std::int64_t{millisecond} * 1000 + microsecond;
}

int localOffsetAt(std::int64_t micros) {
  std::time_t secs = static_cast<std::time_t>(floorDiv(micros, kMicrosPerSecond));
  std::tm tm{};
  // If the C library cannot convert the time, it is treated as having no offset.
  if (!localtime_r(&secs, &tm)) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

std::string pad(std::int64_t value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
  return buf;
}

std::string yearText(int year) {
  if (year >= 0 && year <= 9999) return pad(year, 4);
  // Years outside 0..9999 get a sign and six digits, as in "+012345" or "-000005", the form
  // parse() reads after a leading sign. The value is widened before it is negated so that the
  // smallest int does not overflow.
  std::string text(1, year < 0 ? '-' : '+');
  text += pad(year < 0 ? -std::int64_t{year} : year, 6);
  return text;
}

// Forward-only reader over a text it does not own. At the end peek() yields a zero character,
// which is no digit, so the number readers stop there without a length check.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : _text(text) {}
  bool atEnd() const { return _pos >= _text.size(); }
  char peek() const { return atEnd() ? '\0' : _text[_pos]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++_pos;
    return true;
  }
  // Needs exactly `count` digits. On failure `out` is untouched, but the position may have moved
  // past the digits already read, so a caller cannot retry another form from there.
  bool digits(int count, int& out) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
      char c = peek();
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
      ++_pos;
    }
    out = value;
    return true;
  }
  // Fraction digits after the point: returns microseconds (extra digits cut off).
  bool fraction(int& micros) {
    int count = 0;
    int value = 0;
    while (peek() >= '0' && peek() <= '9') {
      if (count < 6) value = value * 10 + (peek() - '0');
      ++count;
      ++_pos;
    }
    if (count == 0) return false;
    // Scales short fractions up to microseconds: "25" is read as 25 and becomes 250000, while
    // "1234567" stops at 123456.
    for (int i = count; i < 6; ++i) value *= 10;
    micros = value;
    return true;
  }
  std::size_t pos() const { return _pos; }

 private:
  std::string_view _text;
  std::size_t _pos = 0;
};

[[noreturn]] void invalid(std::string_view text) {
  throw FormatException("Invalid date format " + std::string(text));
}

// Length of a trailing offset (" +01:00", "+0100", "-05") at the end of text, or 0.
std::size_t trailingOffsetLength(std::string_view text) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t n = text.size();
  auto tryForm = [&](std::size_t len, bool colon, bool minutes) -> std::size_t {
    if (n < len) return 0;
    std::string_view tail = text.substr(n - len);
    std::size_t i = 0;
    if (tail[i] != '+' && tail[i] != '-') return 0;
    ++i;
    if (!isDigit(tail[i]) || !isDigit(tail[i + 1])) return 0;
    i += 2;
    if (minutes) {
      if (colon) {
        if (tail[i] != ':') return 0;
        ++i;
      }
      if (!isDigit(tail[i]) || !isDigit(tail[i + 1])) return 0;
    }
    return len;
  };
  // Longest form first. The date "2025-03-01" fails the first two forms but matches the third with
  // "-01", which is why the check of the text before it is needed.
  std::size_t len = tryForm(6, true, true);
  if (!len) len = tryForm(5, false, true);
  if (!len) len = tryForm(3, false, false);
  if (!len) return 0;
  // The sign of an offset must follow the time, not be the date's hyphen:
  // require a time part (a colon) before it.
  std::string_view head = text.substr(0, n - len);
  if (head.find(':') == std::string_view::npos && head.find('T') == std::string_view::npos) return 0;
  if (!head.empty() && head.back() == ' ') ++len;
  return len;
}

}  // namespace

DateTime DateTime::fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc) { return {micros, isUtc}; }

DateTime DateTime::fromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc) {
  return {millis * 1000, isUtc};
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
  return {wallMicros(year, month, day, hour, minute, second, millisecond, microsecond), true};
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
  const std::int64_t wall = wallMicros(year, month, day, hour, minute, second, millisecond, microsecond);
  // Find the instant whose local wall-clock time is `wall`; two rounds settle
  // the offset around a daylight-saving change.
  std::int64_t guess = wall - std::int64_t{localOffsetAt(wall)} * kMicrosPerSecond;
  // The first guess takes the offset as if `wall` were UTC, which may fall on the wrong side of a
  // change. If a zone goes from +1 to +2 hours at 01:00 UTC, wall time 01:30 that day is first
  // tried with +2, giving 23:30 the day before; the offset there is +1, which gives the right
  // 00:30 UTC.
  guess = wall - std::int64_t{localOffsetAt(guess)} * kMicrosPerSecond;
  return {guess, false};
}

DateTime DateTime::nowUtc() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return {std::chrono::duration_cast<std::chrono::microseconds>(now).count(), true};
}

DateTime DateTime::nowLocal() { return nowUtc().toLocal(); }

// Floors, so an instant one microsecond before the epoch is millisecond -1 and not 0.
std::int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(_micros, 1000); }

int DateTime::utcOffsetSeconds() const { return _isUtc ? 0 : localOffsetAt(_micros); }

DateTime::Fields DateTime::fields() const {
  const std::int64_t wall = _micros + std::int64_t{utcOffsetSeconds()} * kMicrosPerSecond;
  const std::int64_t days = floorDiv(wall, kMicrosPerDay);
  // Always within 0 and one day, also before 1970: -1 microsecond in UTC gives day -1 and a rest
  // of 86399999999, which is 1969-12-31 23:59:59.999999.
  std::int64_t rest = wall - days * kMicrosPerDay;
  Fields f{};
  civilFromDays(days, f.year, f.month, f.day);
  f.microsecond = static_cast<int>(rest % 1000);
  f.millisecond = static_cast<int>((rest / 1000) % 1000);
  std::int64_t secs = rest / kMicrosPerSecond;
  f.second = static_cast<int>(secs % 60);
  f.minute = static_cast<int>((secs / 60) % 60);
  f.hour = static_cast<int>(secs / 3600);
  return f;
}

std::string DateTime::dateText() const {
  Fields f = fields();
  return yearText(f.year) + "-" + pad(f.month, 2) + "-" + pad(f.day, 2);
}

static std::string formatWith(const DateTime& d, char separator) {
  DateTime::Fields f = d.fields();
  std::string text = d.dateText();
  text += separator;
  text += pad(f.hour, 2) + ":" + pad(f.minute, 2) + ":" + pad(f.second, 2) + "." + pad(f.millisecond, 3);
  if (f.microsecond != 0) text += pad(f.microsecond, 3);
  if (d.isUtc()) text += "Z";
  return text;
}

std::string DateTime::toIso8601() const { return formatWith(*this, 'T'); }

std::string DateTime::toString() const { return formatWith(*this, ' '); }

DateTime DateTime::parse(std::string_view text) {
  Scanner s(text);
  int sign = 1;
  int year = 0;
  if (s.take('+')) {
    if (!s.digits(6, year)) invalid(text);
  } else if (s.take('-')) {
    sign = -1;
    if (!s.digits(6, year)) invalid(text);
  } else if (!s.digits(4, year)) {
    invalid(text);
  }
  year *= sign;
  int month = 0, day = 0;
  if (!s.take('-') || !s.digits(2, month) || !s.take('-') || !s.digits(2, day)) invalid(text);
  // The day is checked against 31 only, not against the length of the month; wallMicros carries
  // any surplus into the next month.
  if (month < 1 || month > 12 || day < 1 || day > 31) invalid(text);
  int hour = 0, minute = 0, second = 0, micros = 0;
  if (s.take('T') || s.take(' ') || s.take('t')) {
    if (!s.digits(2, hour) || !s.take(':') || !s.digits(2, minute)) invalid(text);
    if (s.take(':')) {
      if (!s.digits(2, second)) invalid(text);
      if (s.take('.') || s.take(',')) {
        if (!s.fraction(micros)) invalid(text);
      }
    }
    // Hour 24 is let through and rolls into the next day.
    if (hour > 24 || minute > 59 || second > 59) invalid(text);
  }
  bool hasZone = false;
  int offsetSeconds = 0;
  if (s.take('Z') || s.take('z')) {
    hasZone = true;
  } else if (!s.atEnd()) {
    s.take(' ');
    int offSign = 1;
    if (s.take('-')) {
      offSign = -1;
    } else if (!s.take('+')) {
      invalid(text);
    }
    int oh = 0, om = 0;
    if (!s.digits(2, oh)) invalid(text);
    // Minutes of the offset may be missing, as in "-05", and then count as 0.
    if (!s.atEnd()) {
      s.take(':');
      if (!s.digits(2, om)) invalid(text);
    }
    if (om > 59) invalid(text);
    hasZone = true;
    offsetSeconds = offSign * (oh * 3600 + om * 60);
  }
  // The whole text must be used up, so anything after the zone is refused.
  if (!s.atEnd()) invalid(text);
  const std::int64_t wall = wallMicros(year, month, day, hour, minute, second, 0, micros);
  // The offset is subtracted to reach UTC: 10:00 with "+01:00" is 09:00 UTC. The offset itself is
  // not kept.
  if (hasZone) return {wall - std::int64_t{offsetSeconds} * kMicrosPerSecond, true};
  // No zone: local wall-clock time.
  return local(year, month, day, hour, minute, second, 0, micros);
}

namespace {

// Writes `value` as `width` decimal digits (zero-padded) at `out`.
char* putDigits(char* out, std::int64_t value, int width) {
  // Fills from the last digit backwards. The value must not be negative, and digits beyond `width`
  // are dropped from the front.
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

std::size_t DateTime::writeSqlText(char (&buffer)[kSqlTextCapacity]) const {
  const int offset = utcOffsetSeconds();
  const int absOffset = offset < 0 ? -offset : offset;
  // The stored form has no seconds in its offset, so such a value could not be read back as the
  // same instant. The check comes before anything is written to the buffer.
  if (offset % 60 != 0) {
    throw std::invalid_argument("Cannot be mapped to SQL: Invalid UTC offset " +
                                std::string(offset < 0 ? "-" : "") + std::to_string(absOffset / 3600) + ":" +
                                pad((absOffset / 60) % 60, 2) + ":" + pad(absOffset % 60, 2) + ".000000");
  }
  // The calendar fields of the wall-clock time, as fields() gives them.
  const std::int64_t wall = _micros + std::int64_t{offset} * kMicrosPerSecond;
  const std::int64_t days = floorDiv(wall, kMicrosPerDay);
  const std::int64_t rest = wall - days * kMicrosPerDay;
  int year = 0, month = 0, day = 0;
  civilFromDays(days, year, month, day);
  const std::int64_t secs = rest / kMicrosPerSecond;

  // The longest text is 36 characters, within the capacity of 48: 7 for a signed year, 6 for month
  // and day, 9 for "T" and the time, 7 for the fraction and 7 for the blank and offset.
  char* out = buffer;
  if (year >= 0 && year <= 9999) {
    out = putDigits(out, year, 4);
  } else {
    *out++ = year < 0 ? '-' : '+';
    out = putDigits(out, year < 0 ? -std::int64_t{year} : year, 6);
  }
  *out++ = '-';
  out = putDigits(out, month, 2);
  *out++ = '-';
  out = putDigits(out, day, 2);
  *out++ = 'T';
  out = putDigits(out, secs / 3600, 2);
  *out++ = ':';
  out = putDigits(out, (secs / 60) % 60, 2);
  *out++ = ':';
  out = putDigits(out, secs % 60, 2);
  *out++ = '.';
  out = putDigits(out, (rest / 1000) % 1000, 3);
  if (rest % 1000 != 0) out = putDigits(out, rest % 1000, 3);
  if (_isUtc) {
    *out++ = 'Z';
  } else {
    *out++ = ' ';
    *out++ = offset < 0 ? '-' : '+';
    out = putDigits(out, absOffset / 3600, 2);
    *out++ = ':';
    out = putDigits(out, (absOffset / 60) % 60, 2);
  }
  return static_cast<std::size_t>(out - buffer);
}

std::string DateTime::toSqlText() const {
  char buffer[kSqlTextCapacity];
  // The length must be passed along because the buffer has no terminating zero.
  return std::string(buffer, writeSqlText(buffer));
}

DateTime DateTime::fromSqlText(std::string_view text) {
  // parse() returns a UTC value for a text with an offset; toLocal() keeps the instant and changes
  // only the flag. Its fields then follow this machine's zone, which may differ from the stored
  // offset.
  if (trailingOffsetLength(text) > 0) return parse(text).toLocal();
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) return parse(text);
  std::string withZone(text);
  // Without the added "Z", parse() would read the text as local wall-clock time.
  withZone += 'Z';
  return parse(withZone);
}

}  // namespace shared_kernel
