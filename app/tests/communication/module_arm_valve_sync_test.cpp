/*
 * Tests how ModuleArmValveSync brings the module's arm valve setting in line with the office's.
 * The fixture supplies three coroutines, for fetching from the office, reading the module and
 * writing to it, all driven by plain fields that a test changes before calling run. A run fetches
 * the setting, checks the firmware, reads the module, and writes and reads again only if the two
 * differ. The tests then look at the returned report, the call counts, the recorded events and the
 * log.
 */
#include <gtest/gtest.h>

#include "communication/module_arm_valve_sync.h"
#include "testing/log_capture.h"
#include "testing/recording_event_log.h"
#include "testing/run_task.h"

using namespace communication;
using foundation::Level;
using shared_kernel::MachineEventSeverity;
using testing_support::runTask;

namespace {

// All five values differ from the ArmValveConfig defaults, and the two maxima differ from each
// other, so a default left in place or a swap of A and B shows up.
const MachineArmValve kProportional{true, {300, 400, 410, 120, 2500}};

ModuleArmValve report(const MachineArmValve& valve) {
  ModuleArmValve r;
  r.valve = valve;
  r.stored = true;
  return r;
}

// The sync's collaborators as a scripted office and module.
class ArmValveSyncTest : public ::testing::Test {
 protected:
  struct Event {
    std::string type;
    MachineEventSeverity severity;
    std::string data;
  };

  // The lambdas capture the fixture, so changes to its fields take effect even after the sync has
  // been made. The counters go up before a failure is thrown, so failed calls are counted too.
  ModuleArmValveSync makeSync() {
    return ModuleArmValveSync(
        [this]() -> QCoro::Task<std::optional<MachineArmValve>> {
          ++fetches;
          if (fetchFails) throw std::runtime_error("offline");
          co_return office;
        },
        [this]() -> QCoro::Task<ModuleArmValve> {
          ++reads;
          // The limit is the number of reads that succeed: 0 fails the first read, 1 lets it
          // through and fails the read after the write.
          if (reads > readsBeforeFailure) throw std::runtime_error("no answer");
          co_return module;
        },
        [this](MachineArmValve valve) -> QCoro::Task<bool> {
          writes.push_back(valve);
          if (writeFails) throw std::runtime_error("Device did not respond after 3 retries");
          // Only an accepted write changes the scripted module, so the read that follows returns
          // the new setting, while a refusal or a failed write leaves the old one.
          if (accept) module = report(valve);
          co_return accept;
        },
        &eventLog, log.logger());
  }

  std::optional<ModuleArmValve> run(std::optional<std::int64_t> firmware = 2801) {
    // The sync stays in a named variable until the task is done, because a coroutine lambda finds
    // its captures in the lambda object and not in the coroutine frame.
    auto sync = makeSync();
    // The recorder is emptied for each run, while events, the counters and the log carry on
    // through a test. A test that runs more than once must reset what it wants to count afresh.
    eventLog.entries.clear();
    auto result = runTask(sync.run(ModuleFirmware{firmware}));
    for (const auto& e : eventLog.entries) {
      EXPECT_EQ(e.source, shared_kernel::MachineEventSource::app);
      events.push_back({e.type, e.severity, e.data.dump()});
    }
    return result;
  }

  std::optional<MachineArmValve> office = kProportional;
  bool fetchFails = false;
  // The module starts with an on/off valve, unlike the office's setting, so a run with nothing
  // changed leads to a write.
  ModuleArmValve module = report({false, {}});
  int readsBeforeFailure = 100;
  bool accept = true;
  bool writeFails = false;
  int fetches = 0, reads = 0;
  std::vector<MachineArmValve> writes;
  testing_support::RecordingEventLog eventLog;
  std::vector<Event> events;
  testing_support::LogCapture log;
};

}  // namespace

