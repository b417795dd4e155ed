/*
 * Checks PacketProtocol, the engine that sends commands to the printer module one at a time,
 * matches answers by frame id, retries, and turns module events into log lines and event log
 * entries. A simulated module records what reaches it and can be told to stay silent, answer late
 * or answer wrongly. Time-outs run on a manual clock: runTaskOn() moves it while a task waits, and
 * under runTask() it stands still, so a command that ends there did not end by time-out. The last
 * tests cover closing the link and destroying the engine while commands wait.
 */
#include <QTest>
#include <gtest/gtest.h>

#include "communication/protocol/packet_protocol.h"
#include "testing/log_capture.h"
#include "testing/manual_clock.h"
#include "testing/recording_event_log.h"
#include "serialport/usb_serial_data_provider.h"
#include "testing/module_rig.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using namespace communication;
using foundation::Level;
using testing_support::ModuleRig;
using testing_support::runTask;
using testing_support::runTaskOn;

namespace {

// The log and the event data show this code as PRINT.
constexpr int kPrint = 11;
constexpr int kPing = 51;

// Each TEST_P runs twice, once over a pseudo-terminal and once over the in-memory link; the list
// is at INSTANTIATE_TEST_SUITE_P.
class PacketProtocolTest : public ::testing::TestWithParam<ModuleRig::Path> {
 protected:
  PacketProtocolTest() : rig(GetParam()) {}

  // Made per test, because the time-out differs. The engine lives in the test body and so goes
  // before the rig, clock and event log it refers to.
  std::unique_ptr<PacketProtocol> makeEngine(std::chrono::milliseconds timeout = 150ms) {
    return std::make_unique<PacketProtocol>(rig.provider(), PacketProtocolOptions{timeout}, &events, log.logger(), clock,
                                            clock);
  }

  // Ids in the order the module received them, so the result shows both how many attempts were
  // made and how they were numbered.
  std::vector<int> frameIds() {
    std::vector<int> ids;
    for (const auto& c : rig.module().received()) ids.push_back(c.frameId);
    return ids;
  }

  // `silent`: no answer comes, so the answer time-outs pass on the clock.
  void expectGivesUp(PacketProtocol& engine, int code, bool silent) {
    try {
      auto task = engine.sendCommandRaw(code, {});
      // With answers coming, the clock must stand still, or a time-out could end an attempt before
      // its answer arrives.
      silent ? runTaskOn(clock, std::move(task)) : runTask(std::move(task));
      // FAIL() returns from this helper only; the calling test goes on to its own checks.
      FAIL() << "expected the command to fail";
    } catch (const ModuleNotRespondingException& e) {
      EXPECT_STREQ(e.what(), "Device did not respond after 3 retries");
      EXPECT_EQ(e.code(), "module_not_responding");
      // The three attempts include the first send: the module sees three frames, not four.
      EXPECT_EQ(e.attempts(), 3);
    }
  }

  testing_support::ManualClock clock;
  ModuleRig rig;
  testing_support::LogCapture log;
  testing_support::RecordingEventLog events;
  // An alias into `events`, so it must be declared after it.
  std::vector<testing_support::RecordingEventLog::Entry>& problems = events.entries;
};

}  // namespace

TEST_P(PacketProtocolTest, AnsweredCommandCompletesWithThePayload) {
  auto engine = makeEngine();
  EXPECT_EQ(runTask(engine->sendCommandRaw(kPing, {})), rig.module().entities().pingAnswer);
  EXPECT_EQ(frameIds(), (std::vector<int>{1}));
  EXPECT_TRUE(problems.empty());
}

