/*
 * Checks the wire format of command and response frames byte by byte, in both directions. Outgoing
 * frames are compared with literal bytes from commandFrameBytes. Incoming bytes go through a
 * ByteListToTokenList, which cuts them into unescaped frames without the start byte, and then
 * through parseResponseFrame. The helpers turn each frame into one Outcome, so a test can compare
 * the number, order and kind of results. The splitter holds a partly received frame between calls,
 * so chunks of one stream must go to the same splitter in order.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "communication/protocol/osi_stack/byte_list_to_token_list.h"
#include "communication/protocol/osi_stack/physical_bytes.h"
#include "communication/protocol/osi_stack/protocol_data_unit.h"
#include "communication/types/format_exception.h"

using namespace communication;

namespace {

// What the receive path makes of the bytes: responses, or the name of the
// error raised for a frame.
using Outcome = std::variant<QuarnelResponse, std::string>;

// The splitter comes in by reference because a frame may begin in one chunk and end in a later
// one. An exception covers one frame only: it becomes a string in the result and the loop goes on,
// so errors and responses keep their wire order.
std::vector<Outcome> receive(ByteListToTokenList& splitter, const Bytes& chunk) {
  std::vector<Outcome> out;
  for (const auto& frame : splitter.feed(chunk)) {
    try {
      out.emplace_back(parseResponseFrame(frame));
    } catch (const CrcErrorException&) {
      out.emplace_back(std::string("crc"));
    } catch (const FormatException&) {
      out.emplace_back(std::string("format"));
    }
  }
  return out;
}

// One splitter serves all the chunks of a call and a new one is made for the next call, so no half
// frame leaks from one case into another.
std::vector<Outcome> receiveChunks(const std::vector<Bytes>& chunks) {
  ByteListToTokenList splitter;
  std::vector<Outcome> all;
  for (const auto& c : chunks) {
    auto some = receive(splitter, c);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

QuarnelResponse okResponse(int frameId, Bytes payload = {}) {
  return {frameId, ResponseMessageType::response, ResponseStatus::frameOk, Payload{std::move(payload)}};
}

// After the start byte come two LEN bytes, high byte first, then LEN bytes of content and a check
// byte. LEN is 4 here (02 01 01 00), and the check byte is the XOR of everything between it and
// the start byte: 00^04^02^01^01^00 = 06. In the escaped frame below, the added 0x7D counts
// neither in LEN nor in the XOR: 04^12^01^01^00 = 16.
const Bytes kOkFrame{0x12, 0x00, 0x04, 0x02, 0x01, 0x01, 0x00, 0x06};
// Frame id 0x12 answered: the id is escaped on the wire.
const Bytes kEscapedFrame{0x12, 0x00, 0x04, 0x7D, 0x12, 0x01, 0x01, 0x00, 0x16};

}  // namespace

TEST(FrameFormat, CommandFramesHaveTheirWireBytes) {
  EXPECT_EQ(commandFrameBytes(1, {QuarnelCommandId::PING, {}}), (Bytes{0x12, 0x00, 0x03, 0x01, 0x33, 0x01, 0x30}));
  // The frame id 0x12 is escaped, the start byte is not.
  EXPECT_EQ(commandFrameBytes(18, {QuarnelCommandId::SET_BOLD_LEVEL, {5}}),
            (Bytes{0x12, 0x00, 0x04, 0x7D, 0x12, 0x1F, 0x01, 0x05, 0x0D}));
  // A check byte of 0x12 is escaped like any other byte.
  EXPECT_EQ(commandFrameBytes(0x23, {QuarnelCommandId::PING, {}}),
            (Bytes{0x12, 0x00, 0x03, 0x23, 0x33, 0x01, 0x7D, 0x12}));
}

// LEN counts three bytes besides the text, so 15 characters give 18, which is 0x12, the start
// byte's own value. Unescaped, it would look like the start of a new frame.
TEST(FrameFormat, FifteenBytePrintStringEscapesItsLenByte) {
  const Bytes text(15, 'A');
  const Bytes wire = commandFrameBytes(1, {QuarnelCommandId::SET_PRINT_STRING, text});
  ASSERT_GE(wire.size(), 4u);
  EXPECT_EQ((Bytes{wire[0], wire[1], wire[2], wire[3]}), (Bytes{0x12, 0x00, 0x7D, 0x12}));

  // The module's splitter rules give back the unstuffed frame.
  ByteListToTokenList splitter;
  const auto frames = splitter.feed(wire);
  ASSERT_EQ(frames.size(), 1u);
  // The frame holds two LEN bytes, 18 bytes of content and the check byte, 21 in all. The start
  // byte and the escape are gone.
  EXPECT_EQ(frames[0].size(), 18u + 3u);
  EXPECT_TRUE(PhysicalBytes::checksumValid(frames[0]));
}

// In both records the id is the byte in front: setData takes it off the data and serialize puts it
// back. The texts differ in that the packet prints its data in hex and the frame in decimal.
TEST(FrameFormat, LayerRecordsAndHelpers) {
  NetworkPacket packet;
  packet.setData({1, 0x33, 0x0A});
  EXPECT_EQ(packet.id, 1);
  EXPECT_EQ(packet.toString(), "NetworkPacket(deviceId: 1, data: [0x33, 0x0a])");
  DatalinkFrame frame;
  frame.id = 2;
  frame.data = {1, 1, 0};
  EXPECT_EQ(frame.toString(), "DatalinkFrame(frameId: 2, data: [1, 1, 0])");
  EXPECT_EQ(frame.serialize(), (Bytes{2, 1, 1, 0}));
  // XOR over no bytes leaves the starting value 0.
  EXPECT_EQ(PhysicalBytes::calculateCrc({}), 0);
  EXPECT_EQ(ByteStuffer().stuff({0x12, 0x7D, 0x13}), (Bytes{0x7D, 0x12, 0x7D, 0x7D, 0x13}));
}

TEST(FrameFormat, AResponseFrameParsesWhole) {
  const auto out = receiveChunks({kOkFrame});
  ASSERT_EQ(out.size(), 1u);
  // std::get throws if the outcome holds the other alternative, so it also proves that the frame
  // parsed and was not reported as an error.
  EXPECT_EQ(std::get<QuarnelResponse>(out[0]), okResponse(2));
}

TEST(FrameFormat, AFrameSplitAnywhereParsesOnce) {
  for (const Bytes& wire : {kOkFrame, kEscapedFrame}) {
    const int frameId = wire == kOkFrame ? 2 : 0x12;
    // The first and last cuts leave one chunk empty, so an empty feed must neither lose nor repeat
    // a frame. For the escaped frame, the cut at 4 separates 0x7D from the byte it escapes.
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
      const auto out = receiveChunks({Bytes(wire.begin(), wire.begin() + cut), Bytes(wire.begin() + cut, wire.end())});
      ASSERT_EQ(out.size(), 1u) << "cut at " << cut;
      EXPECT_EQ(std::get<QuarnelResponse>(out[0]), okResponse(frameId)) << "cut at " << cut;
    }
    // One byte per chunk makes the splitter carry its state across each step of the frame, LEN and
    // escape included.
    std::vector<Bytes> single;
    for (auto b : wire) single.push_back({b});
    const auto out = receiveChunks(single);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<QuarnelResponse>(out[0]), okResponse(frameId));
  }
}

TEST(FrameFormat, TwoFramesInOneChunkGiveTwoResponsesInOrder) {
  Bytes both = kEscapedFrame;
  both.insert(both.end(), kOkFrame.begin(), kOkFrame.end());
  const auto out = receiveChunks({both});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<QuarnelResponse>(out[0]).frameId, 0x12);
  EXPECT_EQ(std::get<QuarnelResponse>(out[1]).frameId, 2);
}

TEST(FrameFormat, ChangedCheckByteRaisesCrcErrorAndTheNextFrameParses) {
  Bytes bad = kOkFrame;
  // This turns 0x06 into 0x07, which is neither the start nor the escape byte, so the frame is
  // still cut out whole and only its checksum fails.
  bad.back() ^= 0x01;
  EXPECT_THROW(PhysicalBytes::getReceivedBytes({0x00, 0x04, 0x02, 0x01, 0x01, 0x00, 0x07}), CrcErrorException);
  Bytes chunk = bad;
  chunk.insert(chunk.end(), kOkFrame.begin(), kOkFrame.end());
  const auto out = receiveChunks({chunk});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<std::string>(out[0]), "crc");
  EXPECT_EQ(std::get<QuarnelResponse>(out[1]), okResponse(2));
}

TEST(FrameFormat, BytesBeforeTheStartByteAndCutFramesAreDropped) {
  Bytes chunk{0x55, 0x66};
  chunk.insert(chunk.end(), kOkFrame.begin(), kOkFrame.end());
  auto out = receiveChunks({chunk});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<QuarnelResponse>(out[0]), okResponse(2));

  // A frame cut short by a new start byte is dropped without a report.
  Bytes cut(kOkFrame.begin(), kOkFrame.begin() + 5);
  // The first five bytes promise LEN 4 but bring only two bytes of content before the next start
  // byte arrives.
  cut.insert(cut.end(), kOkFrame.begin(), kOkFrame.end());
  out = receiveChunks({cut});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<QuarnelResponse>(out[0]), okResponse(2));
}

TEST(FrameFormat, FramesTooShortForTheirHeaderAreFormatErrorsAndTheNextFrameParses) {
  // LEN 0, LEN 1 and LEN 3 (no status byte), each with a check byte that
  // passes, followed by a good frame.
  const std::vector<Bytes> shortFrames{
      {0x12, 0x00, 0x00, 0x00},
      {0x12, 0x00, 0x01, 0x05, 0x04},
      {0x12, 0x00, 0x03, 0x02, 0x01, 0x01, 0x01},
  };
  // The check bytes are valid (for LEN 1, 00^01^05 = 04), so the outcome must be "format" and not
  // "crc".
  for (const auto& bad : shortFrames) {
    Bytes chunk = bad;
    chunk.insert(chunk.end(), kOkFrame.begin(), kOkFrame.end());
    const auto out = receiveChunks({chunk});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::get<std::string>(out[0]), "format");
    EXPECT_EQ(std::get<QuarnelResponse>(out[1]), okResponse(2));
  }
}
