// The set-up program and the mirror against what an unprivileged user of the
// machine can prepare for them: the plan file, the texts in it, its size, the
// caller's file mode mask, links planted in the folders, and a source port
// that a user can change while the mirror runs. Everything runs through the
// program's own entry points, without administrator rights, with the
// folders in a temporary folder.

#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <sstream>

#include <QStandardPaths>

#include "gps/mirror/port_plan.h"
#include "gps/mirror/virtual_pairs.h"
#include "kelvaro/apply_plan.h"
#include "kelvaro/mirror_file.h"
#include "kelvaro/mirror_relay.h"
#include "kelvaro/safe_files.h"
#include "testing/pty_pair.h"
#include "kelvaro_process.h"

namespace kelvaro_tests {
namespace {

using testing_support::PtyPair;

const std::string kInstalled = R"({"pairs": [{"index": 0, "a": "ttyVP3", "b": null}]})";

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::string deviceNumber(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "<none>";
  return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

// A sound plan: pair 0 keeps ttyVP3, which gets the copy of `source`.
gps::PortPlan soundPlan(const std::string& source) {
  gps::PortPlan plan;
  plan.pairs = {{0, "ttyVP3", std::nullopt}};
  plan.mirror = gps::MirrorSpec{source, 4800, {{"ttyVP3", gps::kMapProgramLabel}}};
  return plan;
}

std::string mirrorFile(const std::string& source, const std::filesystem::path& devices, const std::string& extra = "") {
  return R"({"sourcePort": ")" + source + R"(", "baudRate": 4800, "outputs": [{"hubSide": "CNCB0", "readSide": ")" +
         (devices / "ttyVP3").string() + R"(", "label": "Map program"}])" + extra + "}";
}

TEST(HostilePlan, OnlyARegularFileOfTheCallerIsReadAndNothingOfAnotherIsEchoed) {
  const std::string secret =
      R"({"pairs": [{"index": null, "a": "SECRET-root-only-text", "b": null}], "remove": []})";
  struct Case {
    const char* what;
    std::function<std::filesystem::path(KelvaroRig&)> make;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"a pipe nobody writes into",
       [](KelvaroRig& rig) {
         const auto plan = rig.dir.path() / "plan.json";
         EXPECT_EQ(::mkfifo(plan.c_str(), 0600), 0);
         return plan;
       },
       "not a regular file"},
      {"a link to a root-only file",
       [&](KelvaroRig& rig) {
         const auto target = rig.dir.write("root-only.json", secret);
         std::filesystem::permissions(target, std::filesystem::perms(0600));
         const auto plan = rig.dir.path() / "plan.json";
         std::filesystem::create_symlink(target, plan);
         return plan;
       },
       "is a link"},
      {"a file of another user than the caller",
       [&](KelvaroRig& rig) {
         rig.extra.insert("PKEXEC_UID", QString::number(::getuid() + 1));
         return rig.dir.write("plan.json", secret);
       },
       "does not belong to the user who started the set-up"},
  };
  for (const auto& c : cases) {
    KelvaroRig rig;
    rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
    const auto plan = c.make(rig);
    const auto run = rig.apply(plan, 5s);
    EXPECT_TRUE(run.ended) << c.what << ": the set-up still waits";
    if (!run.ended) continue;
    EXPECT_EQ(run.code, kelvaro::kBadPlan) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.logged), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_EQ(run.output.find("SECRET"), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find("Nothing was changed."), std::string::npos) << c.what;
    EXPECT_EQ(rig.file("virtual_pairs.json"), kInstalled) << c.what;
  }
}

