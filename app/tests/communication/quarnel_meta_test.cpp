/*
 * Exercises the accessor table that turns typed values into command codes and payload bytes, and
 * answers back into typed values. Most tests put a recording sender behind QuarnelMeta, so they
 * can compare exact bytes and queue answers in the order the reads will take them. The tests over
 * the engine use PacketProtocol and a simulated module instead, to show how its failures and
 * stored values pass through the table. Failure handling depends on the kind of member: reads and
 * writes throw, while write-only commands other than print log the failure and complete.
 */
#include <tuple>

#include <gtest/gtest.h>

#include "communication/protocol/packet_protocol.h"
#include "communication/protocol/payload_transcoder.h"
#include "communication/protocol/quarnel_meta.h"
#include "communication/types/format_exception.h"
#include "testing/log_capture.h"
#include "testing/module_rig.h"
#include "testing/run_task.h"

using namespace communication;
using foundation::Level;
using shared_kernel::DateTime;
using testing_support::runTask;

namespace {

// A sender that records what would go to the module and answers from a queue.
class RecordingSender {
 public:
  struct Sent {
    int code;
    Bytes payload;
    friend bool operator==(const Sent&, const Sent&) = default;
  };

  // The returned function keeps a pointer to this object, so the RecordingSender must outlive any
  // QuarnelMeta built on it. The coroutine also reads that pointer through the lambda object,
  // which therefore has to live until the task has finished.
  Sender sender() {
    return [this](int code, Bytes payload) -> QCoro::Task<Bytes> {
      // Recorded before the failure check, so a command that fails still appears in sent.
      sent.push_back({code, payload});
      if (fail) throw std::runtime_error("Device did not respond after 3 retries");
      // With nothing queued the answer is empty, which is why tests that only write need not
      // prepare any answers.
      Bytes answer = answers.empty() ? Bytes{} : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      co_return answer;
    };
  }

  std::vector<Sent> sent;
  std::vector<Bytes> answers;
  bool fail = false;
};

class QuarnelMetaTest : public ::testing::Test {
 protected:
  // The order of these members matters: meta is initialised from module and log, so both must be
  // declared before it.
  RecordingSender module;
  testing_support::LogCapture log;
  QuarnelMeta meta{module.sender(), log.logger()};
};

using Sent = RecordingSender::Sent;

}  // namespace

// Numbers go most significant byte first, in a width fixed by the member: 4000 is 0x0FA0 and takes
// two bytes for pixelWidth, while boldLevel takes one. The date becomes whole seconds since 1970,
// 1704067200, or 0x65920080.
TEST_F(QuarnelMetaTest, WritesEncodeTheirPayloads) {
  runTask(meta.pixelWidth.set(4000));
  runTask(meta.boldLevel.set(5));
  runTask(meta.epochTime.set(DateTime::utc(2024, 1, 1)));
  runTask(meta.printString.set("AB"));
  runTask(meta.boldLevel.set(256));  // the high byte is lost
  // The mode is carried by the command code and not by a payload: 1 sends code 37, and both 0 and
  // 2 send code 38.
  runTask(meta.operationalMode.execute(1));
  runTask(meta.operationalMode.execute(0));
  runTask(meta.operationalMode.execute(2));
  runTask(meta.cleanNozzles.execute({1, 2}));
  runTask(meta.systemReset.execute({}));
  runTask(meta.columnWidth.set(-1));  // two's complement, not refused
  EXPECT_EQ(module.sent, (std::vector<Sent>{{43, {0x0F, 0xA0}},
                                            {31, {0x05}},
                                            {1, {0x65, 0x92, 0x00, 0x80}},
                                            {7, {0x41, 0x42}},
                                            {31, {0x00}},
                                            {37, {}},
                                            {38, {}},
                                            {38, {}},
                                            {12, {1, 2}},
                                            {55, {}},
                                            {45, {0xFF, 0xFF}}}));
}

TEST_F(QuarnelMetaTest, ReadsDecodeTheirAnswers) {
  // Answers are taken from the front, so their order must match the reads below. 0x0AF1 is 2801.
  // In the ping answer 0x5A is version 90 and the closing 0x01 0x2C is 300.
  module.answers = {{0x41, 0x42}, {0x0A, 0xF1}, {0x00, 0x01, 0x00, 0x01, 0x5A, 0x00, 0x00, 0x00, 0x01, 0x2C},
                    {0x65, 0x92, 0x00, 0x80}, {0x01, 0x02, 0x03}};
  EXPECT_EQ(runTask(meta.printString.get()), "AB");
  EXPECT_EQ(runTask(meta.firmwareVersion.get()), 2801);
  const PingResponse ping = runTask(meta.ping.get());
  EXPECT_EQ(ping, (PingResponse{1, 0, 1, 90, 0, 300}));
  EXPECT_EQ(ping.toString(),
            "PingResponse(powerPlaneActive: 1, swordHome: 0, tiltUp: 1, version: 90, armPosition: 0, "
            "sensorSensor(Psi): 300)");
  // The module's seconds are UTC but the accessor returns local time, so the expected date is
  // converted too. Otherwise the result would depend on the time zone of the machine running the
  // test.
  EXPECT_EQ(runTask(meta.epochTime.get()), DateTime::utc(2024, 1, 1).toLocal());
  EXPECT_EQ(runTask(meta.pixelWidth.get()), 0x010203);  // all answer bytes, whatever their count
  // A read sends its get code with an empty payload: 8 for printString, 51 for ping.
  EXPECT_EQ(module.sent[0], (Sent{8, {}}));
  EXPECT_EQ(module.sent[2], (Sent{51, {}}));
}

