// Random bytes and random chunkings through the splitter and the parser:
// nothing may crash or read out of bounds (the sanitizers watch), and good
// frames mixed into the noise are still found after it.
#include <random>

#include <gtest/gtest.h>

#include "communication/protocol/osi_stack/byte_list_to_token_list.h"
#include "communication/protocol/osi_stack/physical_bytes.h"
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

}  // namespace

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
