/*
 * Checks how ModuleFirmwareUpdate offers, runs and reports a firmware load, against a simulated
 * module on an in-memory link and a manual clock. A test writes a firmware folder with its
 * manifest, tells the update which module is attached, starts it, and reads back the state, the
 * events, the callback count and the bytes the module took. attach() or attachInBootloader() has
 * to come before start(), since they hand over the engine and decide whether there is an offer.
 * The closing tests cover the manifest reader and the mapping from machine type to product.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "communication/bootloader/bundled_firmware.h"
#include "communication/module_firmware_update.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/recording_event_log.h"
#include "testing/module_rig.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "build_paths.h"

using namespace std::chrono_literals;
using namespace communication;
using shared_kernel::MachineEventSeverity;
using testing_support::ModuleRig;
using testing_support::runTaskOn;

namespace {

// An Intel HEX text of `size` bytes from 0x8000.
std::string hexImage(std::size_t size) {
  std::string text;
  char buf[32];
  for (std::size_t at = 0; at < size; at += 16) {
    const std::size_t n = std::min<std::size_t>(16, size - at);
    // The row address is printed with four hex digits, so an image may be at most 0x8000 bytes
    // long; a larger one would need a fifth digit.
    const std::size_t address = 0x8000 + at;
    // The row's check byte covers the length, both address bytes and the data; the record type is
    // 00 and adds nothing.
    unsigned sum = static_cast<unsigned>(n + (address >> 8) + (address & 0xFF));
    std::snprintf(buf, sizeof buf, ":%02zX%04zX00", n, address);
    text += buf;
    for (std::size_t i = 0; i < n; ++i) {
      // The pattern repeats only after 251 bytes, which does not line up with 16-byte rows or
      // 128-byte pieces, so a misplaced piece shows up in a comparison.
      const unsigned b = static_cast<unsigned>((at + i) * 5 % 251);
      sum += b;
      std::snprintf(buf, sizeof buf, "%02X", b);
      text += buf;
    }
    // Two's complement of the sum. The first full row sums to 16 + 128 + 600 = 744, which leaves
    // 232, so its check byte is 24 (18 in hex). The outer modulo turns 256 into 0 when the sum is
    // a multiple of 256.
    std::snprintf(buf, sizeof buf, "%02X\n", (256 - sum % 256) % 256);
    text += buf;
  }
  return text + ":00000001FF\n";
}

// The paired machine's type, as the machine session would give it.
struct PairedMachine : MachineSessionAccess {
  // Tests change this between calls. "forwarder" maps to skotare, the one product in the manifest
  // that writeFirmware() writes.
  std::optional<std::string> type = "forwarder";
  std::optional<std::string> pairedMachineType() const override { return type; }
};

class ModuleFirmwareUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The installed pointer refers to a member of this fixture, so the previous one is kept and
    // put back in TearDown, before the member is destroyed.
    previousCarried = installCarriedFiles(&carried);
    writeFirmware(2801, hexImage(300));
  }
  void TearDown() override { installCarriedFiles(previousCarried); }

  // The manifest always gets the hash of `text`. Passing `onDisk` stores other bytes in the file,
  // so hash and file disagree; left empty, the two match.
  void writeFirmware(int version, const std::string& text, const std::string& onDisk = "") {
    dir.write("firmware/skotare.hex", onDisk.empty() ? text : onDisk);
    dir.write("firmware/manifest.json", R"({"skotare": {"version": )" + std::to_string(version) +
                                            R"(, "file": "skotare.hex", "sha256": ")" +
                                            BundledFirmware::sha256OfText(text) + R"("}})");
  }

  // The flasher is built on whichever engine the update passes in, and shares the fixture's manual
  // clock, so its waits cost no real time.
  ModuleFirmwareUpdate::Collaborators collaborators() {
    return {nullptr, [this](PacketProtocol& protocol) {
              return std::make_unique<ModuleFlasher>(protocol, ModuleFlasherOptions{}, clock, clock);
            }};
  }

  // Runs a task, the flasher's waits passing on the manual clock.
  template <typename T>
  T run(QCoro::Task<T> task) {
    return runTaskOn(clock, std::move(task));
  }

  // Declared before `carried`, which is built from its path.
  testing_support::TempDir dir;
  // The firmware folder the update reads, installed for each test.
  CarriedFiles carried{dir.path()};
  const CarriedFiles* previousCarried = nullptr;
  testing_support::ManualClock clock;
  ModuleRig rig{ModuleRig::Path::memory};
  testing_support::LogCapture log;
  PacketProtocol engine{rig.provider(), PacketProtocolOptions{}, nullptr, log.logger(), clock, clock};
  PairedMachine machine;
  testing_support::RecordingEventLog eventLog;
  int callbacks = 0;
  // Declared after the engine, machine and event log it works with, so it is destroyed before
  // them.
  ModuleFirmwareUpdate update{&machine, &eventLog, collaborators(), log.logger()};
  std::function<void()> afterUpdate = [this] { ++callbacks; };
};

}  // namespace

// The carried version is 2801: 2800 is older and gets the offer, while 2801 and 2900 do not. A
// module attached without a version gets none either.
TEST_F(ModuleFirmwareUpdateTest, OffersOnlyANewerFirmwareOrToAModuleInItsBootloader) {
  update.attach({2800}, engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::offered);
  EXPECT_EQ(update.current().firmware->version, 2801);
  EXPECT_EQ(update.current().from, 2800);
  update.attach({2801}, engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::none);
  update.attach({2900}, engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::none);
  update.attach({}, engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::none);
  // No version can be compared here, yet the offer is made, because a module in its bootloader
  // needs a firmware to run at all.
  update.attachInBootloader(engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::offered);
  EXPECT_TRUE(update.current().inBootloader);
  update.detach();
  EXPECT_EQ(update.current(), ModuleUpdateState{});

  machine.type = "harvester";  // no firmware for harvesters in this manifest
  EXPECT_FALSE(update.hasFirmwareFor());
  // Version 1 would be older than any carried firmware; the offer is missing because the product
  // has none. The machine type is read anew on each call, not kept from construction.
  update.attach({1}, engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::none);
  machine.type.reset();
  EXPECT_FALSE(update.hasFirmwareFor());
}

TEST_F(ModuleFirmwareUpdateTest, DismissHidesOffersExceptToAModuleInItsBootloader) {
  update.attach({2800}, engine, afterUpdate);
  update.dismiss();
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::none);
  // The dismissal outlives a new attach of the same module version.
  update.attach({2800}, engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::none);
  update.attachInBootloader(engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::offered);
  update.dismiss();  // a module waiting in its bootloader keeps its offer
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::offered);
}

TEST_F(ModuleFirmwareUpdateTest, StartFlashesAndHoldsDoneUntilAcknowledged) {
  rig.module().entities().firmwareVersion = 2800;
  rig.module().entities().versionAfterFlash = 2801;
  update.attach({2800}, engine, afterUpdate);
  std::vector<ModuleUpdateStage> stages;
  QObject::connect(&update, &ModuleFirmwareUpdate::changed,
                   [&](const ModuleUpdateState& s) { stages.push_back(s.stage); });
  bool pausedDuringLoad = false;
  // The pause is sampled while commands arrive, since the engine is already resumed by the time
  // start() has finished.
  QObject::connect(&rig.module(), &testing_support::SimulatedModule::commandReceived,
                   [&](const testing_support::ReceivedCommand&) { pausedDuringLoad |= engine.paused(); });

  run(update.start());
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::done);
  EXPECT_EQ(update.current().progress, 1.0);
  EXPECT_EQ(stages.front(), ModuleUpdateStage::loading);
  // The 300 bytes go as 128 + 128 + 44, and each piece reports its progress through one change.
  EXPECT_EQ(stages.size(), 5u);  // loading, three pieces, done
  EXPECT_TRUE(pausedDuringLoad);
  EXPECT_FALSE(engine.paused());
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(eventLog.lines(), (std::vector<std::string>{R"(module_firmware_updated info {"from":2800,"to":2801})"}));
  EXPECT_EQ(eventLog.entries[0].source, shared_kernel::MachineEventSource::app);
  // The merge list is present but empty, which is not the same as an absent one.
  EXPECT_EQ(eventLog.entries[0].mergeOn, std::vector<std::string>{});
  EXPECT_EQ(log.count(foundation::Level::info, "Module firmware: 2800 -> 2801"), 1);
  EXPECT_EQ(rig.module().entities().flashed, IntelHex::parse(hexImage(300)).data);

  // The reconnect's attach finds nothing newer: done stays until acknowledged.
  update.attach({2801}, engine, afterUpdate);
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::done);
  update.acknowledge();
  EXPECT_EQ(update.current(), ModuleUpdateState{});
}

TEST_F(ModuleFirmwareUpdateTest, AChangedImageFailsAndTheLinkIsResumed) {
  const std::string text = hexImage(300);
  std::string changed = text;
  // Character 5 is the third digit of the first row's address: 8000 becomes 8010. The length stays
  // the same, so the hash is what tells the files apart.
  changed[5] = changed[5] == '0' ? '1' : '0';
  writeFirmware(2801, text, changed);
  update.attach({2800}, engine, afterUpdate);
  run(update.start());
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::failed);
  // The message names the hash found on disk first, then the one the manifest promises.
  const std::string expected = "skotare.hex does not match its manifest (sha256 " +
                               BundledFirmware::sha256OfText(changed) + ", not " +
                               BundledFirmware::sha256OfText(text) + ")";
  EXPECT_EQ(update.current().error, expected);
  EXPECT_FALSE(engine.paused());
  // The callback runs after a failure as well as after a success.
  EXPECT_EQ(callbacks, 1);
  const auto events = eventLog.lines();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], R"(module_firmware_update_failed error {"from":2800,"to":2801,"reason":")" + expected + R"("})");
  EXPECT_EQ(log.count(foundation::Level::error, "Module firmware: loading 2801 failed: skotare.hex does not match"), 1);
  // The hash is checked before anything is sent, so a bad file leaves the module in its running
  // firmware.
  EXPECT_TRUE(rig.module().received().empty());
}

TEST_F(ModuleFirmwareUpdateTest, AFailedFlashIsReportedAndTheLinkIsResumed) {
  // The module takes the pieces but does not start the new firmware afterwards.
  rig.module().entities().stayInBootloader = true;
  update.attachInBootloader(engine, afterUpdate);
  run(update.start());
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::failed);
  EXPECT_NE(update.current().error->find("the new firmware did not start"), std::string::npos);
  EXPECT_FALSE(engine.paused());
  EXPECT_EQ(callbacks, 1);
  const auto events = eventLog.lines();
  ASSERT_EQ(events.size(), 1u);
  // A module attached in its bootloader gave no version, so the event carries null instead of a
  // number.
  EXPECT_NE(events[0].find(R"("from":null)"), std::string::npos);
}

TEST_F(ModuleFirmwareUpdateTest, AFailureWithoutATextIsStillAFailure) {
  auto parts = collaborators();
  // Fails before there is a flasher at all, with an exception whose text is empty. The stage must
  // carry the failure, as the text cannot.
  parts.makeFlasher = [](PacketProtocol&) -> std::unique_ptr<ModuleFlasher> { throw std::runtime_error(""); };
  ModuleFirmwareUpdate silentFailure(&machine, &eventLog, parts, log.logger());
  silentFailure.attach({2800}, engine, afterUpdate);
  run(silentFailure.start());
  EXPECT_EQ(silentFailure.current().stage, ModuleUpdateStage::failed);
  EXPECT_EQ(silentFailure.current().error, "");
  EXPECT_EQ(eventLog.lines(),
            (std::vector<std::string>{R"(module_firmware_update_failed error {"from":2800,"to":2801,"reason":""})"}));
  EXPECT_FALSE(engine.paused());
  EXPECT_EQ(callbacks, 1);
}

// Without an attach there is nothing to load, so start() returns with the stage unchanged and
// without running the callback.
TEST_F(ModuleFirmwareUpdateTest, StartNeedsAProtocolAndAFirmware) {
  run(update.start());
  EXPECT_EQ(update.current().stage, ModuleUpdateStage::none);
  EXPECT_EQ(callbacks, 0);
}

// A version given as text, missing fields, a top-level array, text that is not JSON and an empty
// object all yield an empty optional instead of an exception.
TEST_F(ModuleFirmwareUpdateTest, MalformedManifestsGiveNoFirmware) {
  for (const std::string manifest :
       {R"({"skotare": {"version": "2801", "file": "a.hex", "sha256": "x"}})", R"({"skotare": {"file": "a.hex"}})",
        R"(["skotare"])", "not json", "{}"}) {
    dir.write("firmware/manifest.json", manifest);
    EXPECT_FALSE(BundledFirmware::load("skotare").has_value()) << manifest;
  }
}

TEST_F(ModuleFirmwareUpdateTest, AManifestFileNameOutsideTheFirmwareFolderIsRefused) {
  // Built directly, without a manifest, so that it is read() itself that must refuse a name
  // leading out of the folder.
  const BundledFirmware escaping{2801, "../secret.hex", "00"};
  EXPECT_THROW(escaping.read(), FormatException);
}

TEST(ModuleFirmwareUpdateProduct, MachineTypesMapToProducts) {
  EXPECT_EQ(ModuleFirmwareUpdate::productOfMachineType("forwarder"), "skotare");
  EXPECT_EQ(ModuleFirmwareUpdate::productOfMachineType("harvester"), "skordare");
  EXPECT_EQ(ModuleFirmwareUpdate::productOfMachineType("drone"), std::nullopt);
  EXPECT_EQ(ModuleFirmwareUpdate::productOfMachineType(std::nullopt), std::nullopt);
}

// Reads the manifest from the source tree, not from an installed folder. Adding a product entry
// there makes this test fail, so the two have to change together.
TEST(CarriedFirmware, TheProductManifestHasNoEntries) {
  const auto manifest = testing_support::TempDir::read(std::filesystem::path(build_paths::sourceDir) / "assets/firmware/manifest.json");
  EXPECT_EQ(nlohmann::json::parse(manifest), nlohmann::json::object());
}