TEST_F(QuarnelMetaTest, ShortAnswersAreFormatErrors) {
  // Ping decodes from ten bytes in the test above, so nine is one too few. The other two answers
  // are refused in the same way instead of being filled up with zeros.
  module.answers = {Bytes(9, 0), Bytes(35, 1), Bytes(19, 1)};
  EXPECT_THROW(runTask(meta.ping.get()), FormatException);
  EXPECT_THROW(runTask(meta.diagnostics.get()), FormatException);
  EXPECT_THROW(runTask(meta.armValve.get()), FormatException);
}

TEST_F(QuarnelMetaTest, ModuleClockAnswersBeyondThirtyTwoBitsAreFormatErrors) {
  // Five bytes once gave a date thousands of years away; six or more
  // overflowed while being turned into microseconds.
  module.answers = {{0x01, 0x65, 0x92, 0x00, 0x80},
                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                    {0xB0, 0x07, 0x10, 0xAD, 0x00, 0x00, 0x00, 0x00},  // the bootloader's marker
                    {0x00, 0x00, 0x65, 0x92, 0x00, 0x80},
                    {0xFF, 0xFF, 0xFF, 0xFF}};
  // Only the first three answers are out of range. The last two stay queued for the checks after
  // the loop, so the loop bound and the order of the list belong together.
  for (int i = 0; i < 3; ++i) {
    // Caught by hand because the message matters as well: a FormatException raised for another
    // reason would not mention the range.
    try {
      runTask(meta.epochTime.get());
      FAIL() << "answer " << i << " was accepted";
    } catch (const FormatException& e) {
      EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos) << e.what();
    }
  }
  // The limit applies to the value and not to the number of bytes: six bytes pass when the first
  // two are zero.
  EXPECT_EQ(runTask(meta.epochTime.get()), DateTime::utc(2024, 1, 1).toLocal());  // leading zeros
  // 0xFFFFFFFF, or 4294967295 seconds, is the last moment that fits in 32 bits.
  EXPECT_EQ(runTask(meta.epochTime.get()), DateTime::utc(2106, 2, 7, 6, 28, 15).toLocal());
}

