// The diagnostics and arm-valve blocks the module answers with.
#include <algorithm>

#include <gtest/gtest.h>

#include "communication/module_arm_valve.h"
#include "communication/module_diagnostics.h"
#include "communication/module_firmware.h"
#include "communication/types/format_exception.h"

using namespace communication;
using shared_kernel::DateTime;

namespace {

// Builds a diagnostics block in layout 1 with multi-byte values high byte first, such as 0x0E10 =
// 3600 for the uptime. The fault bytes are filled in whatever the reason, so a test can tell
// whether the decoder goes by the reason or by the contents.
Bytes diagnosticsBlock(std::uint8_t reason, std::size_t size = 36) {
  // The buffer has at least 36 bytes so that the fixed indexes below stay in range. A shorter size
  // is cut off at the end, and a longer one leaves zeros after byte 35.
  Bytes b(std::max<std::size_t>(size, 36), 0);
  b[0] = 1;
  b[1] = reason;
  b[4] = 0x0E;
  b[5] = 0x10;  // uptime 3600 s
  b[7] = 2;     // checksum errors
  b[21] = 0x80;  // stack size 128
  b[22] = 0x00;
  b[23] = 0x03;  // exception 3
  b[24] = 0x00;
  b[25] = 0x00;
  b[26] = 0x81;
  b[27] = 0x23;  // pc 0x8123
  b[31] = 0x01;  // lr 1
  b[32] = 0xDE;
  b[33] = 0xAD;
  b[34] = 0xBE;
  b[35] = 0xEF;  // cfsr
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(size), b.end());
  return b;
}

// Returns the message for comparison. If decode does not throw, "no error" matches none of the
// expected texts.
std::string formatError(const std::function<void()>& decode) {
  try {
    decode();
  } catch (const FormatException& e) {
    return e.what();
  }
  return "no error";
}

// The bytes are layout 1, mode 1, the five settings (0x0122 = 290, 0x01A4 = 420 twice, 0x0082 =
// 130, 0x0BB8 = 3000), ch13 = 16, supply 0x5DC0 = 24000, coil 2, commanded 0x012C = 300 and the
// stored flag: 20 bytes in all.
const Bytes kReport{0x01, 0x01, 0x01, 0x22, 0x01, 0xA4, 0x01, 0xA4, 0x00, 0x82,
                    0x0B, 0xB8, 0x00, 0x10, 0x5D, 0xC0, 0x02, 0x01, 0x2C, 0x01};

}  // namespace

TEST(ModuleDiagnostics, DecodesAWatchdogRestartWithoutFault) {
  const auto d = ModuleDiagnostics::fromBytes(diagnosticsBlock(1));
  EXPECT_EQ(d.resetReason, ModuleResetReason::watchdog);
  EXPECT_EQ(d.uptime.count(), 3600);
  EXPECT_EQ(d.checksumErrors, 2);
  EXPECT_EQ(d.stackSizeBytes, 128);
  // The block does contain fault bytes, but with reason 1 they are not taken as a fault.
  EXPECT_FALSE(d.fault.has_value());
  // The start is the given time less the uptime: 12:00 minus 3600 s is 11:00.
  EXPECT_EQ(d.startedAt(DateTime::utc(2024, 5, 1, 12)), DateTime::utc(2024, 5, 1, 11));
  const auto readings = d.toReadings();
  EXPECT_EQ(readings.size(), 10u);
  EXPECT_EQ(readings.begin().key(), "module_reset_reason");
  EXPECT_EQ(readings["module_reset_reason"], "watchdog");
  EXPECT_EQ(readings["module_uptime_s"], 3600);
  EXPECT_EQ(toString(d.resetReason), "ModuleResetReason.watchdog");
  EXPECT_EQ(ModuleDiagnostics::fromBytes(diagnosticsBlock(7)).resetReason, ModuleResetReason::external);
}

TEST(ModuleDiagnostics, AFaultRestartCarriesTheFaultRegisters) {
  const auto d = ModuleDiagnostics::fromBytes(diagnosticsBlock(2));
  ASSERT_TRUE(d.fault.has_value());
  EXPECT_EQ(d.fault->describe(), "exception 3, pc 0x00008123, lr 0x00000001, cfsr 0xdeadbeef");
  EXPECT_EQ(d.fault->toJson().dump(), R"({"exception":3,"pc":"0x00008123","lr":"0x00000001","cfsr":"0xdeadbeef"})");
  // The fault is the one reading more than the ten of a restart without a fault. It carries the
  // same text as describe().
  EXPECT_EQ(d.toReadings().size(), 11u);
  EXPECT_EQ(d.toReadings()["module_fault"], d.fault->describe());
}

TEST(ModuleDiagnostics, EqualityIgnoresStackSizeAndFault) {
  Bytes a = diagnosticsBlock(2);
  Bytes b = a;
  // The stack size goes from 128 to 64 and the last cfsr byte from 0xEF to 0x00. Neither counts
  // for equality, so the hashes must agree as well, or equal values could land in different
  // buckets of a hash container.
  b[21] = 0x40;
  b[35] = 0x00;
  EXPECT_EQ(ModuleDiagnostics::fromBytes(a), ModuleDiagnostics::fromBytes(b));
  EXPECT_EQ(std::hash<ModuleDiagnostics>()(ModuleDiagnostics::fromBytes(a)),
            std::hash<ModuleDiagnostics>()(ModuleDiagnostics::fromBytes(b)));
  // The checksum error count does take part in equality.
  b[7] = 9;
  EXPECT_NE(ModuleDiagnostics::fromBytes(a), ModuleDiagnostics::fromBytes(b));
}

