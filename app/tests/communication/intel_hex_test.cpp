/*
 * Tests IntelHex::parse, which turns Intel HEX text into one contiguous image with a start
 * address. The record helper builds lines with a valid checksum, so a test fails for the reason it
 * names, and parseError turns a thrown HexFormatException into a value whose message and line can
 * be compared. The cases cover address extension, gaps, overwrites, the limit on the image span
 * and the line number given with an error.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "communication/bootloader/intel_hex.h"

using namespace communication;

namespace {

// One record with its checksum.
std::string record(int type, int address, const Bytes& data) {
  // The length and address are cut to the one and two bytes a record has for them, so a higher
  // address needs a type 2 or type 4 record before it.
  Bytes bytes{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
              static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(type)};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (auto b : bytes) sum += b;
  // The checksum brings the sum of all bytes to 0 modulo 256. For record(0, 0x8000, {1}) the sum
  // is 0x82 and the checksum 0x7E. The outer modulo maps 256 to 0 when the sum is already a
  // multiple of 256.
  bytes.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
  std::string text = ":";
  char hex[3];
  for (auto b : bytes) {
    std::snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  return text;
}

HexFormatException parseError(const std::string& text) {
  try {
    IntelHex::parse(text);
  } catch (const HexFormatException& e) {
    return e;
  }
  return HexFormatException("no error", std::nullopt);
}

}  // namespace

TEST(IntelHex, ExtendedLinearAddressAndTwoDataRecords) {
  const std::string text = record(4, 0, {0x00, 0x00}) + "\r\n" + record(0, 0x8000, Bytes(16, 0xAA)) + "\r\n" +
                           record(0, 0x8020, Bytes(16, 0xBB)) + "\r\n" + ":00000001FF\r\n";
  const auto image = IntelHex::parse(text);
  EXPECT_EQ(image.start, 0x8000);
  ASSERT_EQ(image.data.size(), 48u);
  EXPECT_EQ(image.data[0], 0xAA);
  // The records cover 0x8000 to 0x800F and 0x8020 to 0x802F. The 16 bytes between them are filled
  // with 0xFF, which gives 48 bytes in total.
  for (int i = 16; i < 32; ++i) EXPECT_EQ(image.data[static_cast<std::size_t>(i)], 0xFF);
  EXPECT_EQ(image.data[47], 0xBB);
}

TEST(IntelHex, SegmentAddressesOverwritesAndNoEndRecord) {
  // Segment 0x0800 times 16 gives the base 0x8000. The later record at 0x8001 replaces the 2 with
  // 9, and the type 5 record adds no data.
  const std::string text = record(2, 0, {0x08, 0x00}) + "\n" + record(0, 0x0000, {1, 2, 3}) + "\n" +
                           record(0, 0x0001, {9}) + "\n" + record(5, 0, {0, 0, 0x80, 0});
  const auto image = IntelHex::parse(text);
  EXPECT_EQ(image.start, 0x8000);
  EXPECT_EQ(image.data, (Bytes{1, 9, 3}));
}

TEST(IntelHex, AddressSpanBeyondTheFlashIsRefusedWithItsLine) {
  // Five lines that once asked for a 4 GiB image.
  const std::string far = record(0, 0x0000, {1}) + "\n" + record(4, 0, {0xFF, 0xFF}) + "\n" +
                          record(0, 0xFFFF, {2}) + "\n" + record(0, 0x0001, {3}) + "\n:00000001FF\n";
  const auto error = parseError(far);
  EXPECT_EQ(error.message(), "the addresses span more than the flash holds (1048576 bytes)");
  EXPECT_EQ(error.line(), 3);
  // Just within the bound, and just beyond a smaller one.
  const std::string edge = record(4, 0, {0x00, 0x01}) + "\n" + record(0, 0x0000, {1}) + "\n" +
                           record(4, 0, {0x00, 0x10}) + "\n" + record(0, 0xFFFF, {2}) + "\n";
  // The bytes lie at 0x10000 and 0x10FFFF. Counting both ends, the span is 0x100000, exactly the
  // limit.
  EXPECT_EQ(IntelHex::parse(edge).data.size(), 1024u * 1024u);
  try {
    IntelHex::parse(edge, 1024 * 1024 - 1);
    FAIL() << "a span one byte too large was accepted";
  } catch (const HexFormatException& e) {
    EXPECT_EQ(e.line(), 4);
  }
}

TEST(IntelHex, FormatErrorsCarryTheirLineNumber) {
  const std::string data = record(0, 0x8000, {1});
  struct Case {
    std::string text;
    std::string message;
    std::optional<int> line;
  };
  for (const auto& c : std::vector<Case>{
           {":00000001FE", "checksum wrong", 1},
           {data + "\n\n" + ":00000001FF\n" + data, "data after the end record", 4},
           {data + "\nhello world", "not a record: hello world", 2},
           {":0000000", "not a record: :0000000", 1},
           {":000000001FF", "not a record: :000000001FF", 1},  // even length
           {"X01800000FF80", "not a record: X01800000FF80", 1},
           {":02800000017D", "length wrong", 1},
           {record(7, 0, {}), "record type 7", 1},
           {":0000000G01FF", "not a hexadecimal byte: 0G", 1},
       }) {
    const auto error = parseError(c.text);
    EXPECT_EQ(error.message(), c.message) << c.text;
    EXPECT_EQ(error.line(), c.line) << c.text;
  }
  const auto none = parseError(":00000001FF\n");
  EXPECT_EQ(none.message(), "no data");
  // That an image is empty is known only after the whole text, so this error has no line. Where
  // there is one, what() appends it and message() leaves it out.
  EXPECT_FALSE(none.line().has_value());
  EXPECT_STREQ(parseError(":00000001FE").what(), "checksum wrong (line 1)");
}
