#pragma once

#include <cstdint>
#include <string>

namespace foundation {

// "0x" followed by the upper-case hexadecimal digits of value, padded on the
// left with "0" to at least two digits: 0 -> "0x00", 255 -> "0xFF", 4096 -> "0x1000".
std::string intToHex(std::uint64_t value);

}  // namespace foundation