TEST(HostilePlan, ControlCharactersInAnyTextAreRefusedAndNeverReachTheLog) {
  PtyPair gps;
  const std::string forged = "\nForged: All changes are made.";
  struct Case {
    const char* what;
    std::function<void(gps::PortPlan&)> change;
  };
  const std::vector<Case> cases = {
      {"line breaks in the source", [&](gps::PortPlan& p) { p.mirror->source += forged; }},
      {"an escape sequence in the source", [&](gps::PortPlan& p) { p.mirror->source += "\x1b[2KForged"; }},
      {"a line break in a read side", [&](gps::PortPlan& p) { p.mirror->outputs[0].readSide += forged; }},
      {"a line break in a label", [&](gps::PortPlan& p) { p.mirror->outputs[0].label += forged; }},
      {"a carriage return in a pair's name", [&](gps::PortPlan& p) { p.pairs[0].a = "ttyVP3\rForged"; }},
      {"a C1 control in a pair's name", [&](gps::PortPlan& p) { p.pairs[0].a = "ttyVP3\xc2\x85" "Forged"; }},
  };
  for (const auto& c : cases) {
    KelvaroRig rig;
    rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
    auto plan = soundPlan(gps.devicePath());
    c.change(plan);
    const auto run = rig.applyText(plan.encode());
    EXPECT_EQ(run.code, kelvaro::kPlanRejected) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find("holds control characters"), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_EQ(run.output.find("Forged"), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_EQ(rig.file("virtual_pairs.json"), kInstalled) << c.what;
  }
}

TEST(HostilePlan, APlanWhosePairListItsReaderWouldRefuseIsRefused) {
  KelvaroRig rig;
  rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
  std::string text = R"({"pairs": [)";
  for (int i = 0; i < 10051; ++i) text += i ? ",{}" : "{}";
  text += R"(], "remove": []})";
  ASSERT_LT(text.size(), 31u * 1024u);
  const auto run = rig.applyText(text);
  EXPECT_EQ(run.code, kelvaro::kPlanRejected) << run.output.substr(0, 2000);
  EXPECT_NE(run.output.find("larger than its readers accept"), std::string::npos) << run.output.substr(0, 2000);
  EXPECT_TRUE(rig.file("virtual_pairs.json") == kInstalled);  // (a long text when not)
  EXPECT_EQ(gps::readInstalledPairs(rig.machine / "virtual_pairs.json").pairs.size(), 1u);

  // A plan within the bound: what is written reads back whole.
  text = R"({"pairs": [)";
  for (int i = 0; i < 200; ++i) text += i ? ",{}" : "{}";
  text += R"(], "remove": []})";
  const auto fits = rig.applyText(text);
  EXPECT_EQ(fits.code, kelvaro::kDone) << fits.output.substr(0, 2000);
  EXPECT_EQ(gps::readInstalledPairs(rig.machine / "virtual_pairs.json").pairs.size(), 201u);
}

TEST(HostileFolders, UnderMask000TheFilesKeepTheirModesAndPlantedLinksAreNeverFollowed) {
  KelvaroRig rig;
  rig.noUmask = true;
  PtyPair gps;
  gps::PortPlan create = soundPlan(gps.devicePath());
  create.pairs[0].index.reset();
  const auto made = rig.applyText(create.encode());
  ASSERT_EQ(made.code, kelvaro::kDone) << made.output;
  EXPECT_EQ(modeOf(rig.machine), 0755u);
  EXPECT_EQ(modeOf(rig.machine / "virtual_pairs.json"), 0644u);
  EXPECT_EQ(modeOf(rig.machine / "gps_mirror.json"), 0644u);

  // Links planted where the set-up and the mirror write their files.
  const auto victim = rig.dir.write("victim.txt", "a file of root's\n");
  std::filesystem::permissions(victim, std::filesystem::perms(0600));
  for (const char* name : {".virtual_pairs.json.new", "kelvaro.pid"})
    std::filesystem::create_symlink(victim, rig.machine / name);
  const auto again = rig.applyText(soundPlan(gps.devicePath()).encode());
  EXPECT_EQ(again.code, kelvaro::kDone) << again.output;
  QProcess mirror;
  std::string output;
  rig.start(mirror, {"--mirror"});
  ASSERT_TRUE(mirror.waitForStarted(5000));
  waitForLine(mirror, output, "Ready.");
  EXPECT_EQ(testing_support::TempDir::read(victim), "a file of root's\n");
  EXPECT_EQ(modeOf(victim), 0600u);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(rig.machine / "virtual_pairs.json")));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(rig.machine / "kelvaro.pid")));
  EXPECT_EQ(rig.file("kelvaro.pid"), std::to_string(mirror.processId()) + "\n");
  mirror.terminate();
  ASSERT_TRUE(mirror.waitForFinished(5000));

  // A folder that others can write is not used at all.
  std::filesystem::permissions(rig.machine, std::filesystem::perms(0777));
  const std::string pairs = rig.file("virtual_pairs.json");
  const auto refused = rig.applyText(R"({"pairs": [], "remove": [0]})");
  EXPECT_EQ(refused.code, kelvaro::kWriteFailed) << refused.output;
  EXPECT_NE(refused.output.find("can be written by other users"), std::string::npos) << refused.output;
  EXPECT_EQ(rig.file("virtual_pairs.json"), pairs);
}

