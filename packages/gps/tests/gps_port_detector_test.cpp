/*
 * Runs GpsPortDetector against simulated receivers on fake serial ports, with time moved by hand.
 * A small coroutine awaits detect() and keeps its result, while the Driver turns the event loop
 * and moves the clock past the listening time for openings that get no answer. The log and the
 * receivers' openings then show what was probed and in which order. The last test has no Driver
 * and destroys the detector midway instead.
 */
#include <gtest/gtest.h>

#include "gps/gps_port_detector.h"
#include "gps_test_support.h"
#include "testing/fake_serial_ports.h"
#include "testing/run_task.h"

using namespace std::chrono_literals;
using gps::GpsPortCandidate;
using gps::GpsPortDetector;
using gps_testing::Driver;
using testing_support::SimulatedGpsReceiver;

namespace {

class DetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::FakeSerialPorts::use().reset(); }
  void TearDown() override { gps_testing::drainCloses(); }

  testing_support::ManualClock clock;
  GpsPortDetector detector{clock};
  std::vector<std::string> log;
  GpsPortDetector::Log logger = [this](const std::string& line) { log.push_back(line); };
};

}  // namespace

TEST_F(DetectorTest, ProbesEveryUsablePortPerRateAndSkipsExcludedOnes) {
  SimulatedGpsReceiver com1("COM1", 0);  // no rate answers
  SimulatedGpsReceiver com3("COM3", 4800);
  SimulatedGpsReceiver com4("COM4", 38400);
  // Must exist before run(): it counts earlier openings as already seen, and an unanswered one
  // among them would never move the clock.
  Driver drive(clock, {&com1, &com3, &com4});
  // The outer optional tells that detect() has returned, the inner one whether a port answered.
  std::optional<std::optional<GpsPortCandidate>> result;
  std::set<std::string> excluded{"COM3"};
  std::vector<std::string> candidates{"COM1", "COM3", "COM4"};
  // The closure needs a name that outlives the task, because the coroutine reads its captures
  // through it after a suspension.
  auto run = [&]() -> QCoro::Task<> { result = co_await detector.detect(excluded, logger, candidates); };
  auto task = run();
  ASSERT_TRUE(drive.until([&] { return result.has_value(); }, GpsPortDetector::kListenTime));
  testing_support::runTask(std::move(task));

  ASSERT_TRUE(*result);
  EXPECT_EQ(**result, (GpsPortCandidate{"COM4", 38400, SimulatedGpsReceiver::fixRmc()}));
  // All ports are tried at one rate before the next rate, so COM1 is heard out at 4800, 9600 and
  // 38400 before COM4 answers.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "gps detect: skipping COM3, it is in use",
                     "gps detect: trying COM1 at 4800",
                     "gps detect: trying COM4 at 4800",
                     "gps detect: trying COM1 at 9600",
                     "gps detect: trying COM4 at 9600",
                     "gps detect: trying COM1 at 38400",
                     "gps detect: trying COM4 at 38400",
                     "gps detect: COM4 answered at 38400: " + SimulatedGpsReceiver::fixRmc(),
                 }));
  EXPECT_TRUE(com3.openings().empty());
  EXPECT_EQ(com1.openings().size(), 3u);
}

TEST_F(DetectorTest, NoAnswerAnywhereGivesNoneAndAMissingPortCostsOnlyItsProbes) {
  SimulatedGpsReceiver com1("COM1", 0);
  Driver drive(clock, {&com1});
  std::optional<std::optional<GpsPortCandidate>> result;
  std::vector<std::string> candidates{"COM9", "COM1"};
  const std::set<std::string> excluded;
  auto run = [&]() -> QCoro::Task<> { result = co_await detector.detect(excluded, logger, candidates); };
  auto task = run();
  ASSERT_TRUE(drive.until([&] { return result.has_value(); }, GpsPortDetector::kListenTime));
  testing_support::runTask(std::move(task));
  EXPECT_EQ(*result, std::nullopt);
  // One opening per rate: the three seen in the test above and a fourth after 38400.
  EXPECT_EQ(com1.openings().size(), 4u);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.starts_with("gps detect: COM9 at 4800: "); }),
            1);
}

// A detector that goes while its detection runs ends that detection wherever
// it stands, between two probes too: nothing is left waiting for a turn of
// an event loop that may never come again (at the program's end).
TEST_F(DetectorTest, ADetectorThatGoesEndsItsDetectionWhereverItStands) {
  for (int turns = 0; turns < 40; ++turns) {
    SCOPED_TRACE(turns);
    auto owned = std::make_unique<GpsPortDetector>(clock);
    bool ended = false;
    const std::set<std::string> none;
    const std::vector<std::string> candidates{"COM9"};
    auto run = [&]() -> QCoro::Task<> {
      auto detection = owned->detect(none, logger, candidates);
      co_await std::move(detection);
      ended = true;
    };
    auto task = run();
    for (int i = 0; i < turns && !ended; ++i) QCoreApplication::processEvents();
    owned.reset();
    // No event is processed after reset(), so a detection still running must end inside the
    // destructor.
    EXPECT_TRUE(ended);
    // The task is still suspended here, so it is not handed to runTask.
    if (!ended) break;
    testing_support::runTask(std::move(task));
  }
}