// An answer with an error status uses up an attempt just as silence does, but at once, without
// waiting for the time-out. Each new attempt takes the next frame id.
TEST_P(PacketProtocolTest, ChecksumErrorStatusThreeTimesGivesUpWithNewFrameIds) {
  auto engine = makeEngine();
  rig.module().answerWithStatus(ResponseStatus::framErrChecksum);
  expectGivesUp(*engine, kPrint, false);
  EXPECT_EQ(frameIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log.count(Level::warning, "Device responded with status code: QuarnelResponse(frameId: 1,"), 1)
      << log.dump();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].type, "printer_not_responding");
  EXPECT_EQ(problems[0].severity, shared_kernel::MachineEventSeverity::warning);
  EXPECT_EQ(problems[0].source, shared_kernel::MachineEventSource::app);
  EXPECT_EQ(problems[0].data.dump(), R"({"command":"PRINT"})");
  EXPECT_FALSE(problems[0].mergeOn.has_value());
}

TEST_P(PacketProtocolTest, SilentModuleGivesUpAfterThreeTimeouts) {
  auto engine = makeEngine(1500ms);
  rig.module().setSilent(true);
  const auto start = clock.monotonic();
  expectGivesUp(*engine, kPrint, true);
  // The attempts follow each other without a pause, so giving up takes exactly 4500 ms on the
  // manual clock.
  EXPECT_EQ(clock.monotonic() - start, 3 * 1500ms);
  EXPECT_EQ(frameIds(), (std::vector<int>{1, 2, 3}));
  // Logged after each time-out, the last one included, although no further frame follows it.
  EXPECT_EQ(log.count(Level::warning,
                      "Device did not respond: resending frame: CommandMessage(commandId: QuarnelCommandId.PRINT, "
                      "payload: [])"),
            3)
      << log.dump();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].data.dump(), R"({"command":"PRINT"})");
}

TEST_P(PacketProtocolTest, UnaskedEventIsAcknowledgedWithItsOwnFrameId) {
  auto engine = makeEngine();
  engine->setAcknowledgeEvents(true);
  rig.module().sendEvent(9, ResponseMessageType::info, {7});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.module().received().empty(); }, 30000));
  // The fourth byte is the event's own frame id, 9, and the fifth is 0x43, the acknowledge code 67
  // that the pause test also sees.
  EXPECT_EQ(rig.module().rawReceived(), (Bytes{0x12, 0x00, 0x03, 0x09, 0x43, 0x01, 0x48}));
  EXPECT_EQ(log.count(Level::debug, "Printer module event: printComplete (info, frameOk)"), 1) << log.dump();
  // An event of type info is logged but does not become a problem.
  EXPECT_TRUE(problems.empty());
}

TEST_P(PacketProtocolTest, ErrorEventBecomesAProblemOncePerFrameId) {
  auto engine = makeEngine();
  engine->setAcknowledgeEvents(true);
  // The first byte is the fault code. The other four are seconds since the Unix epoch, high byte
  // first: 0x65432110 is 1698898192, the module_time expected below.
  const Bytes payload{2, 0x65, 0x43, 0x21, 0x10};
  rig.module().sendEvent(4, ResponseMessageType::error, payload);
  rig.module().sendEvent(4, ResponseMessageType::error, payload);
  // Both copies are acknowledged, also the one that is otherwise dropped. Waiting for two frames
  // makes sure both were handled before the problems are counted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.module().received().size() >= 2; }, 30000));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].type, "module_home_switch_fault");
  EXPECT_EQ(problems[0].severity, shared_kernel::MachineEventSeverity::error);
  EXPECT_EQ(problems[0].source, shared_kernel::MachineEventSource::module);
  EXPECT_EQ(problems[0].data.dump(), R"({"code":2,"module_time":"2023-11-02T04:09:52.000Z"})");
  // Names the data field by which such entries are merged, here the fault code.
  EXPECT_EQ(problems[0].mergeOn, (std::vector<std::string>{"code"}));
  EXPECT_EQ(log.count(Level::error, "Printer module event: homeSwitchFault (error, frameOk)"), 1);

  // Another frame id is a new event.
  rig.module().sendEvent(5, ResponseMessageType::error, payload);
  ASSERT_TRUE(QTest::qWaitFor([&] { return problems.size() == 2; }, 30000));
}