TEST_F(QuarnelMetaTest, ValuesAboveThirtyTwoBitsFailBeforeAnythingIsSent) {
  try {
    // 4294967296 is 2 to the power of 32, the first value that needs a fifth byte. Its neighbour
    // 4294967295 is encoded below as four 0xFF bytes.
    runTask(meta.pixelWidth.set(4294967296LL));
    FAIL() << "expected int to large";
  } catch (const FormatException& e) {
    EXPECT_STREQ(e.what(), "int to large");
  }
  // A write-only command logs a failed send and completes, but a value that cannot be encoded
  // still throws to the caller.
  EXPECT_THROW(runTask(meta.moveArm.execute(4294967296LL)), FormatException);
  EXPECT_TRUE(module.sent.empty());
  EXPECT_EQ(IntValue::fromInt(4294967295LL, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // No bytes at all read as 0, not as an error.
  EXPECT_EQ(IntValue::toInt({}), 0);
  // Half a second is rounded up: the last byte is 0x81 where midnight itself gives 0x80.
  EXPECT_EQ(UnixTimestamp::fromDateTime(DateTime::utc(2024, 1, 1, 0, 0, 0, 500)), (Bytes{0x65, 0x92, 0x00, 0x81}));
}

// The order is part of the contract, since members are also picked by index, as in readWrite()[1]
// for pixelWidth. The get and set codes have no fixed distance (42 and 43, 53 and 52, 80 and 73),
// so each pair is spelled out.
TEST_F(QuarnelMetaTest, ReadWriteListsTheNineMembersInDeclarationOrder) {
  std::vector<std::tuple<std::string, int, int>> members;
  for (const ReadWriteMeta* member : meta.readWrite()) {
    members.emplace_back(member->name(), member->getCode(), member->setCode());
  }
  EXPECT_EQ(members, (std::vector<std::tuple<std::string, int, int>>{{"epochTime", 2, 1},
                                                                      {"pixelWidth", 42, 43},
                                                                      {"columnWidth", 44, 45},
                                                                      {"realCutTime", 53, 52},
                                                                      {"boldLevel", 32, 31},
                                                                      {"spaceWidth", 71, 70},
                                                                      {"fontType", 10, 9},
                                                                      {"printString", 8, 7},
                                                                      {"tiltHead", 80, 73}}));
}

TEST_F(QuarnelMetaTest, TextsGoAsOneBytePerCharacter) {
  // The character Å is two bytes in UTF-8 but goes out as the single byte 0xC5, its Latin-1 code.
  // toText turns that byte back into UTF-8.
  EXPECT_EQ(TextValue::fromText("Å1"), (Bytes{0xC5, 0x31}));
  EXPECT_EQ(TextValue::toText({0xC5, 0x31}), "Å1");
}

TEST_F(QuarnelMetaTest, WriteOnlyFailuresAreLoggedExceptForPrint) {
  module.fail = true;
  EXPECT_NO_THROW(runTask(meta.moveArm.execute(1)));
  // The logged line holds the value, the command code and then the error text, here 1, 15 and the
  // sender's message.
  EXPECT_EQ(log.count(Level::error, "meta: 1 15 Device did not respond after 3 retries"), 1) << log.dump();
  // A failed PRINT reaches the caller that prints.
  EXPECT_THROW(runTask(meta.print.execute("A")), std::runtime_error);
  EXPECT_EQ(log.count(Level::error, "meta: A 11 "), 1);
  // Reads and writes pass failures on.
  EXPECT_THROW(runTask(meta.boldLevel.set(1)), std::runtime_error);
  EXPECT_THROW(runTask(meta.firmwareVersion.get()), std::runtime_error);
}

TEST(QuarnelMetaOverEngine, WriteOnlyCommandWhilePausedLogsTheBusyException) {
  testing_support::ModuleRig rig(testing_support::ModuleRig::Path::memory);
  testing_support::LogCapture log;
  PacketProtocol engine(rig.provider(), {}, log.logger());
  // The lambda holds engine by reference, so engine must be declared before meta and outlive it.
  QuarnelMeta meta([&](int code, Bytes payload) { return engine.sendCommandRaw(code, std::move(payload)); },
                   log.logger());
  // While paused the engine refuses the command with a ModuleBusyException. moveArm is write-only,
  // so the refusal ends up in the log and not with the caller.
  engine.pause();
  EXPECT_NO_THROW(runTask(meta.moveArm.execute(1)));
  EXPECT_EQ(log.count(Level::error, "meta: 1 15 ModuleBusyException: the printer module is busy"), 1) << log.dump();

  engine.resume();
  // Resuming is enough for the next command to reach the module. Settings left at their defaults
  // still produce a full payload of twelve bytes.
  EXPECT_TRUE(runTask(meta.setArmValve({true, {}})));
  EXPECT_EQ(rig.module().received().back().code, 84);
  EXPECT_EQ(rig.module().received().back().payload,
            (Bytes{0x01, 0x01, 0x01, 0x22, 0x01, 0xA4, 0x01, 0xA4, 0x00, 0x82, 0x0B, 0xB8}));
}

TEST(QuarnelMetaOverEngine, ErasedReadWriteMembersRoundTripThroughTheModule) {
  testing_support::ModuleRig rig(testing_support::ModuleRig::Path::memory);
  testing_support::LogCapture log;
  PacketProtocol engine(rig.provider(), {}, log.logger());
  QuarnelMeta meta([&](int code, Bytes payload) { return engine.sendCommandRaw(code, std::move(payload)); },
                   log.logger());
  // Through ReadWriteMeta the value type is known only at run time, as a MetaValue. Indexes 1 and
  // 7 rely on the declaration order checked earlier.
  const ReadWriteMeta& pixelWidth = *meta.readWrite()[1];
  const ReadWriteMeta& printString = *meta.readWrite()[7];

  runTask(pixelWidth.setValue(std::int64_t{1234}));
  runTask(printString.setValue(std::string("AB")));
  // Looks into the simulated module's own state, so that a matching mistake in writing and reading
  // back cannot hide.
  EXPECT_EQ(rig.module().entities().pixelWidth, 1234);
  EXPECT_EQ(rig.module().entities().printString, "AB");
  EXPECT_EQ(runTask(pixelWidth.getValue()), MetaValue(std::int64_t{1234}));
  EXPECT_EQ(runTask(printString.getValue()), MetaValue(std::string("AB")));

  // A value of another type is refused before anything goes to the module.
  rig.module().clearReceived();
  try {
    runTask(pixelWidth.setValue(std::string("1234")));
    FAIL() << "expected a refusal";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "pixelWidth takes an integer");
  }
  // This proves something only because the list was cleared after the successful writes.
  EXPECT_TRUE(rig.module().received().empty());
}

// The first byte alone decides and must be exactly 1: an empty answer and a 2 both count as
// refusal, while bytes after the 1 are ignored.
TEST(QuarnelMetaArmValve, SetArmValveIsTrueOnlyForAnAnswerBeginningWithOne) {
  for (const auto& [answer, accepted] : std::vector<std::pair<Bytes, bool>>{
           {{}, false}, {{0}, false}, {{2}, false}, {{1}, true}, {{1, 0}, true}}) {
    // A new sender for each case keeps the answer queue from carrying over.
    RecordingSender module;
    module.answers = {answer};
    QuarnelMeta meta(module.sender());
    EXPECT_EQ(runTask(meta.setArmValve({false, {}})), accepted) << answer.size();
  }
}