TEST(HostileSource, TheSetUpTakesOnlyPairEndsAndExistingDevicesOutsideFoldersEveryoneCanWrite) {
  PtyPair gps;
  struct Case {
    std::string source;
    int code;
    std::string logged;
    std::string device;  // the number the mirror file records
  };
  std::vector<Case> cases = {
      {gps.devicePath(), kelvaro::kDone, "All changes are made.", deviceNumber(gps.devicePath())},
      {"ttyVP4", kelvaro::kDone, "All changes are made.", "<none>"},
      {"ttyVP9", kelvaro::kPlanRejected, "ttyVP9 is not one end of any pair", ""},
      {"/dev/kelvaro-no-such-port", kelvaro::kPlanRejected, "it is not there", ""},
      {"/dev/shm/kelvaro-gps", kelvaro::kPlanRejected, "cannot be the mirror's source", ""},
  };
  // A link in /dev, where the machine has one, is not followed.
  if (std::filesystem::is_symlink("/dev/stdin")) cases.push_back({"/dev/stdin", kelvaro::kPlanRejected, "it is a link", ""});
  for (const auto& c : cases) {
    KelvaroRig rig;
    rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
    auto plan = soundPlan(c.source);
    plan.pairs.push_back({std::nullopt, "ttyVP4", "ttyVP5"});
    const auto run = rig.applyText(plan.encode());
    EXPECT_EQ(run.code, c.code) << c.source << "\n" << run.output;
    EXPECT_NE(run.output.find(c.logged), std::string::npos) << c.source << "\n" << run.output;
    if (c.code != kelvaro::kDone) {
      EXPECT_EQ(rig.file("virtual_pairs.json"), kInstalled) << c.source;
      continue;
    }
    const auto written = nlohmann::json::parse(rig.file("gps_mirror.json"));
    EXPECT_EQ(written.value("sourceDevice", std::string("<none>")), c.device) << c.source;
  }
}

TEST(HostileSource, ALinkInAFolderEveryoneCanWriteIsNeverReadEvenWhenTurnedWhileTheMirrorRuns) {
  KelvaroRig rig;
  std::optional<PtyPair> gps;
  gps.emplace();
  PtyPair secret;  // a terminal whose text no user may read through the mirror
  std::filesystem::create_directories(rig.devices);
  std::filesystem::permissions(rig.devices, std::filesystem::perms(01777));
  const auto link = rig.devices / "gps";
  std::filesystem::create_symlink(gps->devicePath(), link);

  // The set-up refuses it.
  rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
  const auto run = rig.applyText(soundPlan(link.string()).encode());
  EXPECT_EQ(run.code, kelvaro::kPlanRejected) << run.output;
  EXPECT_NE(run.output.find("which every user can write"), std::string::npos) << run.output;

  // A mirror file that names it anyway (from an earlier set-up, or written
  // by hand): the mirror does not read it, not after the link is turned to
  // another terminal and the first one goes either.
  rig.dir.write("quarnel/gps_mirror.json", mirrorFile(link.string(), rig.devices));
  QProcess mirror;
  std::string output;
  rig.start(mirror, {"--mirror"});
  ASSERT_TRUE(mirror.waitForStarted(5000));
  waitForLine(mirror, output, "Ready.");
  const int map = openRaw(rig.devices / "ttyVP3");
  ASSERT_GE(map, 0);
  std::filesystem::remove(link);
  std::filesystem::create_symlink(secret.devicePath(), link);
  gps.reset();
  // Over two of the mirror's retries the secret terminal's text is offered.
  std::string got;
  const auto end = std::chrono::steady_clock::now() + 2 * kelvaro::MirrorRelay::kSourceRetry + 500ms;
  while (std::chrono::steady_clock::now() < end && got.find("secret") == std::string::npos) {
    writeAll(secret.masterFd(), "secret\n");
    got += readUntil(map, "secret", 100ms);
  }
  EXPECT_EQ(got.find("secret"), std::string::npos);
  waitForLine(mirror, output, "cannot be used: it lies in");
  ::close(map);
  mirror.terminate();
  ASSERT_TRUE(mirror.waitForFinished(5000));
}

// The user nobody, who owns nothing here.
constexpr uid_t kNobody = 65534;

// Every opening of `path` (for reading or writing) from now on, seen
// through inotify.
class OpeningWatch {
 public:
  explicit OpeningWatch(const std::string& path) : _fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(::inotify_add_watch(_fd, path.c_str(), IN_OPEN | IN_CLOSE_WRITE | IN_ACCESS | IN_MODIFY), 0);
  }
  ~OpeningWatch() { ::close(_fd); }
  // The events seen so far (none: 0).
  std::uint32_t seen() const {
    std::uint32_t mask = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(_fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        mask |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return mask;
  }

 private:
  int _fd;
};

