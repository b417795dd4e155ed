/*
 * Drives ModuleFlasher through whole loads against a simulated module: bring it into its
 * bootloader, send the image in pieces, leave again and see the new firmware start. The flasher
 * talks through a PacketProtocol engine but numbers its frames itself. Most tests run on an
 * in-memory link with a manual clock, which runTaskOn() moves forward while a task waits; one
 * sends a large image over a pseudo-terminal. Failures are compared by their full message text.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "communication/bootloader/module_flasher.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/module_rig.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace communication;
using testing_support::ModuleRig;
using testing_support::runTask;
using testing_support::runTaskOn;

namespace {

// Short waits for the pseudo-terminal test, which hands the flasher no manual clock.
constexpr ModuleFlasherOptions kQuick{128, 5, 400ms, 10ms};
// The defaults; the tests below see them give 128-byte pieces and a 15 s wait for the bootloader.
constexpr ModuleFlasherOptions kReal{};

IntelHex image(std::size_t size) {
  IntelHex hex;
  hex.start = 0x8000;
  // The cast wraps at 256: byte 36 is 255 and byte 37 is 6. The pattern repeats every 256 bytes,
  // so two neighbouring 128-byte pieces always differ.
  for (std::size_t i = 0; i < size; ++i) hex.data.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  return hex;
}

// Returns the message so that tests can compare it whole. Other exception types pass through and
// fail the test, and a load that succeeds gives "no error", which matches no expected message.
std::string flashError(testing_support::ManualClock& clock, ModuleFlasher& flasher, IntelHex hex) {
  try {
    runTaskOn(clock, flasher.load(std::move(hex), nullptr));
  } catch (const FlashException& e) {
    return e.what();
  }
  return "no error";
}

class ModuleFlasherTest : public ::testing::Test {
 protected:
  // Real option values: the waits pass on the manual clock.
  testing_support::ManualClock clock;
  ModuleRig rig{ModuleRig::Path::memory};
  testing_support::LogCapture log;
  PacketProtocol engine{rig.provider(), PacketProtocolOptions{}, nullptr, log.logger(), clock, clock};
  // Uses the engine, so it is declared after it and destroyed before it.
  ModuleFlasher flasher{engine, kReal, clock, clock};
};

}  // namespace

TEST_F(ModuleFlasherTest, FlashesInPiecesWithProgress) {
  auto& module = rig.module().entities();
  module.versionAfterFlash = 2802;
  std::vector<double> progress;
  const auto hex = image(300);
  runTaskOn(clock, flasher.load(hex, [&](double p) { progress.push_back(p); }));
  // Progress is the share of bytes sent after each piece: 128, then 256, then all 300.
  EXPECT_EQ(progress, (std::vector<double>{128.0 / 300, 256.0 / 300, 1.0}));
  EXPECT_EQ(module.flashed, hex.data);
  EXPECT_FALSE(module.inBootloader);
  EXPECT_EQ(module.firmwareVersion, 2802);
  const auto pieces = rig.module().receivedWith(QuarnelCommandId::PROG_FLASH_MEM);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].payload.size(), 128u);
  // The last piece is sent short, 300 - 256 = 44 bytes, without padding.
  EXPECT_EQ(pieces[2].payload.size(), 44u);
  EXPECT_EQ(rig.module().receivedWith(QuarnelCommandId::ENTER_BOOTLOADER).size(), 1u);
  EXPECT_EQ(rig.module().receivedWith(QuarnelCommandId::LEAVE_BOOTLOADER).size(), 1u);
  // Its own frame ids, from 1; the engine's counter is untouched.
  EXPECT_EQ(rig.module().received().front().frameId, 1);
  runTask(engine.sendCommandRaw(51, {}));
  EXPECT_EQ(rig.module().received().back().frameId, 1);
}

// load() has to find out the mode before it sends anything that changes it.
TEST_F(ModuleFlasherTest, AModuleAlreadyInItsBootloaderIsNotSentThere) {
  rig.module().entities().inBootloader = true;
  runTaskOn(clock, flasher.load(image(10), nullptr));
  EXPECT_TRUE(rig.module().receivedWith(QuarnelCommandId::ENTER_BOOTLOADER).empty());
  EXPECT_EQ(rig.module().entities().flashed, image(10).data);
}

TEST_F(ModuleFlasherTest, FailuresGiveTheirMessages) {
  // Pieces count from 0, so this refuses the second one, at 0x8000 + 128 = 0x8080.
  rig.module().entities().refusePiece = 1;
  EXPECT_EQ(flashError(clock, flasher, image(300)),
            "FlashException: the bootloader refused the piece at 0x8080: framErrChecksum");

  // -1 refuses no piece. The same flasher is used again, so a failed load must not leave it
  // unusable.
  rig.module().entities().refusePiece = -1;
  rig.module().entities().stayInBootloader = true;
  EXPECT_EQ(flashError(clock, flasher, image(10)),
            "FlashException: the new firmware did not start - its CRC may be wrong; the module is waiting in the "
            "bootloader");

  IntelHex early = image(10);
  // Below the firmware's start at 0x8000, so the image is rejected by its address.
  early.start = 0x7F00;
  EXPECT_EQ(flashError(clock, flasher, early), "FlashException: the file starts at 0x7f00, not at the firmware (0x8000)");
}

TEST_F(ModuleFlasherTest, AModuleThatIgnoresTheBootloaderCommandFails) {
  // An empty optional means the module sends no answer to this command.
  rig.module().setResponder(QuarnelCommandId::ENTER_BOOTLOADER, [](const auto&) { return std::nullopt; });
  const auto start = clock.monotonic();
  EXPECT_EQ(flashError(clock, flasher, image(10)), "FlashException: the module did not go into its bootloader");
  // Polled for the mode wait (15 s), the last probe's time-out included.
  EXPECT_GE(clock.monotonic() - start, 15s);
  EXPECT_LT(clock.monotonic() - start, 15s + 2s);
}

// The first four bytes decide: extra bytes after them are accepted, while a shorter answer or one
// differing byte is not.
TEST_F(ModuleFlasherTest, TheBootloaderMarkerMustBeComplete) {
  for (const auto& [answer, expected] : std::vector<std::pair<Bytes, bool>>{
           {{0xB0, 0x07, 0x10, 0xAD}, true},
           {{0xB0, 0x07, 0x10, 0xAD, 0x01}, true},
           {{0xB0, 0x07, 0x10}, false},
           {{0xB1, 0x07, 0x10, 0xAD}, false}}) {
    // The bytes are copied into the responder, which stays installed after the loop's list is
    // gone.
    rig.module().setResponder(QuarnelCommandId::GET_SYSTEM_EPOC_TIME, [a = answer](const auto&) {
      return testing_support::SimulatedModule::Answer{ResponseStatus::frameOk, a};
    });
    EXPECT_EQ(runTask(flasher.isInBootloader()), expected);
  }
  // Silence counts as "not in the bootloader" and is not thrown as an error. The clock has to move
  // for the probe to time out.
  rig.module().setSilent(true);
  EXPECT_FALSE(runTaskOn(clock, flasher.isInBootloader()));
}

TEST_F(ModuleFlasherTest, APieceIsRetriedWithItsFrameIdAndFrameIdsWrapAfter250) {
  rig.module().entities().inBootloader = true;
  // The first try of the piece goes unanswered.
  bool first = true;
  QObject::connect(&rig.module(), &testing_support::SimulatedModule::commandReceived,
                   [&](const testing_support::ReceivedCommand& c) {
                     // The code is tested first, so earlier commands do not use up the flag. The
                     // signal comes before the answer, so the silence hits this same piece.
                     if (c.code == 24 && std::exchange(first, false)) rig.module().silentFor(1);
                   });
  runTaskOn(clock, flasher.load(image(10), nullptr));
  const auto pieces = rig.module().receivedWith(QuarnelCommandId::PROG_FLASH_MEM);
  // Ten bytes fit in one piece, so a second arrival can only be the retry.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].frameId, pieces[1].frameId);

  ModuleFlasher fresh(engine);
  // Numbers run from 1 to 250 and start again at 1; 0 is not used.
  for (int i = 1; i <= 250; ++i) ASSERT_EQ(fresh.nextFrameId(), i);
  EXPECT_EQ(fresh.nextFrameId(), 1);
}

TEST(ModuleFlasherOverPty, FlashesA64KiBImage) {
  ModuleRig rig(ModuleRig::Path::pseudoTerminal, "ttyFLASH");
  testing_support::LogCapture log;
  PacketProtocol engine(rig.provider(), PacketProtocolOptions{500ms}, nullptr, log.logger());
  ModuleFlasher flasher(engine, kQuick);
  // 64 KiB makes 512 pieces, the last one at 0x17F80, so the addresses go past 16 bits.
  const auto hex = image(64 * 1024);
  double last = 0;
  runTask(flasher.load(hex, [&](double p) { last = p; }), 60s);
  EXPECT_EQ(last, 1.0);
  EXPECT_EQ(rig.module().entities().flashed, hex.data);
}

TEST(ModuleFlasherLifetime, AnEngineDestroyedBetweenPollsEndsTheLoad) {
  testing_support::ManualClock clock;
  ModuleRig rig(ModuleRig::Path::memory);
  testing_support::LogCapture log;
  // Held by pointer so that the test can destroy it while the flasher still refers to it.
  auto engine =
      std::make_unique<PacketProtocol>(rig.provider(), PacketProtocolOptions{100ms}, nullptr, log.logger(),
                                                  clock, clock);
  int answers = 0;
  QObject::connect(engine.get(), &PacketProtocol::responseReceived, [&] { ++answers; });
  // The module ignores the bootloader command, so the flasher polls.
  rig.module().setResponder(QuarnelCommandId::ENTER_BOOTLOADER, [](const auto&) { return std::nullopt; });
  ModuleFlasher flasher(*engine, ModuleFlasherOptions{128, 5, 5s, 300ms}, clock, clock);
  // The load starts running at this call, before anything awaits it.
  auto loading = flasher.load(image(10), nullptr);
  // The first probe after the bootloader command has been answered: the
  // flasher now waits before its next poll, and the port goes away.
  ASSERT_TRUE(QTest::qWaitFor([&] { return answers >= 2; }, 30000));
  engine.reset();
  // Only here does the clock move and wake the flasher, which must notice that its engine is gone
  // before using it again.
  EXPECT_THROW(runTaskOn(clock, std::move(loading)), EngineGoneException);
}
