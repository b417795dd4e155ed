// Random bytes and random chunkings through the splitter and the parser:
// nothing may crash or read out of bounds (the sanitizers watch), and good
// frames mixed into the noise are still found after it.
#include <random>

#include <gtest/gtest.h>

#include "communication/protocol/osi_stack/byte_list_to_token_list.h"
#include "communication/protocol/osi_stack/physical_bytes.h"
#include "communication/protocol/osi_stack/protocol_data_unit.h"
#include "communication/types/format_exception.h"
#include "testing/module_simulator.h"

using namespace communication;

namespace {

int parseAll(ByteListToTokenList& splitter, const Bytes& chunk, int& parsed) {
  int errors = 0;
  for (const auto& frame : splitter.feed(chunk)) {
    try {
      parseResponseFrame(frame);
      ++parsed;
    } catch (const CrcErrorException&) {
      ++errors;
    } catch (const FormatException&) {
      ++errors;
    }
  }
  return errors;
}

// The frame layers one by one, as the wire format describes them: the
// command, the network packet (device 1), the data-link frame, the physical
// bytes.
Bytes layeredCommandFrame(int frameId, const QuarnelCommand& command) {
  NetworkPacket packet;
  packet.id = 1;
  packet.data = command.serialize();
  return PhysicalBytes::getTransmitBytes(packet.serialize(), frameId);
}

// A received frame through the layers one by one; an error as its type and
// message.
std::string layeredResponse(const Bytes& frame) {
  try {
    DatalinkFrame datalink;
    datalink.setData(PhysicalBytes::getReceivedBytes(frame));
    NetworkPacket packet;
    packet.setData(datalink.data);
    return QuarnelResponse::fromList(packet.data, datalink.id).toString();
  } catch (const CrcErrorException& e) {
    return std::string("crc: ") + e.what();
  } catch (const FormatException& e) {
    return std::string("format: ") + e.what();
  }
}

std::string directResponse(const Bytes& frame) {
  try {
    return parseResponseFrame(frame).toString();
  } catch (const CrcErrorException& e) {
    return std::string("crc: ") + e.what();
  } catch (const FormatException& e) {
    return std::string("format: ") + e.what();
  }
}

}  // namespace

// The one-pass encoder and the in-place reader against the layers one by
// one: the same bytes out and the same responses (or errors) in, also where
// escapes fall on LEN, the frame id, the payload and the check byte.
TEST(FrameFuzz, OnePassFramesMatchTheLayersOneByOne) {
  std::mt19937 rng(30);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::uint8_t special[] = {0x12, 0x7D};
  const QuarnelCommandId commands[] = {QuarnelCommandId::PING, QuarnelCommandId::SET_BOLD_LEVEL,
                                       QuarnelCommandId::PROG_FLASH_MEM, QuarnelCommandId::SET_PRINT_STRING,
                                       QuarnelCommandId::unknownCommandType};
  for (int round = 0; round < 700; ++round) {
    // Lengths around the escaped LEN bytes (0x12 - 3, 0x7D - 3) and past one byte of LEN.
    const std::size_t lengths[] = {0, 1, 0x0F, 0x7A, 128, 0x10F, static_cast<std::size_t>(byte(rng) % 200)};
    Bytes payload(lengths[round % 7]);
    for (auto& b : payload) b = byte(rng) < 32 ? special[byte(rng) % 2] : static_cast<std::uint8_t>(byte(rng));
    const int frameId = round % 5 == 0 ? special[round % 2] : byte(rng);
    const QuarnelCommand command{commands[round % 5], payload};
    ASSERT_EQ(commandFrameBytes(frameId, command), layeredCommandFrame(frameId, command)) << "round " << round;

    // A module frame, whole, with its check byte changed, or cut short.
    Bytes frame = testing_support::moduleFrameBytes(frameId, byte(rng) % 4, byte(rng) % 8, payload);
    ByteListToTokenList splitter;
    auto frames = splitter.feed(frame);
    ASSERT_EQ(frames.size(), 1u);
    Bytes received = frames[0];
    if (round % 3 == 1) received.back() ^= 0x01;
    if (round % 3 == 2) received.resize(static_cast<std::size_t>(byte(rng)) % std::min<std::size_t>(received.size(), 8));
    if (round % 3 == 2 && !received.empty()) {
      // A check byte that passes, so the length is what fails.
      received.back() = 0;
      received.back() = PhysicalBytes::calculateCrc(received);
    }
    EXPECT_EQ(directResponse(received), layeredResponse(received)) << "round " << round;
  }
}

TEST(FrameFuzz, RandomBytesInRandomChunksNeverBreakTheReceivePath) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> chunkSize(1, 64);
  // Bias towards the bytes that steer the splitter.
  const std::uint8_t special[] = {0x12, 0x7D, 0x00, 0x01, 0x04};
  for (int round = 0; round < 200; ++round) {
    ByteListToTokenList splitter;
    Bytes noise(static_cast<std::size_t>(2000 + round * 10));
    for (auto& b : noise) b = byte(rng) < 64 ? special[byte(rng) % 5] : static_cast<std::uint8_t>(byte(rng));
    int parsed = 0;
    for (std::size_t at = 0; at < noise.size();) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(chunkSize(rng)), noise.size() - at);
      parseAll(splitter, Bytes(noise.begin() + at, noise.begin() + at + n), parsed);
      at += n;
    }
    // After any noise, a start byte resynchronises: a good frame parses.
    const Bytes good{0x12, 0x00, 0x04, 0x02, 0x01, 0x01, 0x00, 0x06};
    int after = 0;
    parseAll(splitter, good, after);
    parseAll(splitter, good, after);
    EXPECT_GE(after, 1) << "round " << round;
  }
}

TEST(FrameFuzz, RandomFramesWithRandomPayloadsRoundTrip) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 500; ++round) {
    Bytes payload(static_cast<std::size_t>(byte(rng) % 40));
    for (auto& b : payload) b = static_cast<std::uint8_t>(byte(rng));
    const int frameId = byte(rng);
    // A module frame built as the simulated module builds it.
    const Bytes wire = testing_support::moduleFrameBytes(frameId, 1, 0, payload);

    ByteListToTokenList splitter;
    std::vector<Bytes> frames;
    for (std::size_t at = 0; at < wire.size();) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(1 + byte(rng) % 7), wire.size() - at);
      for (auto& f : splitter.feed(Bytes(wire.begin() + at, wire.begin() + at + n))) frames.push_back(f);
      at += n;
    }
    ASSERT_EQ(frames.size(), 1u);
    const auto response = parseResponseFrame(frames[0]);
    EXPECT_EQ(response.frameId, frameId);
    EXPECT_EQ(response.payload.payload, payload);
  }
}
