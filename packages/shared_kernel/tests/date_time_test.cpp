/*
 * Checks DateTime's ISO and SQL texts, its parsing and its split between UTC and local values. A
 * DateTime carries both an instant and a UTC or local flag, and equality looks at both. Local
 * results depend on the process time zone, so tests that expect fixed local texts create a
 * ScopedTimeZone before making any local value.
 */
#include "shared_kernel/date_time.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "testing/scoped_time_zone.h"

using shared_kernel::DateTime;
using shared_kernel::FormatException;
using testing_support::ScopedTimeZone;

TEST(DateTime, IsoTextOfUtcValues) {
  EXPECT_EQ(DateTime::utc(2025, 3, 1, 8, 15, 30, 250).toIso8601(), "2025-03-01T08:15:30.250Z");
  // The microsecond digits appear only when they are not zero: 250 ms alone gives ".250", with 7
  // µs more ".250007".
  EXPECT_EQ(DateTime::utc(2025, 3, 1, 8, 15, 30, 250, 7).toIso8601(), "2025-03-01T08:15:30.250007Z");
  EXPECT_EQ(DateTime::utc(2025, 3, 1).toString(), "2025-03-01 00:00:00.000Z");
  // One millisecond before 1970, so the count since the epoch is negative; the fields must still
  // count forward from the start of the day.
  EXPECT_EQ(DateTime::utc(1969, 12, 31, 23, 59, 59, 999).toIso8601(), "1969-12-31T23:59:59.999Z");
}

// No zone is set, so this has to hold even where local time is UTC: the flag alone makes the two
// values unequal.
TEST(DateTime, UtcAndLocalOfTheSameInstantDiffer) {
  DateTime utc = DateTime::utc(2025, 1, 1);
  EXPECT_NE(utc, utc.toLocal());
  EXPECT_TRUE(utc.isAtSameMomentAs(utc.toLocal()));
  EXPECT_EQ(utc, utc.toLocal().toUtc());
}