// With no payload there is no code to look up, so the entry carries a null code and the unknown
// type.
TEST_P(PacketProtocolTest, WarningEventWithoutPayloadIsAnUnknownEvent) {
  auto engine = makeEngine();
  rig.module().sendEvent(6, ResponseMessageType::warning, {});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !problems.empty(); }, 30000));
  EXPECT_EQ(problems[0].type, "module_unknown_event");
  EXPECT_EQ(problems[0].data.dump(), R"({"code":null})");
  EXPECT_EQ(log.count(Level::warning, "Printer module event: null (warning, frameOk)"), 1);
  // Not acknowledged unless asked to.
  EXPECT_TRUE(rig.module().received().empty());
}

TEST_P(PacketProtocolTest, WhilePausedCommandsFailBusyButEventsAreAcknowledged) {
  auto engine = makeEngine();
  engine->setAcknowledgeEvents(true);
  engine->pause();
  EXPECT_THROW(runTask(engine->sendCommandRaw(kPrint, {})), ModuleBusyException);
  rig.module().sendEvent(9, ResponseMessageType::warning, {3});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.module().received().empty(); }, 30000));
  // One frame only: the acknowledgement got through and the refused print was never sent.
  ASSERT_EQ(rig.module().received().size(), 1u);
  EXPECT_EQ(rig.module().received()[0].code, 67);
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].type, "module_printer_busy");

  engine->resume();
  EXPECT_NO_THROW(runTask(engine->sendCommandRaw(kPing, {})));
}

TEST_P(PacketProtocolTest, CommandsAskedAtOnceGoOutOneAfterAnotherInOrder) {
  auto engine = makeEngine();
  // The delay keeps the first command open while the other two are already asked for.
  rig.module().setAnswerDelay(20ms);
  std::vector<std::string> done;
  int inFlightMax = 0;
  QObject::connect(&rig.module(), &testing_support::SimulatedModule::commandReceived,
                   [&](const testing_support::ReceivedCommand&) {
                     // Commands received less commands finished. If "b" went out before "a" was
                     // answered, this would be 2 - 0 = 2.
                     inFlightMax = std::max(inFlightMax, static_cast<int>(rig.module().received().size() - done.size()));
                   });
  // The captures live in the lambda object, so `one` has to outlive the tasks it makes. Payload
  // and name are passed by value and stay with the coroutine.
  auto one = [&](int code, Bytes payload, std::string name) -> QCoro::Task<> {
    auto task = engine->sendCommandRaw(code, std::move(payload));
    co_await std::move(task);
    done.push_back(name);
  };
  auto a = one(7, {'A'}, "a");
  auto b = one(31, {5}, "b");
  auto c = one(kPrint, {}, "c");
  // Tasks start when they are created, so all three are already queued. "c" is last in line, and
  // waiting for it covers the others.
  runTask(std::move(c));
  ASSERT_EQ(done, (std::vector<std::string>{"a", "b", "c"}));
  const auto& received = rig.module().received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].code, 7);
  EXPECT_EQ(received[1].code, 31);
  EXPECT_EQ(received[2].code, kPrint);
  EXPECT_EQ(frameIds(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(inFlightMax, 1);
  // "b" and "c" each wait once and are each released once, which gives two lines of either
  // message.
  EXPECT_EQ(log.count(Level::debug, "Already sending a command: waiting for response before sending another command"),
            2);
  EXPECT_EQ(log.count(Level::debug, "Sending completed: sending new command"), 2);
  EXPECT_EQ(log.count(Level::fatal, ""), 0);
}

// A link lost from outside ends the command with the usual give-up error and one problem entry,
// but without waiting out the 5 s time-outs.
TEST_P(PacketProtocolTest, ProviderClosingFailsTheWaitingCommandAtOnce) {
  auto engine = makeEngine(5s);
  rig.module().setSilent(true);
  bool failed = false;
  auto waiting = [&]() -> QCoro::Task<> {
    try {
      auto task = engine->sendCommandRaw(kPrint, {});
      co_await std::move(task);
    } catch (const std::exception& e) {
      failed = std::string(e.what()) == "Device did not respond after 3 retries";
    }
  };
  auto task = waiting();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.module().received().empty(); }, 30000));
  rig.unplug();
  runTask(std::move(task), 30s);  // the clock stands: no time-out can end it
  EXPECT_TRUE(failed);
  EXPECT_TRUE(engine->closed());
  // All three attempts are still counted and logged, each failing at once on the closed link.
  EXPECT_EQ(log.count(Level::error, "Error sending command: the printer link is closed"), 3) << log.dump();
  EXPECT_EQ(problems.size(), 1u);
}