TEST(HostileSource, TheMirrorReadsOnlyTheDeviceTheSetUpApprovedAndNeverOpensAnother) {
  KelvaroRig rig;
  PtyPair gps;
  PtyPair other;
  rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
  rig.dir.write("quarnel/gps_mirror.json", mirrorFile(gps.devicePath(), rig.devices,
                                                       R"(, "sourceDevice": ")" + deviceNumber(other.devicePath()) + "\""));
  // The node at the source's path is another device than the one approved:
  // it is compared on a descriptor that cannot read or write it, and it is
  // never opened for either.
  OpeningWatch watch(gps.devicePath());
  QProcess mirror;
  std::string output;
  rig.start(mirror, {"--mirror"});
  ASSERT_TRUE(mirror.waitForStarted(5000));
  waitForLine(mirror, output, "is not the device the set-up approved");
  mirror.terminate();
  ASSERT_TRUE(mirror.waitForFinished(5000));
  EXPECT_EQ(watch.seen(), 0u) << "the refused device was opened";
}

// The folder a source device lies in, as another user or its group could
// change it: they could put another device in its place. Run as root, the
// folder holds a real character device (the number of /dev/null); run as
// another user, the folder alone is refused (such a user cannot make one).
TEST(HostileSource, ASourceInAFolderOfAnotherUserOrWritableByItsGroupIsRefused) {
  struct Case {
    const char* what;
    std::function<bool(const std::filesystem::path&)> prepare;  // false: cannot be made here
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"a folder its group can write",
       [](const std::filesystem::path& folder) {
         std::filesystem::permissions(folder, std::filesystem::perms(0775));
         return true;
       },
       "which its group can write"},
      {"a folder of another user",
       [](const std::filesystem::path& folder) {
         // The running user counts as root for the test's own folders.
         if (::geteuid() != 0) return false;
         EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
         std::filesystem::permissions(folder, std::filesystem::perms(0755));
         return true;
       },
       "which belongs to another user than root"},
  };
  std::vector<std::string> notMade;
  for (const auto& c : cases) {
    KelvaroRig rig;
    rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
    std::filesystem::create_directories(rig.devices);
    const auto source = rig.devices / "gps";
    if (::geteuid() == 0) {
      ASSERT_EQ(::mknod(source.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    if (!c.prepare(rig.devices)) {
      notMade.push_back(c.what);
      continue;
    }
    const auto run = rig.applyText(soundPlan(source.string()).encode());
    EXPECT_EQ(run.code, kelvaro::kPlanRejected) << c.what << "\n" << run.output;
    EXPECT_NE(run.output.find(c.logged), std::string::npos) << c.what << "\n" << run.output;
    EXPECT_EQ(rig.file("virtual_pairs.json"), kInstalled) << c.what;
    EXPECT_EQ(rig.file("gps_mirror.json"), "<none>") << c.what;
  }
  // The cases the other ones did not depend on have run by now.
  if (!notMade.empty()) {
    std::string what;
    for (const auto& name : notMade) what += (what.empty() ? "" : ", ") + name;
    GTEST_SKIP() << what << ": only root can give a folder to another user (the test runs as user "
                 << ::geteuid() << ")";
  }
}

// A mirror file written before the set-up recorded device numbers: the
// first device that passes every other check is recorded (in the file and
// the log), and a different device is refused after that.
TEST(HostileSource, AMirrorFileWithoutADeviceNumberKeepsTheFirstDeviceItReads) {
  KelvaroRig rig;
  PtyPair gps;
  PtyPair other;
  rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
  const std::string written = mirrorFile(gps.devicePath(), rig.devices);
  rig.dir.write("quarnel/gps_mirror.json", written);
  QProcess mirror;
  std::string output;
  rig.start(mirror, {"--mirror"});
  ASSERT_TRUE(mirror.waitForStarted(5000));
  waitForLine(mirror, output, "records its device " + deviceNumber(gps.devicePath()));
  waitForLine(mirror, output, "Reading the GPS port");
  const int map = openRaw(rig.devices / "ttyVP3");
  ASSERT_GE(map, 0);
  writeAll(gps.masterFd(), "$GPGGA\r\n");
  EXPECT_EQ(readUntil(map, "$GPGGA\r\n"), "$GPGGA\r\n");
  ::close(map);
  mirror.terminate();
  ASSERT_TRUE(mirror.waitForFinished(5000));

  // The file holds the number now, and reads as before for every reader.
  const auto recorded = kelvaro::decodeMirrorFile(rig.file("gps_mirror.json"));
  ASSERT_TRUE(recorded.has_value()) << rig.file("gps_mirror.json");
  ASSERT_TRUE(recorded->sourceDevice.has_value());
  EXPECT_EQ(kelvaro::deviceNumberText(*recorded->sourceDevice), deviceNumber(gps.devicePath()));
  const auto before = gps::GpsMirrorConfig::parse(written);
  const auto after = gps::GpsMirrorConfig::parse(rig.file("gps_mirror.json"));
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->toJson(), before->toJson());

  // Another device at the source's place is refused from then on.
  auto moved = nlohmann::ordered_json::parse(rig.file("gps_mirror.json"));
  moved["sourcePort"] = other.devicePath();
  rig.dir.write("quarnel/gps_mirror.json", moved.dump(2));
  rig.start(mirror, {"--mirror"});
  ASSERT_TRUE(mirror.waitForStarted(5000));
  waitForLine(mirror, output, "is not the device the set-up approved (" + deviceNumber(gps.devicePath()) + ")");
  mirror.terminate();
  ASSERT_TRUE(mirror.waitForFinished(5000));
}

// A copy of a harmless program under the name kelvaro, started as a user.
struct Impostor {
  QProcess process;
  std::filesystem::path program;

  Impostor(const std::filesystem::path& folder, std::optional<uid_t> runAs = std::nullopt) {
    std::filesystem::create_directories(folder);
    program = folder / "kelvaro";
    std::filesystem::copy_file(QStandardPaths::findExecutable("sleep").toStdString(), program);
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    if (runAs) {
      // The user's own group alone, as a login of that user has.
      process.setChildProcessModifier([uid = *runAs] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
      });
    }
    process.start(QString::fromStdString(program.string()), {"600"});
    EXPECT_TRUE(process.waitForStarted(5000));
  }
  ~Impostor() {
    process.kill();
    process.waitForFinished(5000);
  }
};

