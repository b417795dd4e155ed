/*
 * Turns the text of an Intel HEX file into one gap-free byte image. parse() takes the text line by
 * line, checks each record and puts its bytes into an address-ordered map, and only then lays the
 * map out as the image. Record order matters, because a base address record shifts the data
 * records after it.
 */
#include "communication/bootloader/intel_hex.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace communication {
namespace {

// Also takes off the carriage return that a CRLF file leaves at the end of each line.
std::string trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The base class is built first, so `message` is still whole there and is moved only afterwards.
// message() therefore gives the text without the line number.
HexFormatException::HexFormatException(std::string message, std::optional<int> line)
    : FormatException(line ? message + " (line " + std::to_string(*line) + ")" : message),
      _message(std::move(message)),
      _line(line) {}

IntelHex IntelHex::parse(const std::string& text, std::int64_t maxSpan) {
  // Sorted keys give the lowest and highest address directly. An address given twice keeps the
  // later byte.
  std::map<std::int64_t, std::uint8_t> bytes;
  std::int64_t base = 0;
  bool ended = false;
  int lineNumber = 0;
  std::size_t at = 0;
  // The `<=` lets the last line count without a line feed; `at` then becomes size + 1 and ends the
  // loop.
  while (at <= text.size()) {
    const std::size_t lf = text.find('\n', at);
    const std::string raw = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    at = lf == std::string::npos ? text.size() + 1 : lf + 1;
    ++lineNumber;
    const std::string line = trim(raw);
    if (line.empty()) continue;
    if (ended) throw HexFormatException("data after the end record", lineNumber);
    // A colon and at least five bytes make 11 characters, and whole bytes after the colon make the
    // length odd, as in ":00000001FF".
    if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) {
      throw HexFormatException("not a record: " + line, lineNumber);
    }
    Bytes record;
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
      const int hi = hexDigit(line[i]), lo = hexDigit(line[i + 1]);
      if (hi < 0 || lo < 0) throw HexFormatException("not a hexadecimal byte: " + line.substr(i, 2), lineNumber);
      record.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    // The checksum byte brings the sum to a multiple of 256: 00+00+00+01+FF is 256.
    unsigned sum = 0;
    for (auto b : record) sum += b;
    if (sum % 256 != 0) throw HexFormatException("checksum wrong", lineNumber);
    const std::size_t count = record[0];
    // The five are the count, two address bytes, the type and the checksum.
    if (record.size() != count + 5) throw HexFormatException("length wrong", lineNumber);
    const std::int64_t address = record[1] * 256 + record[2];
    const int type = record[3];
    switch (type) {
      case 0: {
        if (count == 0) break;
        const std::int64_t first = base + address;
        const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
        const std::int64_t low = bytes.empty() ? first : std::min(first, bytes.begin()->first);
        const std::int64_t high = bytes.empty() ? last : std::max(last, bytes.rbegin()->first);
        // Checked before storing, since two far-apart bytes would make a huge image: 0x8000 and
        // 0x108000 span 1048577 bytes, one over the default limit.
        if (high - low + 1 > maxSpan) {
          throw HexFormatException("the addresses span more than the flash holds (" + std::to_string(maxSpan) +
                                       " bytes)",
                                   lineNumber);
        }
        for (std::size_t k = 0; k < count; ++k) bytes[first + static_cast<std::int64_t>(k)] = record[4 + k];
        break;
      }
      case 1: ended = true; break;
      case 2:
        if (count < 2) throw HexFormatException("length wrong", lineNumber);
        base = (record[4] * 256 + record[5]) * 16;
        break;
      case 4:
        if (count < 2) throw HexFormatException("length wrong", lineNumber);
        // Widened first, as 0xFFFF * 65536 does not fit a 32-bit int.
        base = static_cast<std::int64_t>(record[4] * 256 + record[5]) * 65536;
        break;
      case 3:
      case 5: break;
      default: throw HexFormatException("record type " + std::to_string(type), lineNumber);
    }
  }
  if (bytes.empty()) throw HexFormatException("no data", std::nullopt);
  IntelHex image;
  image.start = bytes.begin()->first;
  const std::int64_t end = bytes.rbegin()->first;
  // Data at only 0x8000 and 0x8003 gives four bytes, the middle two 0xFF.
  image.data.assign(static_cast<std::size_t>(end - image.start + 1), 0xFF);
  for (const auto& [address, value] : bytes) image.data[static_cast<std::size_t>(address - image.start)] = value;
  return image;
}

}  // namespace communication
