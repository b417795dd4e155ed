/*
 * Runs the mirror setup with a test program in the helper's place and checks the outcome, the log
 * and what is left on disk. Environment variables steer that program and name the record file it
 * writes, from which its arguments, folder mode, file names and plan are then picked by tag.
 * TMPDIR points into the test's own folder, so it has to be set before a run, and that folder must
 * be empty again afterwards. The last test checks separately which helper path is chosen.
 */
#include "services/gps/gps_mirror_setup.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "build_paths.h"

namespace services {
namespace {

using testing_support::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : _name(name) {
    // The old value is copied before setenv, since the pointer from getenv may no longer hold once
    // the environment changes.
    if (const char* old = std::getenv(name)) _old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (_old) ::setenv(_name, _old->c_str(), 1);
    else ::unsetenv(_name);
  }

 private:
  const char* _name;
  // Without a value when the variable was not set at all, so that the destructor removes it
  // instead of leaving it set to an empty text.
  std::optional<std::string> _old;
};

// Gives the rest of each line that starts with the tag, in file order: for "arg:" the line
// "arg:--apply" gives "--apply". Further lines of a text that spans several carry no tag and are
// left out.
std::vector<std::string> recorded(const std::filesystem::path& file, const std::string& tag) {
  std::vector<std::string> out;
  std::istringstream in(TempDir::read(file));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(tag, 0) == 0) out.push_back(line.substr(tag.size()));
  return out;
}

gps::PortPlan samplePlan() {
  gps::PortPlan plan;
  plan.pairs = {{std::nullopt, "ttyVP5", std::nullopt}};
  plan.mirror = gps::MirrorSpec{"/dev/ttyUSB0", 4800, {{"ttyVP5", gps::kAppLabel}}};
  return plan;
}

class MirrorSetupRun : public ::testing::Test {
 protected:
  // The paths below are built from this folder and from one another, so the order of declaration
  // matters. The two variables come last and are therefore put back before the folder goes.
  TempDir dir;
  // Every path of the run holds a space, an apostrophe, a per cent sign and a
  // double quote.
  std::filesystem::path odd = dir.path() / "it's 100% \"odd\" here";
  std::filesystem::path temp = odd / "tmp";
  std::filesystem::path program = odd / "bin" / "kelvaro";
  std::filesystem::path record = dir.path() / "record.txt";
  std::optional<ScopedEnv> tmpdir;
  std::optional<ScopedEnv> recordEnv;

  void SetUp() override {
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(build_paths::fakeKelvaroProgram, program);
    tmpdir.emplace("TMPDIR", temp.string());
    recordEnv.emplace("FAKE_KELVARO_RECORD", record.string());
  }
  MirrorSetupResult run(Elevation& elevation, const std::string& path) {
    return testing_support::runTask(runMirrorSetup(samplePlan(), path, elevation));
  }
  bool tempIsEmpty() const { return std::filesystem::is_empty(temp); }
};

TEST_F(MirrorSetupRun, StartsTheProgramWithAnArgumentVectorAndAPrivateFolder) {
  ScopedEnv log("FAKE_KELVARO_LOG", "  Pair 0: ttyVP5 <-> CNCB0\nAll changes are made.");
  auto direct = makeElevation("");
  const auto result = run(*direct, program.string());

  EXPECT_EQ(result.outcome, MirrorSetupOutcome::done);
  // The spaces before the first line are trimmed off, and the error stream follows the standard
  // output on a line of its own.
  EXPECT_EQ(result.log, "Pair 0: ttyVP5 <-> CNCB0\nAll changes are made.\nerror stream line");
  const auto args = recorded(record, "arg:");
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], program.string());
  EXPECT_EQ(args[1], "--apply");
  EXPECT_EQ(args[2], "--plan");
  const std::filesystem::path plan(args[3]);
  EXPECT_EQ(plan.filename(), "plan.json");
  EXPECT_EQ(plan.parent_path().parent_path(), temp);
  EXPECT_EQ(plan.parent_path().filename().string().rfind("gps_mirror_setup", 0), 0u);
  EXPECT_EQ(recorded(record, "mode:"), std::vector<std::string>{"700"});
  auto files = recorded(record, "file:");
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"plan.json", "setup.log"}));
  EXPECT_EQ(recorded(record, "plan:").front(), "{");
  // The plan has several lines and recorded gives only the one with the tag, so the whole text is
  // looked for in the raw record.
  EXPECT_NE(TempDir::read(record).find(samplePlan().encode()), std::string::npos);
  EXPECT_TRUE(tempIsEmpty());
}

TEST_F(MirrorSetupRun, ExitCodesAndLogsBecomeOutcomes) {
  struct Case {
    const char* exit;
    bool badBytes;
    MirrorSetupOutcome outcome;
    std::string log;
  };
  // Exit code 3 means failed, but the log is kept. EF BF BD is the UTF-8 form of the replacement
  // character, which takes the place of bytes that are not valid UTF-8, so the readable rest of
  // the log survives.
  const std::vector<Case> cases = {
      {"0", false, MirrorSetupOutcome::done, "fine\nerror stream line"},
      {"3", false, MirrorSetupOutcome::failed, "fine\nerror stream line"},
      {"3", true, MirrorSetupOutcome::failed, "finebad \xEF\xBF\xBD\xEF\xBF\xBD bytes\nerror stream line"},
  };
  auto direct = makeElevation("");
  ScopedEnv text("FAKE_KELVARO_LOG", "fine");
  for (const auto& c : cases) {
    ScopedEnv exit("FAKE_KELVARO_EXIT", c.exit);
    std::optional<ScopedEnv> bad;
    if (c.badBytes) bad.emplace("FAKE_KELVARO_BAD_UTF8", "1");
    const auto result = run(*direct, program.string());
    EXPECT_EQ(result.outcome, c.outcome) << c.exit;
    EXPECT_EQ(result.log, c.log) << c.exit;
    EXPECT_TRUE(tempIsEmpty());
  }
}