TEST(HostilePidFile, AStalePidFileNamingAnotherProgramCalledKelvaroSignalsNobody) {
  KelvaroRig rig;
  PtyPair gps;
  rig.dir.write("quarnel/virtual_pairs.json", kInstalled);
  Impostor impostor(rig.dir.path() / "bin");
  rig.dir.write("quarnel/kelvaro.pid", std::to_string(impostor.process.processId()) + "\n");
  const auto run = rig.applyText(soundPlan(gps.devicePath()).encode());
  EXPECT_EQ(run.code, kelvaro::kDone) << run.output;
  EXPECT_EQ(run.output.find("reloads its set-up"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("is not the mirror"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("start it with \"kelvaro --mirror\""), std::string::npos) << run.output;
  EXPECT_EQ(impostor.process.state(), QProcess::Running);
}

TEST(HostilePidFile, TheHelperRunByAnotherUserThanRootIsNotTheMirror) {
  kelvaro_tests::KelvaroRig rig;
  // The helper's own file, run by someone the restart does not trust: a user
  // (run as root, the test starts it as nobody; else as the test's user).
  std::filesystem::permissions(rig.dir.path(), std::filesystem::perms(0755));
  std::optional<uid_t> runAs;
  if (::geteuid() == 0) runAs = kNobody;
  const uid_t user = runAs.value_or(::geteuid());
  Impostor helper(rig.dir.path() / "bin", runAs);
  rig.dir.write("quarnel/kelvaro.pid", std::to_string(helper.process.processId()) + "\n");
  std::ostringstream log;
  kelvaro::MirrorIdentity identity;
  identity.helper = helper.program;  // root alone is trusted
  EXPECT_TRUE(kelvaro::restartMirrorService(rig.machine, log, identity)) << log.str();
  EXPECT_EQ(log.str().find("reloads its set-up"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("is not the mirror (it is not run by root)"), std::string::npos) << log.str();
  EXPECT_EQ(helper.process.state(), QProcess::Running);

  // The same process, once its user is trusted, is the mirror: what told the
  // two apart was the user alone.
  identity.alsoTrusted = user;
  std::ostringstream trusted;
  EXPECT_TRUE(kelvaro::restartMirrorService(rig.machine, trusted, identity));
  EXPECT_NE(trusted.str().find("reloads its set-up"), std::string::npos) << trusted.str();
}

}  // namespace
}  // namespace kelvaro_tests
