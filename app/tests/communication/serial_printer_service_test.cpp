/*
 * Drives SerialPrinterService through a real PacketProtocol engine against a simulated module in
 * memory. Values go in as pairs of entity id and number and must reach the module as the right
 * command, while a ping comes back as a series of entityValue signals. setEntity reports its
 * failures only in the log, so these tests read the log as well as the module's received list.
 * sendPing passes failures to its caller, and testConnection turns them into false.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "communication/protocol/serial_printer_service.h"
#include "communication/types/format_exception.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/module_rig.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace communication;
using foundation::Level;
using testing_support::ModuleRig;
using testing_support::runTask;
using testing_support::runTaskOn;

namespace {

class SerialPrinterServiceTest : public ::testing::Test {
 protected:
  // The clock, rig and log come first because engine is built from them, and service from engine.
  testing_support::ManualClock clock;
  ModuleRig rig{ModuleRig::Path::memory};
  testing_support::LogCapture log;
  // The manual clock is handed to the engine, so its time-outs and retries take no real time when
  // a task runs through runTaskOn.
  PacketProtocol engine{rig.provider(), PacketProtocolOptions{}, nullptr, log.logger(), clock, clock};
  SerialPrinterService service{engine, log.logger()};
};

}  // namespace

TEST_F(SerialPrinterServiceTest, SetEntityWritesByEntityId) {
  struct Case {
    EntityValue value;
    int code;
    Bytes payload;
  };
  // Entity ids are not command codes: entity 5 is written with code 31. Entity 9 has no payload
  // and picks its code from the value, 37 for 1 and 38 for 0. Entity 4 always takes two bytes, so
  // 200 becomes 0x00 0xC8.
  for (const auto& c : std::vector<Case>{{{5, 7}, 31, {7}},
                                         {{9, 1}, 37, {}},
                                         {{9, 0}, 38, {}},
                                         {{15, 1}, 15, {1}},
                                         {{2, 4000}, 43, {0x0F, 0xA0}},
                                         {{3, 300}, 45, {0x01, 0x2C}},
                                         {{4, 200}, 52, {0x00, 0xC8}},
                                         {{6, 2}, 9, {2}},
                                         {{7, 3}, 70, {3}},
                                         {{10, 1}, 73, {1}}}) {
    // Cleared for each case, so that the single received command must belong to this value.
    rig.module().clearReceived();
    runTask(service.setEntity(c.value));
    ASSERT_EQ(rig.module().received().size(), 1u) << c.value.toString();
    EXPECT_EQ(rig.module().received()[0].code, c.code) << c.value.toString();
    EXPECT_EQ(rig.module().received()[0].payload, c.payload) << c.value.toString();
  }
  // Needed because setEntity completes normally even when it fails.
  EXPECT_EQ(log.count(Level::error, "setEntity error"), 0);
}

// Three outcomes are kept apart: entities 0 and 17 are logged as type errors, entity 8 is passed
// over without a log line, and none of them sends a command.
TEST_F(SerialPrinterServiceTest, SetEntityRefusesNonIntegerEntitiesAndIgnoresOthers) {
  runTask(service.setEntity({0, 5}));
  runTask(service.setEntity({17, 1}));
  EXPECT_EQ(log.count(Level::error, "SerialPrinterService: setEntity error type error"), 2) << log.dump();
  runTask(service.setEntity({8, 1}));
  EXPECT_EQ(log.entries().size(), 2u);
  EXPECT_TRUE(rig.module().received().empty());
}

TEST_F(SerialPrinterServiceTest, SetEntityCompletesWhenTheModuleDoesNotAnswer) {
  rig.module().setSilent(true);
  EXPECT_NO_THROW(runTaskOn(clock, service.setEntity({5, 1})));
  EXPECT_EQ(log.count(Level::error, "SerialPrinterService: setEntity error Device did not respond after 3 retries"), 1);
  // A write-only member logs through the accessor table instead.
  EXPECT_NO_THROW(runTaskOn(clock, service.setEntity({15, 0})));
  EXPECT_EQ(log.count(Level::error, "meta: 0 15 Device did not respond after 3 retries"), 1) << log.dump();
}

TEST_F(SerialPrinterServiceTest, PingEmitsTheEntityValuesInOrder) {
  std::vector<EntityValue> values;
  QObject::connect(&service, &SerialPrinterService::entityValue, [&](const EntityValue& v) { values.push_back(v); });
  runTask(service.sendPing());
  // The signals do not follow the field order of PingResponse: the arm position (14) is sent
  // second, although it is the fifth field. Receivers should go by the id.
  EXPECT_EQ(values, (std::vector<EntityValue>{{9, 1}, {14, 0}, {18, 0}, {19, 1}, {8, 90}, {24, 300}}));
  EXPECT_EQ(values[0].entity(), EntityId::powerPlane);
  EXPECT_TRUE(runTask(service.testConnection()));
  EXPECT_EQ(log.count(Level::info, "SerialPrinterService: testConnection PingResponse(powerPlaneActive: 1,"), 1)
      << log.dump();
}

TEST_F(SerialPrinterServiceTest, PingFailuresReachTheCallerAndTestConnectionGivesFalse) {
  std::vector<EntityValue> values;
  QObject::connect(&service, &SerialPrinterService::entityValue, [&](const EntityValue& v) { values.push_back(v); });
  // Nine bytes are one short of a full ping answer, so decoding fails although the module did
  // reply.
  rig.module().entities().pingAnswer = Bytes(9, 0);
  EXPECT_THROW(runTask(service.sendPing()), FormatException);
  EXPECT_FALSE(runTask(service.testConnection()));
  rig.module().setSilent(true);
  EXPECT_FALSE(runTaskOn(clock, service.testConnection()));
  // Neither a short answer nor silence may emit a value, so listeners never get part of a ping.
  EXPECT_TRUE(values.empty());
}

TEST(QuarnelEntityModel, CatalogueHasTwentyFiveEntitiesFoundById) {
  const auto& all = QuarnelEntityModel::entities();
  ASSERT_EQ(all.size(), 25u);
  EXPECT_EQ(all.front().name, "softwareVersion");
  EXPECT_EQ(QuarnelEntityModel::byId(14)->name, "Arm position");
  EXPECT_EQ(std::get<NumericValue>(QuarnelEntityModel::pixelWidth().valueType), (NumericValue{100, 4000}));
  // The map is copied, so it stays valid whatever the lifetime of the object it is taken from.
  const auto clean = std::get<EnumValue>(QuarnelEntityModel::cleanNozzlesAction().valueType).map;
  // Seventeen choices: "All" under key 0, then the single nozzles up to 16.
  EXPECT_EQ(clean.size(), 17u);
  EXPECT_EQ(clean.at(0), "All");
  EXPECT_EQ(clean.at(16), "16");
  EXPECT_EQ(std::get<EnumValue>(QuarnelEntityModel::nozzlesToAdjust().valueType).map.size(), 17u);
  EXPECT_FALSE(QuarnelEntityModel::byId(25).has_value());
}