TEST_F(MirrorSetupRun, TheElevationToolDecidesDeclinedAndPassesTheVectorOn) {
  const auto tools = dir.path() / "tools";
  const auto pkexecRecord = dir.path() / "pkexec.txt";
  // Writes down its arguments, then either ends with the exit code asked for or becomes the
  // program it was given. "$@" passes each argument whole, although the paths hold spaces and
  // quotes.
  dir.write("tools/pkexec",
            "#!/bin/sh\nprintf 'arg:%s\\n' \"$@\" > \"$FAKE_PKEXEC_RECORD\"\n"
            "if [ -n \"$FAKE_PKEXEC_EXIT\" ]; then exit \"$FAKE_PKEXEC_EXIT\"; fi\nexec \"$@\"\n");
  std::filesystem::permissions(tools / "pkexec", std::filesystem::perms(0755));
  ScopedEnv path("PATH", tools.string() + ":/usr/bin:/bin");
  ScopedEnv pkexecEnv("FAKE_PKEXEC_RECORD", pkexecRecord.string());
  auto pkexec = makeElevation("pkexec");

  {
    ScopedEnv exit("FAKE_KELVARO_EXIT", "0");
    EXPECT_EQ(run(*pkexec, program.string()).outcome, MirrorSetupOutcome::done);
    const auto args = recorded(pkexecRecord, "arg:");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], program.string());
    EXPECT_EQ(args[1], "--apply");
  }
  // pkexec itself ends with these codes when the prompt is dismissed or permission is not given,
  // so they mean declined, not failed, and the log stays empty.
  for (const char* code : {"126", "127"}) {
    ScopedEnv exit("FAKE_PKEXEC_EXIT", code);
    EXPECT_EQ(run(*pkexec, program.string()), (MirrorSetupResult{MirrorSetupOutcome::declined, ""})) << code;
    EXPECT_TRUE(tempIsEmpty());
  }
  // This folder is never created, so no pkexec can be found; a tool that cannot be started counts
  // as declined too.
  ScopedEnv noTool("PATH", (dir.path() / "empty").string());
  EXPECT_EQ(run(*pkexec, program.string()).outcome, MirrorSetupOutcome::declined);
}

TEST_F(MirrorSetupRun, AMissingProgramWritesNothing) {
  auto direct = makeElevation("");
  EXPECT_EQ(run(*direct, (odd / "bin" / "absent").string()), (MirrorSetupResult{MirrorSetupOutcome::missing, ""}));
  EXPECT_TRUE(tempIsEmpty());
  EXPECT_FALSE(std::filesystem::exists(record));
}

// A brannoc run from a build tree uses the installed helper when the
// installed polkit action names it (pkexec then shows the action's prompt and
// the mirror's service runs the same program); without one, the helper
// beside the executable.
TEST(MirrorSetupProgram, IsTheInstalledHelperTheActionNamesElseTheOneBesideTheProgram) {
  TempDir dir;
  const auto installed = dir.path() / "opt" / "brannoc" / "kelvaro";
  std::filesystem::create_directories(installed.parent_path());
  std::filesystem::copy_file(build_paths::fakeKelvaroProgram, installed);
  // Has the helper's file name, so that only the missing execute permission rules it out.
  const auto notRunnable = dir.write("opt/other/kelvaro", "#!/bin/sh\n");
  std::filesystem::permissions(notRunnable, std::filesystem::perms(0644));
  // Never created: the path beside the program is given whether or not a helper is there.
  const auto own = dir.path() / "build" / "runner";
  const auto beside = (own / "kelvaro").string();
  const auto action = [](const std::string& id, const std::string& path) {
    return "<?xml version=\"1.0\"?><policyconfig><action id=\"" + id +
           "\"><annotate key=\"org.freedesktop.policykit.exec.path\">" + path + "</annotate></action></policyconfig>";
  };
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no action installed
    std::string expected;
  };
  // /bin/sh is absolute and can run, so its file name is what rules it out. The last file is still
  // well-formed XML naming the installed helper; only its 70 KiB of trailing spaces put it over
  // the limit.
  const std::vector<Case> cases = {
      {"the installed action", action("org.brannoc.kelvaro.apply", installed.string()), installed.string()},
      {"no action installed", std::nullopt, beside},
      {"an action naming a helper that is gone", action("org.brannoc.kelvaro.apply", (dir.path() / "gone" / "kelvaro").string()),
       beside},
      {"an action naming a file that cannot run", action("org.brannoc.kelvaro.apply", notRunnable.string()), beside},
      {"an action naming another program", action("org.brannoc.kelvaro.apply", "/bin/sh"), beside},
      {"a relative path", action("org.brannoc.kelvaro.apply", "opt/brannoc/kelvaro"), beside},
      {"another action's path", action("org.example.other", installed.string()), beside},
      {"a file that is not XML", std::string("\x89PNG not xml <<<"), beside},
      {"a file over 64 KiB", action("org.brannoc.kelvaro.apply", installed.string()) + std::string(70 * 1024, ' '), beside},
  };
  for (const auto& c : cases) {
    const auto file = dir.path() / "actions" / "org.brannoc.kelvaro.apply.policy";
    // Without this the first case's file would still be there for the second, which needs none.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(file);
    if (c.file) dir.write("actions/org.brannoc.kelvaro.apply.policy", *c.file);
    EXPECT_EQ(mirrorSetupProgram(file, own), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace services
