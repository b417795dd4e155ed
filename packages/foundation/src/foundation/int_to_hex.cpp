/*
 * Formats through snprintf; the longest result, "0x" and 16 digits, fits the buffer.
 */
#include "foundation/int_to_hex.h"

#include <cstdio>

namespace foundation {

std::string intToHex(std::uint64_t value) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%02llX", static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace foundation