// The program closing the link itself (a disconnect, the shut-down) ends a
// waiting command at once: no resending, no error, no printer problem.
TEST(PacketProtocolOwnerClose, EndsTheWaitingCommandQuietly) {
  testing_support::ManualClock clock;
  ModuleRig rig(ModuleRig::Path::pseudoTerminal);
  testing_support::LogCapture log;
  testing_support::RecordingEventLog events;
  PacketProtocol engine(rig.provider(), PacketProtocolOptions{5s}, &events, log.logger(), clock, clock);
  rig.module().setSilent(true);
  bool linkClosed = false;
  auto waiting = [&]() -> QCoro::Task<> {
    try {
      auto task = engine.sendCommandRaw(kPrint, {});
      co_await std::move(task);
    } catch (const LinkClosedException&) {
      linkClosed = true;
    }
  };
  auto task = waiting();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.module().received().empty(); }, 30000));
  // The cast holds only on the pseudo-terminal path, whose provider is the serial one, so this
  // test is not run for both paths.
  runTask(static_cast<serialport::UsbSerialDataProvider&>(rig.provider()).close());
  runTask(std::move(task), 30s);  // the clock stands: no time-out can end it
  EXPECT_TRUE(linkClosed);
  EXPECT_EQ(rig.module().received().size(), 1u) << "resent on a closed link";
  EXPECT_EQ(log.count(Level::error, "Error sending command"), 0) << log.dump();
  EXPECT_TRUE(events.entries.empty()) << "a printer problem for the program's own close";
}

INSTANTIATE_TEST_SUITE_P(Paths, PacketProtocolTest,
                         ::testing::Values(ModuleRig::Path::pseudoTerminal, ModuleRig::Path::memory),
                         [](const auto& info) {
                           // Becomes the suffix of the test name, so it must be unique and made of
                           // letters, digits or underscores.
                           return info.param == ModuleRig::Path::memory ? "Memory" : "PseudoTerminal";
                         });

// Engine details that need no port: the in-memory link.
class PacketProtocolMemoryTest : public ::testing::Test {
 protected:
  ModuleRig rig{ModuleRig::Path::memory};
  testing_support::LogCapture log;
  testing_support::ManualClock clock;
  testing_support::RecordingEventLog events;
  PacketProtocol engine{rig.provider(), PacketProtocolOptions{100ms}, &events, log.logger(), clock, clock};
};

// The nth command carries n modulo 50, so the 50th gets 0 and the 51st gets 1.
TEST_F(PacketProtocolMemoryTest, FrameIdsRunOneToFortyNineThenZero) {
  for (int i = 0; i < 51; ++i) runTask(engine.sendCommandRaw(kPing, {}));
  const auto& r = rig.module().received();
  ASSERT_EQ(r.size(), 51u);
  EXPECT_EQ(r[0].frameId, 1);
  EXPECT_EQ(r[48].frameId, 49);
  EXPECT_EQ(r[49].frameId, 0);
  EXPECT_EQ(r[50].frameId, 1);
  // The flasher's own exchanges and acknowledgements do not advance the counter.
  runTask(engine.exchange(200, {QuarnelCommandId::PING, {}}));
  runTask(engine.sendCommandRaw(kPing, {}));
  EXPECT_EQ(rig.module().received().back().frameId, 2);
}

