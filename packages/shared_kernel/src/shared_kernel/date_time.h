#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared_kernel/coded_error.h"

namespace shared_kernel {

// A text that is not a date-time in one of the accepted forms.
class FormatException : public CodedError {
 public:
  static constexpr const char* kCode = "format";
  explicit FormatException(const std::string& message) : CodedError(kCode, message) {}
};

// An instant with microsecond resolution and a flag saying whether it is
// meant as UTC or as the local wall-clock time of this machine. Both take
// part in equality: the same instant held as UTC and as local time are two
// different values.
class DateTime {
 public:
  DateTime() = default;

  static DateTime fromMicrosecondsSinceEpoch(std::int64_t micros, bool isUtc);
  static DateTime fromMillisecondsSinceEpoch(std::int64_t millis, bool isUtc);
  // Calendar fields read as UTC.
  static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0, int microsecond = 0);
  // Calendar fields read as local wall-clock time.
  static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);
  static DateTime nowUtc();
  static DateTime nowLocal();

  std::int64_t microsecondsSinceEpoch() const { return _micros; }
  std::int64_t millisecondsSinceEpoch() const;
  bool isUtc() const { return _isUtc; }

  DateTime toUtc() const { return {_micros, true}; }
  DateTime toLocal() const { return {_micros, false}; }

  // Offset of the held wall-clock time from UTC in seconds: 0 for UTC values,
  // the local time zone's offset at this instant otherwise.
  int utcOffsetSeconds() const;

  DateTime addMicroseconds(std::int64_t micros) const { return {_micros + micros, _isUtc}; }
  DateTime addMilliseconds(std::int64_t millis) const { return addMicroseconds(millis * 1000); }
  DateTime addSeconds(std::int64_t seconds) const { return addMicroseconds(seconds * 1000000); }
  // Microseconds from `other` to this instant.
  std::int64_t microsecondsSince(const DateTime& other) const { return _micros - other._micros; }

  bool isBefore(const DateTime& other) const { return _micros < other._micros; }
  bool isAfter(const DateTime& other) const { return _micros > other._micros; }
  bool isAtSameMomentAs(const DateTime& other) const { return _micros == other._micros; }

  struct Fields {
    int year, month, day, hour, minute, second, millisecond, microsecond;
  };
  // Calendar fields of the held wall-clock time (UTC or local).
  Fields fields() const;

  // ISO-8601: "2025-03-01T08:15:30.250Z" for UTC, no zone for local time;
  // milliseconds always, microseconds only when not zero.
  std::string toIso8601() const;
  // The plain text form used in log lines: "2025-03-01 08:15:30.250Z".
  std::string toString() const;
  // "yyyy-mm-dd" of the held wall-clock time.
  std::string dateText() const;

  // Parses ISO-8601 date-times: "yyyy-mm-dd", optionally followed by "T" or a
  // blank and hh:mm[:ss[.fraction]], optionally followed by "Z" or an offset
  // (optional blank, sign, hh, optional [:]mm). A text with a zone is a UTC
  // value; a text without one is local wall-clock time.
  static DateTime parse(std::string_view text);

  // Storage form of the local database: UTC values as toIso8601(), local
  // values as their wall-clock time, a blank and "+hh:mm". Throws
  // std::invalid_argument for a local offset that is not whole minutes.
  std::string toSqlText() const;
  // toSqlText written into `out` (no terminating zero), for writers that
  // bind many values: one clock lookup and no allocation. Returns the length.
  static constexpr std::size_t kSqlTextCapacity = 48;
  std::size_t writeSqlText(char (&out)[kSqlTextCapacity]) const;
  // Reading rule of the local database: a text ending in an offset is local,
  // anything else is UTC ("Z" appended when missing).
  static DateTime fromSqlText(std::string_view text);

  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  DateTime(std::int64_t micros, bool isUtc) : _micros(micros), _isUtc(isUtc) {}

  std::int64_t _micros = 0;
  bool _isUtc = true;
};

}  // namespace shared_kernel

template <>
struct std::hash<shared_kernel::DateTime> {
  std::size_t operator()(const shared_kernel::DateTime& d) const noexcept {
    return std::hash<std::int64_t>()(d.microsecondsSinceEpoch()) * 31 + (d.isUtc() ? 1 : 0);
  }
};
