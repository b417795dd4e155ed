/*
 * Checks how received data is cut into text lines by LineSplitter and searched for an NMEA
 * sentence by SentenceBuffer. Both keep unfinished input between calls, so the tests cut their
 * data at awkward places and compare what comes out.
 */
#include <gtest/gtest.h>

#include "gps/line_splitter.h"
#include "testing/gps_receiver_simulator.h"

using gps::LineSplitter;
using gps::SentenceBuffer;
using testing_support::SimulatedGpsReceiver;

namespace {

struct Split {
  std::vector<std::string> lines;
  int overlong = 0;
};

Split split(const std::vector<std::string>& chunks, bool finish = false) {
  LineSplitter splitter;
  Split out;
  // Copies the text, so the result does not depend on how long the view stays valid.
  auto onLine = [&](std::string_view l) { out.lines.emplace_back(l); };
  auto onOverlong = [&] { ++out.overlong; };
  for (const auto& c : chunks) splitter.feed(c, onLine, onOverlong);
  if (finish) splitter.finish(onLine, onOverlong);
  return out;
}

foundation::Bytes bytes(const std::string& text) { return foundation::Bytes(text.begin(), text.end()); }

}  // namespace

TEST(LineSplitter, SplitsAtEveryLineEndAcrossChunks) {
  using V = std::vector<std::string>;
  struct Case {
    V chunks;
    V lines;
  };
  // In the second case "\r" ends "abc" and the "\n" opening the next chunk belongs to the same
  // line end, so no empty line appears. In the third, a second "\r" does end an empty line.
  const Case cases[] = {
      {{"a\r\nb\nc\rd\n"}, {"a", "b", "c", "d"}},
      {{"ab", "c\r", "\nd", "e\n"}, {"abc", "de"}},
      {{"a\r", "\r\n"}, {"a", ""}},
      {{"a\n\nb\n"}, {"a", "", "b"}},
      {{"partial"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.chunks).lines, c.lines) << c.chunks.front();
  EXPECT_EQ(split({"a\nlast"}, true).lines, (V{"a", "last"}));
}

TEST(LineSplitter, DropsAnOverlongLineAndGoesOn) {
  const std::string huge(LineSplitter::kMaxLineLength + 1, 'x');
  // The line is one character over the limit and spans two chunks, yet it is reported once.
  const auto out = split({"ok\n" + huge.substr(0, 3000), huge.substr(3000) + "\nnext\n"});
  EXPECT_EQ(out.lines, (std::vector<std::string>{"ok", "next"}));
  EXPECT_EQ(out.overlong, 1);
}

TEST(SentenceBuffer, FindsASentenceSplitOverChunksBehindNoise) {
  const std::string s = SimulatedGpsReceiver::fixGga();
  SentenceBuffer buffer;
  EXPECT_EQ(buffer.append({0xF8, 0x80, '$', 'G', 'P'}), std::nullopt);
  EXPECT_EQ(buffer.append(bytes("$XX*\r\n" + s.substr(0, 20))), std::nullopt);
  EXPECT_EQ(buffer.append(bytes(s.substr(20) + "\r\n")), s);
}

TEST(SentenceBuffer, StaysBoundedUnderEndlessNoise) {
  SentenceBuffer buffer;
  const std::string noise(8192, 'z');
  // Each round adds 8199 bytes without a line end, 819,900 in all, and the sentence that follows
  // directly must still be found.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(buffer.append(bytes("$GPGGA," + noise)), std::nullopt);
  const std::string s = SimulatedGpsReceiver::fixRmc();
  EXPECT_EQ(buffer.append(bytes(s + "\r\n")), s);
}