TEST_F(PacketProtocolMemoryTest, ARetryAfterABadCheckByteSucceedsWithTheNextFrameId) {
  // Spoils the check byte of one answer. The command is sent again at once; the clock stands here,
  // so no time-out brings the retry about.
  rig.module().corruptChecksums(1);
  EXPECT_EQ(runTask(engine.sendCommandRaw(kPing, {})), rig.module().entities().pingAnswer);
  ASSERT_EQ(rig.module().received().size(), 2u);
  EXPECT_EQ(rig.module().received()[1].frameId, 2);
  EXPECT_EQ(log.count(Level::error, "Error sending command: CrcErrorException"), 1) << log.dump();
}

TEST_F(PacketProtocolMemoryTest, AnEventWithTheCommandsFrameIdDoesNotAnswerIt) {
  // The real answer is withheld, so the event is the only thing to arrive with frame id 1. Had it
  // been taken for the answer, one send would have been enough.
  rig.module().silentFor(1);
  QObject::connect(&rig.module(), &testing_support::SimulatedModule::commandReceived,
                   [&](const testing_support::ReceivedCommand& c) {
                     if (c.frameId == 1) rig.module().sendEvent(1, ResponseMessageType::warning, {8});
                   });
  EXPECT_NO_THROW(runTaskOn(clock, engine.sendCommandRaw(kPing, {})));
  ASSERT_EQ(rig.module().received().size(), 2u);  // the first attempt timed out
  EXPECT_EQ(log.count(Level::warning, "Printer module event: watchdogReset (warning, frameOk)"), 1);
}

TEST_F(PacketProtocolMemoryTest, PausingStopsTheRetriesOfACommandInFlight) {
  // The firmware update pauses the engine while a command waits for its
  // answer: no retry of it may reach the module in the middle of a flash.
  rig.module().silentFor(1);
  QObject::connect(&rig.module(), &testing_support::SimulatedModule::commandReceived,
                   [&](const testing_support::ReceivedCommand&) { engine.pause(); });
  EXPECT_THROW(runTaskOn(clock, engine.sendCommandRaw(kPrint, {})), ModuleBusyException);
  EXPECT_EQ(rig.module().received().size(), 1u);
  // The time-out is still logged, but the pause is noticed before the next frame goes out.
  EXPECT_EQ(log.count(Level::warning, "Device did not respond: resending frame:"), 1) << log.dump();

  // Without this the ping below would pause the engine again as soon as it arrived.
  QObject::disconnect(&rig.module(), nullptr, nullptr, nullptr);
  engine.resume();
  EXPECT_NO_THROW(runTask(engine.sendCommandRaw(kPing, {})));
  // The retry that was stopped did not use up a frame id.
  EXPECT_EQ(rig.module().received().back().frameId, 2);
}

TEST_F(PacketProtocolMemoryTest, AFailingProblemReceiverDoesNotFailTheWaitingCommand) {
  // Makes recording an event fail with this text.
  events.failure = "event log unavailable";
  // The module reports a fault just before it answers.
  rig.module().setResponder(QuarnelCommandId::PING, [&](const testing_support::ReceivedCommand&) {
    // Sent from inside the responder, so the event goes out ahead of the answer and its failing
    // entry falls while the ping still waits.
    rig.module().sendEvent(30, ResponseMessageType::error, {4});
    return testing_support::SimulatedModule::Answer{ResponseStatus::frameOk, {1, 2}};
  });
  EXPECT_EQ(runTask(engine.sendCommandRaw(kPing, {})), (Bytes{1, 2}));
  EXPECT_EQ(rig.module().received().size(), 1u) << log.dump();
  EXPECT_EQ(log.count(Level::error, "Error sending command"), 0) << log.dump();
  // The failure ends up in the log, once, and goes no further.
  EXPECT_EQ(log.count(Level::error, "event log unavailable"), 1) << log.dump();

  // Nor does it change why a command failed.
  rig.module().setSilent(true);
  try {
    // Giving up also tries to record a problem, which fails too; the caller must still see the
    // command's own error.
    runTaskOn(clock, engine.sendCommandRaw(kPrint, {}));
    ADD_FAILURE() << "expected the command to fail";
  } catch (const ModuleNotRespondingException& e) {
    EXPECT_STREQ(e.what(), "Device did not respond after 3 retries");
  }
}