TEST(ModuleDiagnostics, ShortOrForeignBlocksAreFormatErrors) {
  // One byte short of the 36 needed. An empty block has no layout byte to name, hence the "?" in
  // the next message.
  EXPECT_EQ(formatError([] { ModuleDiagnostics::fromBytes(diagnosticsBlock(0, 35)); }), "diagnostics layout 1, 35 bytes");
  EXPECT_EQ(formatError([] { ModuleDiagnostics::fromBytes({}); }), "diagnostics layout ?, 0 bytes");
  Bytes foreign = diagnosticsBlock(0, 40);
  // With 40 bytes the length is sufficient, so the layout number alone causes the refusal.
  foreign[0] = 2;
  EXPECT_EQ(formatError([&] { ModuleDiagnostics::fromBytes(foreign); }), "diagnostics layout 2, 40 bytes");
}

TEST(ModuleArmValve, DecodesATwentyByteReport) {
  const auto r = ModuleArmValve::fromBytes(kReport);
  EXPECT_TRUE(r.valve.proportional);
  EXPECT_EQ(r.valve.config, (ArmValveConfig{290, 420, 420, 130, 3000}));
  EXPECT_EQ(r.ch13, 16);
  EXPECT_EQ(r.supplyMv, 24000);
  EXPECT_EQ(r.coil, 2);
  EXPECT_EQ(r.commandedMa, 300);
  EXPECT_TRUE(r.stored);
  // The 20-byte report ends before channel 12, so the value is absent and not zero. It also stays
  // out of the readings, which is why there are four here and five for the longer report.
  EXPECT_FALSE(r.ch12.has_value());
  EXPECT_EQ(r.toReadings().size(), 4u);
  EXPECT_EQ(r.toReadings().dump(),
            R"({"module_arm_valve":"proportional","module_arm_valve_ch13":16,"module_arm_valve_commanded_ma":300,"module_supply_mv":24000})");
  EXPECT_EQ(r.toString(),
            "ModuleArmValve(MachineArmValve(proportional, ArmValveConfig(start 290 mA, max A 420 mA, max B 420 mA, "
            "ramp 130 ms, hold 3000 ms)), ch13 16, ch12 -, supply 24000 mV, coil 2 at 300 mA, stored)");
  EXPECT_TRUE(r.runs({true, {290, 420, 420, 130, 3000}}));
  // The same five values with the other mode do not count as running the setting.
  EXPECT_FALSE(r.runs({false, {290, 420, 420, 130, 3000}}));
}

TEST(ModuleArmValve, ATwentyTwoByteReportHasChannelTwelve) {
  Bytes b = kReport;
  b.push_back(0x01);
  b.push_back(0x02);
  const auto r = ModuleArmValve::fromBytes(b);
  // The two added bytes are read high byte first: 0x01, 0x02 gives 258.
  EXPECT_EQ(r.ch12, 0x0102);
  EXPECT_EQ(r.toReadings().size(), 5u);
}

TEST(ModuleArmValve, ShortOrForeignReportsAreFormatErrors) {
  EXPECT_EQ(formatError([] { ModuleArmValve::fromBytes(Bytes(kReport.begin(), kReport.end() - 1)); }),
            "arm valve layout 1, 19 bytes");
  EXPECT_EQ(formatError([] { ModuleArmValve::fromBytes({}); }), "arm valve layout ?, 0 bytes");
}

TEST(ModuleArmValve, EncodesTheTwelveByteSetting) {
  // The setting starts with the layout and the mode, followed by five two-byte values, 12 bytes in
  // all. The values are sent for an on/off valve too, here the defaults.
  EXPECT_EQ(ModuleArmValve::encode({false, {}}),
            (Bytes{0x01, 0x00, 0x01, 0x22, 0x01, 0xA4, 0x01, 0xA4, 0x00, 0x82, 0x0B, 0xB8}));
  // 0x12345 is cut to 0x2345, and byte 2 is the high half of that.
  EXPECT_EQ(ModuleArmValve::encode({true, {0x12345, 1, 2, 3, 4}})[2], 0x23);  // low 16 bits
  EXPECT_EQ(MachineArmValve({false, {}}).toString(),
            "MachineArmValve(on/off, ArmValveConfig(start 290 mA, max A 420 mA, max B 420 mA, ramp 130 ms, hold 3000 "
            "ms))");
  EXPECT_EQ(ArmValveConfig{}.toJson().dump(),
            R"({"start_ma":290,"max_a_ma":420,"max_b_ma":420,"ramp_ms":130,"hold_ms":3000})");
}

TEST(ModuleFirmware, TextAndEquality) {
  EXPECT_EQ(ModuleFirmware{2801}.toString(), "ModuleFirmware(2801)");
  EXPECT_EQ(ModuleFirmware{}.toString(), "ModuleFirmware(null)");
  EXPECT_EQ(ModuleFirmware{2801}, ModuleFirmware{2801});
  // A missing version is a value of its own, unequal to a known one and printed as null.
  EXPECT_NE(ModuleFirmware{2801}, ModuleFirmware{});
}
