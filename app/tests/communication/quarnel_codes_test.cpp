/*
 * Checks the translation between raw module codes and the enum-like types built on them, and the
 * decoding of a response frame. Codes go in through getByCode or of, and come back out through
 * code, name and toString. The two lookups treat a miss differently: getByCode gives an "unknown"
 * value, while of gives an empty optional.
 */
#include <gtest/gtest.h>

#include "communication/types/format_exception.h"
#include "communication/types/quarnel_codes.h"
#include "communication/types/quarnel_messages.h"

using namespace communication;

TEST(QuarnelCodes, LookupsFallBackForCodesOutsideTheTables) {
  EXPECT_EQ(QuarnelCommandId::getByCode(51), QuarnelCommandId::PING);
  EXPECT_EQ(QuarnelCommandId::getByCode(67), QuarnelCommandId::ACKNOWLEDGE);
  EXPECT_EQ(QuarnelCommandId::getByCode(0), QuarnelCommandId::unknownCommandType);
  EXPECT_EQ(QuarnelCommandId::getByCode(300), QuarnelCommandId::unknownCommandType);
  // The unknown command still has a code, 65535, which lies outside the one-byte range.
  EXPECT_EQ(QuarnelCommandId(QuarnelCommandId::unknownCommandType).code(), 65535);

  // Status 1 is a gap inside the table, so a low number is not enough to make a code known.
  EXPECT_EQ(ResponseStatus::getByCode(1), ResponseStatus::unknownStatusCode);
  EXPECT_EQ(ResponseStatus::getByCode(12), ResponseStatus::frameErrSameFrameId);
  EXPECT_EQ(ResponseMessageType::getByCode(0), ResponseMessageType::unknownTypeCode);
  EXPECT_EQ(ResponseMessageType::getByCode(3), ResponseMessageType::warning);

  EXPECT_FALSE(PrinterModuleEventId::of(11).has_value());
  ASSERT_TRUE(PrinterModuleEventId::of(7).has_value());
  EXPECT_EQ(*PrinterModuleEventId::of(7), PrinterModuleEventId::printComplete);
  // An event can be valid and still have no machine event type, as printComplete shows, so callers
  // must check both optionals.
  EXPECT_FALSE(PrinterModuleEventId::of(7)->machineEventType().has_value());
  EXPECT_EQ(PrinterModuleEventId::of(2)->machineEventType(), "module_home_switch_fault");
  EXPECT_EQ(PrinterModuleEventId::of(10)->machineEventType(), "module_stack_overflow");
}

TEST(QuarnelCodes, EveryCommandCodeReadsBackAsItsValue) {
  // The loop needs the enum values to run from 0 without gaps, with unknownCommandType last. A
  // command added after it would not be visited. Two commands sharing one code would fail here,
  // since getByCode can return only one of them.
  for (int v = 0; v < QuarnelCommandId::unknownCommandType; ++v) {
    const QuarnelCommandId id(static_cast<QuarnelCommandId::Value>(v));
    EXPECT_EQ(QuarnelCommandId::getByCode(id.code()), id) << id.name();
  }
  EXPECT_EQ(QuarnelCommandId(QuarnelCommandId::GET_TILTHEAD).code(), 80);
  EXPECT_EQ(QuarnelCommandId(QuarnelCommandId::NOZZLES_TO_ADJUST).code(), 82);
}

TEST(QuarnelCodes, TextForms) {
  EXPECT_EQ(QuarnelCommandId(QuarnelCommandId::PING).toString(), "QuarnelCommandId.PING");
  EXPECT_EQ(ResponseStatus(ResponseStatus::frameOk).toString(), "frameOk(0x00)");
  EXPECT_EQ(ResponseStatus(ResponseStatus::unknownStatusCode).toString(), "unknownStatusCode(0xFF)");
  EXPECT_EQ(ResponseMessageType(ResponseMessageType::error).toString(), "ResponseMessageType.error");
  EXPECT_EQ(PrinterModuleEventId(PrinterModuleEventId::homeSwitchFault).toString(),
            "PrinterModuleEventId.homeSwitchFault");
  EXPECT_EQ((QuarnelCommand{QuarnelCommandId::SET_BOLD_LEVEL, {5}}).toString(),
            "CommandMessage(commandId: QuarnelCommandId.SET_BOLD_LEVEL, payload: [5])");
}

TEST(QuarnelResponse, FromListReadsTypeStatusAndPayload) {
  const auto r = QuarnelResponse::fromList({1, 0}, 5);
  EXPECT_EQ(r.frameId, 5);
  EXPECT_EQ(r.msgType, ResponseMessageType::response);
  EXPECT_EQ(r.status, ResponseStatus::frameOk);
  EXPECT_TRUE(r.payload.payload.empty());
  EXPECT_EQ(r.toString(),
            "QuarnelResponse(frameId: 5, msgType: ResponseMessageType.response, status: frameOk(0x00), "
            "payload: Payload(payload: []))");

  // The first byte is the type (2, error), the second the status (3, framErrChecksum), and the
  // rest is payload. The frame id comes from the caller, not from the list.
  const auto e = QuarnelResponse::fromList({2, 3, 9, 8}, 7);
  EXPECT_EQ(e.msgType, ResponseMessageType::error);
  EXPECT_EQ(e.status, ResponseStatus::framErrChecksum);
  EXPECT_EQ(e.payload.payload, (Bytes{9, 8}));
}

// Type and status are both required. Two bytes are the shortest valid list and give an empty
// payload, as in {1, 0} above.
TEST(QuarnelResponse, FewerThanTwoBytesIsAFormatError) {
  EXPECT_THROW(QuarnelResponse::fromList({}, 1), FormatException);
  EXPECT_THROW(QuarnelResponse::fromList({1}, 1), FormatException);
}
