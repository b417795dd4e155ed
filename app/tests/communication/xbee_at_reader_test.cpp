/*
 * Runs the reader that asks an XBee radio for its DL and MY values in AT command mode, against a
 * simulated radio on an in-memory link. The reader waits out a guard time, sends the pluses, asks
 * for DL and then MY, and leaves command mode with ATCN. How far it gets depends on the answers,
 * so the tests compare the exact text the radio received. The line buffer and the hex parser
 * beneath it are checked on their own at the end.
 */
#include <gtest/gtest.h>

#include "communication/xbee/xbee_at_reader.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/module_link.h"
#include "testing/radio_simulator.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace communication;
using testing_support::runTask;

namespace {

class XbeeAtReaderTest : public ::testing::Test {
 protected:
  // Makes a new reader for each call, with a guard time of 1100 ms and a line time-out of 2500 ms.
  // The time spent is measured on the manual clock, which makes exact comparisons possible.
  std::optional<XbeeIdentity> read() {
    XbeeAtReader reader(link.provider(), 1100ms, 2500ms, log.logger(), clock);
    const auto start = clock.monotonic();
    auto identity = testing_support::runTaskOn(clock, reader.read());
    elapsed = clock.monotonic() - start;
    return identity;
  }

  testing_support::ManualClock clock;
  std::chrono::steady_clock::duration elapsed{};
  // radio is built on link, so link has to be declared first.
  testing_support::MemorySerialLink link;
  testing_support::SimulatedRadio radio{link};
  testing_support::LogCapture log;
};

}  // namespace

TEST_F(XbeeAtReaderTest, ReadsDlAndMyAndLeavesCommandMode) {
  const auto identity = read();
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(*identity, (XbeeIdentity{0x1A2B, 5}));
  EXPECT_EQ(identity->label(), "1A2B");
  EXPECT_EQ(identity->toString(), "XbeeIdentity(DL: 1A2B, MY: 5)");
  // The pluses carry no carriage return, unlike the AT commands after them.
  EXPECT_EQ(radio.received(), "+++ATDL\rATMY\rATCN\r");
  EXPECT_FALSE(radio.inCommandMode());
  EXPECT_EQ(elapsed, 1100ms) << "the guard time passes before the pluses, and no line time-out";
}

TEST_F(XbeeAtReaderTest, AnswersSplitOverChunksAndLineFeedsAreFine) {
  radio.splitAnswers = true;  // "O" then "K\r", and so on
  radio.lineEnd = "\r\n";     // the line feed starts the next line
  EXPECT_EQ(read(), (XbeeIdentity{0x1A2B, 5}));
}

TEST_F(XbeeAtReaderTest, ErrorToMyGivesAnIdentityWithoutMy) {
  radio.my = "ERROR";
  const auto identity = read();
  ASSERT_TRUE(identity.has_value());
  // MY is optional: without it there is still an identity, and the text form shows a dash.
  EXPECT_FALSE(identity->my.has_value());
  EXPECT_EQ(identity->toString(), "XbeeIdentity(DL: 1A2B, MY: -)");
}

TEST_F(XbeeAtReaderTest, NoDlGivesNoIdentityButLeavesCommandMode) {
  radio.dl = "ERROR";
  EXPECT_EQ(read(), std::nullopt);
  // Without DL there is no point in asking for MY, so ATMY is skipped, but ATCN must still go out
  // or the radio would stay in command mode.
  EXPECT_EQ(radio.received(), "+++ATDL\rATCN\r");
}

TEST_F(XbeeAtReaderTest, SilenceAfterThePlusesStaysOutOfTheWay) {
  radio.silent = true;
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_EQ(log.count(foundation::Level::debug, "xbee: no answer to +++, staying out of the way"), 1) << log.dump();
  // Without an OK the reader cannot know that command mode was entered, so it sends no further
  // commands, not even ATCN.
  EXPECT_EQ(radio.received(), "+++");
  EXPECT_EQ(elapsed, 1100ms + 2500ms) << "guard time, then one line time-out";
}

TEST(XbeeResponseBuffer, BlankLinesAreNeverQueued) {
  testing_support::MemorySerialLink link;
  testing_support::ManualClock clock;
  XbeeResponseBuffer buffer(link.provider(), 100ms, clock);
  // Three blank lines come before the OK: a space, nothing, and a tab. If one were queued, the
  // first nextLine would return it instead of "OK".
  link.send({' ', '\r', '\r', '\t', '\r', 'O', 'K', '\r'});
  EXPECT_EQ(runTask(buffer.nextLine()), "OK");
  EXPECT_EQ(testing_support::runTaskOn(clock, buffer.nextLine()), std::nullopt);  // times out
}

TEST(ParseXbeeHexResponse, Table) {
  EXPECT_EQ(parseXbeeHexResponse("1A2B\r\n"), 0x1A2B);
  EXPECT_EQ(parseXbeeHexResponse("\n1a2b "), 0x1A2B);
  // Zero is a valid value and must stay distinct from an empty result.
  EXPECT_EQ(parseXbeeHexResponse("0"), 0);
  EXPECT_EQ(parseXbeeHexResponse(" "), std::nullopt);
  EXPECT_EQ(parseXbeeHexResponse("ok"), std::nullopt);
  EXPECT_EQ(parseXbeeHexResponse("ERROR"), std::nullopt);
  // One bad digit rejects the whole text; the leading 12 is not used.
  EXPECT_EQ(parseXbeeHexResponse("12G4"), std::nullopt);
}