TEST(DateTime, SqlTextRoundTrips) {
  ScopedTimeZone tz("Europe/Stockholm");
  struct Case {
    DateTime value;
    std::string text;
  };
  // UTC values end in "Z"; local ones carry a blank and their own offset, +01:00 in March and
  // +02:00 in July.
  const Case cases[] = {
      {DateTime::utc(2025, 3, 1, 8, 15, 30, 250), "2025-03-01T08:15:30.250Z"},
      {DateTime::utc(2025, 3, 1, 8, 15, 30, 250, 125), "2025-03-01T08:15:30.250125Z"},
      {DateTime::local(2025, 3, 1, 9, 15, 30, 250), "2025-03-01T09:15:30.250 +01:00"},
      {DateTime::local(2025, 7, 1, 9, 15, 30, 0, 42), "2025-07-01T09:15:30.000042 +02:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.toSqlText(), c.text);
    DateTime back = DateTime::fromSqlText(c.text);
    EXPECT_EQ(back, c.value) << c.text;
    EXPECT_EQ(back.isUtc(), c.value.isUtc()) << c.text;
  }
}

TEST(DateTime, SqlTextAgreesWithTheIsoFormAcrossTheCalendar) {
  ScopedTimeZone tz("America/St_Johns");  // -03:30 / -02:30
  // The values straddle the epoch and the edges of the calendar: the last microsecond of year 9999
  // and the first of 10000, the last before year 1, and a day before year 0.
  const std::int64_t micros[] = {0, 1, -1, 999, 1'000'000, -86'400'000'000LL, 1'740'816'930'250'125LL,
                                 253'402'300'799'999'999LL, 253'402'300'800'000'000LL, -62'135'596'800'000'001LL,
                                 -62'167'219'200'000'000LL - 86'400'000'000LL};
  for (std::int64_t m : micros) {
    for (bool utc : {true, false}) {
      const DateTime value = DateTime::fromMicrosecondsSinceEpoch(m, utc);
      std::string expected = value.toIso8601();
      if (!utc) {
        const int offset = value.utcOffsetSeconds();
        // The remainder is negative for a zone west of UTC, so the check is for anything but zero.
        if (offset % 60 != 0) {  // local mean time, before the zone had whole minutes
          EXPECT_THROW((void)value.toSqlText(), std::invalid_argument) << m;
          continue;
        }
        // The sign is taken off before dividing: -12600 seconds gives 3 hours and 210 % 60 = 30
        // minutes, hence " -03:30".
        const int abs = offset < 0 ? -offset : offset;
        char zone[16];
        std::snprintf(zone, sizeof zone, " %c%02d:%02d", offset < 0 ? '-' : '+', abs / 3600, abs / 60 % 60);
        expected += zone;
      }
      EXPECT_EQ(value.toSqlText(), expected) << m << (utc ? " UTC" : " local");
    }
  }
}

TEST(DateTime, SqlTextReadingRules) {
  ScopedTimeZone tz("Europe/Stockholm");
  // No offset and no "Z": read as UTC.
  EXPECT_EQ(DateTime::fromSqlText("2025-03-01T08:15:30.250"), DateTime::utc(2025, 3, 1, 8, 15, 30, 250));
  EXPECT_EQ(DateTime::fromSqlText("2025-03-01 08:15:30"), DateTime::utc(2025, 3, 1, 8, 15, 30));
  // Offsets in their accepted spellings come back local, at the right instant.
  const DateTime expected = DateTime::utc(2025, 3, 1, 8, 15).toLocal();
  EXPECT_EQ(DateTime::fromSqlText("2025-03-01T09:15:00.000 +01:00"), expected);
  EXPECT_EQ(DateTime::fromSqlText("2025-03-01T09:15:00.000+01:00"), expected);
  EXPECT_EQ(DateTime::fromSqlText("2025-03-01T09:15:00.000+0100"), expected);
  // 03:15 at -05 is 08:15 UTC; the value comes back in the machine's zone and does not keep the
  // -05.
  EXPECT_EQ(DateTime::fromSqlText("2025-03-01T03:15:00.000 -05"), expected);
}

TEST(DateTime, RefusesAnOffsetWithSeconds) {
  // Amsterdam kept local mean time, +00:19:32, until 1937.
  ScopedTimeZone tz("Europe/Amsterdam");
  DateTime old = DateTime::local(1920, 1, 15, 12);
  // 19 minutes 32 seconds are 1172 seconds, and 1172 % 60 is 32. The assertion stops the test if
  // the zone data lacks this old offset, as the refusal could then not be seen.
  ASSERT_EQ(old.utcOffsetSeconds() % 60, 32);
  try {
    (void)old.toSqlText();
    FAIL() << "expected a refusal";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot be mapped to SQL: Invalid UTC offset 0:19:32.000000");
  }
}

// Covers an empty text, a year alone, month 13, a "T" with no time, a one-digit hour, a word and a
// one-digit offset.
TEST(DateTime, ParseRejectsMalformedText) {
  for (const char* text : {"", "2025", "2025-13-01", "2025-03-01T", "2025-03-01T8:15", "yesterday",
                           "2025-03-01T08:15:30+1"}) {
    EXPECT_THROW(DateTime::parse(text), FormatException) << text;
  }
}

TEST(DateTime, FieldsOfLocalValueFollowTheTimeZone) {
  ScopedTimeZone tz("Europe/Stockholm");
  // 22:30 UTC is 00:30 the next day at +02:00, so the date moves as well as the hour; the local
  // text has no "Z".
  DateTime d = DateTime::utc(2025, 7, 1, 22, 30).toLocal();
  EXPECT_EQ(d.dateText(), "2025-07-02");
  EXPECT_EQ(d.toString(), "2025-07-02 00:30:00.000");
}