TEST_F(ArmValveSyncTest, WritesTheOfficeSettingAndReadsBack) {
  const auto result = run();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->valve, kProportional);
  EXPECT_EQ(writes, (std::vector<MachineArmValve>{kProportional}));
  // One read to compare with the office's setting, and one after the write to report what the
  // module now runs.
  EXPECT_EQ(reads, 2);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "arm_valve_configured");
  EXPECT_EQ(events[0].severity, MachineEventSeverity::info);
  EXPECT_EQ(events[0].data,
            R"({"mode":"proportional","start_ma":300,"max_a_ma":400,"max_b_ma":410,"ramp_ms":120,"hold_ms":2500})");
  EXPECT_EQ(log.count(Level::info, "Arm valve: the module now runs MachineArmValve(proportional"), 1);
}

TEST_F(ArmValveSyncTest, NothingIsWrittenWhenTheModuleAlreadyRunsTheSetting) {
  module = report(kProportional);
  EXPECT_EQ(run(), module);
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(events.empty());
}

TEST_F(ArmValveSyncTest, OldFirmwareCannotDriveAProportionalValve) {
  EXPECT_EQ(run(2703), std::nullopt);
  // The firmware is judged before the module is asked, so it gets no read at all.
  EXPECT_EQ(reads, 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "arm_valve_needs_firmware");
  EXPECT_EQ(events[0].severity, MachineEventSeverity::warning);
  EXPECT_EQ(events[0].data, R"({"firmware":2703})");
  EXPECT_EQ(log.count(Level::warning, "Arm valve: this machine has the proportional valve, firmware 2703 cannot drive it"),
            1);

  events.clear();
  // An unknown firmware version is treated like one that is too old, and the event records it as
  // null.
  EXPECT_EQ(run(std::nullopt), std::nullopt);
  EXPECT_EQ(events[0].data, R"({"firmware":null})");

  // An on/off valve on old firmware: nothing to say.
  events.clear();
  office = MachineArmValve{false, {}};
  EXPECT_EQ(run(2703), std::nullopt);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(reads, 0);
}

TEST_F(ArmValveSyncTest, NoOfficeSettingOrNoOfficeLeavesTheModuleAlone) {
  office.reset();
  EXPECT_EQ(run(), std::nullopt);
  fetchFails = true;
  EXPECT_EQ(run(), std::nullopt);
  // The log covers both runs, so a count of one shows that only the failed fetch is logged this
  // way and not the missing setting.
  EXPECT_EQ(log.count(Level::info, "Arm valve: could not ask the office (offline); the module keeps what it has"), 1);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(ArmValveSyncTest, FailedStepsEndTheRunWithWhatWasRead) {
  readsBeforeFailure = 0;
  EXPECT_EQ(run(), std::nullopt);
  EXPECT_EQ(log.count(Level::warning, "Arm valve: the module did not say what it runs: no answer"), 1);

  readsBeforeFailure = 100;
  reads = 0;
  writeFails = true;
  // A copy is needed because the accepted write further down replaces module, while that run must
  // still return the report read before it.
  const ModuleArmValve before = module;
  EXPECT_EQ(run(), before);
  EXPECT_EQ(log.count(Level::warning, "Arm valve: could not send the setting: Device did not respond"), 1);
  EXPECT_TRUE(events.empty());

  // A second read that fails after an accepted write gives the first report.
  writeFails = false;
  // The previous run left the counter at 1. Without the reset, the first read would already exceed
  // the new limit and the run would return nothing.
  reads = 0;
  readsBeforeFailure = 1;
  EXPECT_EQ(run(), before);
  // The event depends on the accepted write and not on the read after it, so it is recorded even
  // though that read failed.
  EXPECT_EQ(events.back().type, "arm_valve_configured");
}

TEST_F(ArmValveSyncTest, ARefusalIsRecorded) {
  accept = false;
  const ModuleArmValve before = module;
  // A refused setting is not an error for the caller: the run returns the report from before the
  // write, and the event and the warning tell of the refusal.
  EXPECT_EQ(run(), before);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, "arm_valve_refused");
  EXPECT_EQ(events[0].data, R"({"mode":"proportional"})");
  EXPECT_EQ(log.count(Level::warning, "Arm valve: the module refused MachineArmValve(proportional"), 1);
}
