#pragma once

#include <cstdint>
#include <string>

#include "foundation/serial_data_provider.h"
#include "shared_kernel/date_time.h"

namespace communication {

using foundation::Bytes;

// Whole numbers as big-endian bytes.
struct IntValue {
  // `width` bytes, big-endian; high bytes that do not fit are lost and
  // negative values go as two's complement. Throws FormatException
  // "int to large" above 4294967295.
  static Bytes fromInt(std::int64_t value, int width);
  // The big-endian number of all bytes (0 for none); only the last 8 count.
  static std::int64_t toInt(const Bytes& bytes);
};

// Texts as one byte per character (the low 8 bits of each UTF-16 unit, so
// characters 0 to 255 go as themselves). Decoding makes one character per byte.
struct TextValue {
  static Bytes fromText(const std::string& utf8);
  static std::string toText(const Bytes& bytes);
};

// Instants as 4-byte Unix seconds.
struct UnixTimestamp {
  // Seconds rounded to the nearest (halves away from zero).
  static Bytes fromDateTime(const shared_kernel::DateTime& time);
  // As a local date-time.
  static shared_kernel::DateTime toDateTime(const Bytes& bytes);
};

}  // namespace communication