TEST_F(PacketProtocolMemoryTest, LateAnswersAreDropped) {
  rig.module().setAnswerDelay(20ms);
  // The manual clock runs through the three time-outs faster than the delayed answers come back,
  // so each attempt ends before its answer.
  EXPECT_THROW(runTaskOn(clock, engine.sendCommandRaw(kPing, {})), ModuleNotRespondingException);
  // The late answers arrive with nobody waiting; a fresh command is unaffected.
  rig.module().setAnswerDelay(0ms);
  // Waits until the answers to frames 1, 2 and 3 have all been sent, so that they cannot mix with
  // the ping, which gets id 4.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rig.module().answersSent() == 3; }, 30000));
  EXPECT_EQ(runTask(engine.sendCommandRaw(kPing, {})), rig.module().entities().pingAnswer);
  EXPECT_EQ(rig.module().received().back().frameId, 4);
}

TEST(PacketProtocolLifetime, DestroyingTheEngineFailsEveryWaiter) {
  ModuleRig rig(ModuleRig::Path::memory);
  rig.module().setSilent(true);
  testing_support::LogCapture log;
  // Held by pointer, so the test decides when the engine goes, with one command in flight and one
  // queued.
  auto engine = std::make_unique<PacketProtocol>(rig.provider(), PacketProtocolOptions{5s}, nullptr, log.logger());
  int gone = 0;
  auto waitFor = [&](PacketProtocol& e) -> QCoro::Task<> {
    try {
      auto task = e.sendCommandRaw(kPrint, {});
      co_await std::move(task);
    } catch (const EngineGoneException&) {
      ++gone;
    }
  };
  auto first = waitFor(*engine);
  auto second = waitFor(*engine);  // queued behind the first
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.module().received().empty(); }, 30000));
  engine.reset();
  // Checked straight after reset(), without running the event loop: the destructor itself resumes
  // both waiters, the queued one too.
  EXPECT_EQ(gone, 2);
  // The tasks have already ended; this collects them and would rethrow any other exception.
  runTask(std::move(first), 1s);
  runTask(std::move(second), 1s);
}

TEST(PacketProtocolLifetime, CommandsAskedWhileTheEngineGoesFailAtOnce) {
  ModuleRig rig(ModuleRig::Path::memory);
  rig.module().setSilent(true);
  testing_support::LogCapture log;
  auto engine = std::make_unique<PacketProtocol>(rig.provider(), PacketProtocolOptions{5s}, nullptr, log.logger());
  std::vector<std::string> failures;
  // A caller that tries again at once when its command fails (as a ping
  // loop or the flasher would) runs while the engine is being destroyed.
  auto retrying = [&](PacketProtocol& e) -> QCoro::Task<> {
    try {
      auto task = e.sendCommandRaw(kPrint, {});
      co_await std::move(task);
    } catch (const EngineGoneException&) {
      failures.push_back("print");
    }
    // Runs while the engine's destructor is still at work. If the command were queued now, nothing
    // would be left to answer it, so it has to fail at once.
    try {
      auto task = e.sendCommandRaw(kPing, {});
      co_await std::move(task);
    } catch (const EngineGoneException&) {
      failures.push_back("ping");
    }
    try {
      // exchange() brings its own frame id instead of taking one from the counter, so it has to
      // refuse a dying engine as well.
      auto task = e.exchange(7, {QuarnelCommandId::PING, {}});
      co_await std::move(task);
    } catch (const EngineGoneException&) {
      failures.push_back("exchange");
    }
  };
  auto task = retrying(*engine);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.module().received().empty(); }, 30000));
  engine.reset();
  // All three failures are there as soon as reset() returns, in the order in which the commands
  // were asked.
  EXPECT_EQ(failures, (std::vector<std::string>{"print", "ping", "exchange"}));
  runTask(std::move(task), 30s);
}
