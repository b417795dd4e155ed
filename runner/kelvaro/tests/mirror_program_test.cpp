// The mirror program as the machine runs it, with its machine folder and its
// device folder in a temporary folder and the GPS on a pseudo-terminal.

#include <termios.h>

#include <sstream>

#include <gtest/gtest.h>

#include "gps/mirror/virtual_pairs.h"
#include "kelvaro/apply_plan.h"
#include "testing/pty_pair.h"
#include "kelvaro_process.h"

namespace kelvaro {
namespace {

using namespace kelvaro_tests;

// Runs the mirror as a child process and talks to it only through its files, its terminals and its
// output. A test writes the set-up files it wants before start(). The pseudo-terminal is declared
// before the process, so it is still there when the process object is destroyed.
class MirrorProgram : public ::testing::Test, protected KelvaroRig {
 protected:
  testing_support::PtyPair gps;
  QProcess mirror;
  std::string output;

  // The qualified call is needed because this method hides the rig's own start. A failed ASSERT
  // here leaves only this method, not the test that called it.
  void start() {
    KelvaroRig::start(mirror, {"--mirror"});
    ASSERT_TRUE(mirror.waitForStarted(5000));
    waitFor("Ready.");
  }
  void waitFor(const std::string& line) { waitForLine(mirror, output, line); }
  // A test that has already stopped the mirror skips this. Otherwise the mirror gets SIGTERM and
  // up to 5 s to end.
  void TearDown() override {
    if (mirror.state() != QProcess::NotRunning) {
      mirror.terminate();
      mirror.waitForFinished(5000);
    }
  }
};

TEST_F(MirrorProgram, CopiesTheSourceToEveryOutputAndRelaysPlainPairsBothWays) {
  // Three shapes of pair: 0 names only its a end, 1 only its b end, 2 both.
  dir.write("quarnel/virtual_pairs.json",
            R"({"pairs": [{"index": 0, "a": "ttyVP3", "b": null}, {"index": 1, "a": null, "b": "ttyVP4"},)"
            R"( {"index": 2, "a": "ttyVP7", "b": "ttyVP8"}]})");
  // Each hub side is the unnamed end of the pair that the output is read from: CNCB0 faces ttyVP3
  // in pair 0, CNCA1 faces ttyVP4 in pair 1. Pair 2 is in no output, so it stays a plain relay.
  dir.write("quarnel/gps_mirror.json",
            R"({"sourcePort": ")" + gps.devicePath() + R"(", "baudRate": 9600, "outputs": [)"
            R"({"hubSide": "CNCB0", "readSide": ")" + (devices / "ttyVP3").string() + R"(", "label": "Map program"},)"
            R"({"hubSide": "CNCA1", "readSide": ")" + (devices / "ttyVP4").string() + R"(", "label": "Quorvane"}]})");
  start();
  waitFor("Reading the GPS port");

  // The named ends are listed as ports, and as pair ends they are ours.
  const auto pairs = gps::readInstalledPairs(machine / "virtual_pairs.json").pairs;
  const auto listed = gps::linkedPortPaths(pairs, devices);
  // One name from pair 0, one from pair 1 and two from pair 2; the null ends add nothing.
  EXPECT_EQ(listed.size(), 4u);
  const auto statuses = gps::portStatuses({"ttyVP3", "ttyVP4", "ttyVP7", "ttyVP8"}, listed, {});
  EXPECT_EQ(statuses[0].status, gps::PortStatus::ours);

  // The source is read at its rate.
  const int source = openRaw(gps.devicePath());
  ASSERT_GE(source, 0);
  termios tio{};
  // The speed belongs to the terminal, not to a descriptor, so this second open sees what the
  // mirror set. The wait for the reading line above makes sure it has been set.
  ASSERT_EQ(::tcgetattr(source, &tio), 0);
  EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B9600));
  ::close(source);

  const int map = openRaw(devices / "ttyVP3");
  const int app = openRaw(devices / "ttyVP4");
  ASSERT_GE(map, 0);
  ASSERT_GE(app, 0);
  const std::string sentence = "$GPGGA,123456.00,5930.0000,N,01745.0000,E,1,08,0.9,31.5,M,,M,,*4F\r\n";
  writeAll(gps.masterFd(), sentence + sentence);
  EXPECT_EQ(readUntil(map, sentence + sentence), sentence + sentence);
  EXPECT_EQ(readUntil(app, sentence + sentence), sentence + sentence);
  // What a program writes into its copy goes nowhere.
  writeAll(app, "noise");
  writeAll(gps.masterFd(), sentence);
  // The noise was written before this sentence, so a relayed copy of it would be expected ahead of
  // the sentence and break the exact comparison.
  EXPECT_EQ(readUntil(map, sentence), sentence);

  const int left = openRaw(devices / "ttyVP7");
  const int right = openRaw(devices / "ttyVP8");
  writeAll(left, "to the right");
  EXPECT_EQ(readUntil(right, "to the right"), "to the right");
  writeAll(right, "to the left");
  EXPECT_EQ(readUntil(left, "to the left"), "to the left");
  for (int fd : {map, app, left, right}) ::close(fd);

  // Stopping removes the links.
  mirror.terminate();
  // The links and the pid file are looked at only after the process has ended, as their removal is
  // part of its stopping.
  ASSERT_TRUE(mirror.waitForFinished(5000));
  EXPECT_TRUE(gps::linkedPortPaths(pairs, devices).empty());
  EXPECT_FALSE(std::filesystem::exists(machine / "kelvaro.pid"));
}

// The mirror starts without any set-up written by the test; the plan is then applied from the
// test's own process while the mirror runs.
TEST_F(MirrorProgram, AnAppliedPlanReachesTheRunningMirror) {
  start();
  gps::PortPlan plan;
  plan.pairs = {{std::nullopt, "ttyVP5", std::nullopt}};
  // The output names the same end as the pair above, so the plan both makes ttyVP5 and feeds it.
  plan.mirror = gps::MirrorSpec{gps.devicePath(), 4800, {{"ttyVP5", gps::kAppLabel}}};
  const auto planFile = dir.write("plan.json", plan.encode());
  std::ostringstream log;
  ApplyTarget target;
  target.machineFolder = machine;
  target.devices = devices;
  // The mirror runs the helper's program as the running user.
  const MirrorIdentity identity{alsoTrustedOwner(machine), build_paths::kelvaroProgram};
  target.restartMirror = [this, identity](std::ostream& out) { return restartMirrorService(machine, out, identity); };
  target.trustedOwner = alsoTrustedOwner(machine);
  ASSERT_EQ(applyPlan(planFile, log, target), kDone) << log.str();
  // The result code alone would not tell a reload of the running mirror from another way of
  // finishing.
  EXPECT_NE(log.str().find("reloads its set-up"), std::string::npos) << log.str();
  waitFor("Reading the GPS port");

  const int app = openRaw(devices / "ttyVP5");
  ASSERT_GE(app, 0);
  writeAll(gps.masterFd(), "$GPRMC\r\n");
  EXPECT_EQ(readUntil(app, "$GPRMC\r\n"), "$GPRMC\r\n");
  ::close(app);
}

// The test plays the receiver on ttyVP8. Its bytes cross pair 1 to ttyVP7, which is the configured
// source, and are copied from there to ttyVP3. The fixture's GPS terminal takes no part.
TEST_F(MirrorProgram, ASourceThatIsAPairEndIsReadFromTheMirrorsOwnTerminal) {
  dir.write("quarnel/virtual_pairs.json",
            R"({"pairs": [{"index": 0, "a": "ttyVP3", "b": null}, {"index": 1, "a": "ttyVP7", "b": "ttyVP8"}]})");
  dir.write("quarnel/gps_mirror.json",
            R"({"sourcePort": ")" + (devices / "ttyVP7").string() + R"(", "baudRate": 4800, "outputs": [)"
            R"({"hubSide": "CNCB0", "readSide": ")" + (devices / "ttyVP3").string() + R"(", "label": "Map program"}]})");
  start();
  waitFor("Reading the GPS port");
  const int receiver = openRaw(devices / "ttyVP8");
  const int map = openRaw(devices / "ttyVP3");
  ASSERT_GE(receiver, 0);
  ASSERT_GE(map, 0);
  writeAll(receiver, "$GPGLL\r\n");
  EXPECT_EQ(readUntil(map, "$GPGLL\r\n"), "$GPGLL\r\n");
  ::close(receiver);
  ::close(map);
}

TEST_F(MirrorProgram, BrokenFilesGiveNoPairsAndNoCrash) {
  // Ten MiB of opening brackets is nesting deep enough to exhaust the stack of a parser that
  // recurses without a limit.
  dir.write("quarnel/virtual_pairs.json", std::string(10 * 1024 * 1024, '['));
  // Well-formed JSON with a number where the port's path belongs, so this checks the type handling
  // and not the parsing.
  dir.write("quarnel/gps_mirror.json", "{\"sourcePort\": 5}");
  start();
  EXPECT_TRUE(std::filesystem::is_empty(devices));
  EXPECT_EQ(mirror.state(), QProcess::Running);
}

}  // namespace
}  // namespace kelvaro
