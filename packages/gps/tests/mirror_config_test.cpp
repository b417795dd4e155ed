/*
 * Covers the life of the GPS mirror configuration file: where it lies, what is accepted on
 * reading, what is written, and what remains on disk when writing goes wrong. Reading turns bad
 * content into an absent configuration, while saving reports failure as a coded error. Tests that
 * use the default path first point ProgramData at a temporary folder. The last tests interrupt a
 * save by a file size limit and by killing a second process, and then demand a complete file.
 */
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "foundation/error.h"
#include "gps/mirror_config.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using gps::GpsMirrorConfig;
using gps::GpsMirrorOutput;
using gps::GpsMirrorRole;

namespace {

// Sets (or, with none, clears) ProgramData for one test.
class ScopedProgramData {
 public:
  // The old value is copied into a string before set runs, because the pointer from getenv may no
  // longer hold it once the environment changes.
  explicit ScopedProgramData(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("ProgramData")) _old = old;
    set(value);
  }
  ~ScopedProgramData() { set(_old); }
  // Static so that a test can change the variable again while its guard object still holds the
  // value to restore at the end.
  static void set(const std::optional<std::string>& value) {
    if (value) {
      setenv("ProgramData", value->c_str(), 1);
    } else {
      unsetenv("ProgramData");
    }
  }

 private:
  std::optional<std::string> _old;
};

// The order of directory entries is unspecified, so comparing the result with a fixed list works
// only for folders with a single entry, as here. Subfolders are not entered.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// Two configurations of about 30 KB that differ everywhere, so that any
// mix of them fails to decode or decodes to neither.
GpsMirrorConfig bigConfig(const std::string& tag) {
  // The tag reaches the source port, the rate and every output, so no stretch of outputs from one
  // configuration could pass for the other's.
  GpsMirrorConfig config{.sourcePort = "/dev/ttyUSB-" + tag, .baudRate = tag == "a" ? 4800 : 9600, .outputs = {}};
  for (int i = 0; i < 250; ++i) {
    const auto n = std::to_string(i);
    config.outputs.push_back(GpsMirrorOutput{"CNCA" + n + tag, "/dev/ttyVP" + n + tag, "label " + tag + n});
  }
  return config;
}

}  // namespace

TEST(GpsMirrorConfig, PathFollowsProgramDataAtEveryCall) {
  ScopedProgramData clear(std::nullopt);
  // Without ProgramData the path falls back to /etc. With it, a fixed suffix is appended to the
  // text as it stands, so a trailing slash is doubled below, which POSIX systems treat as a single
  // one.
  EXPECT_EQ(GpsMirrorConfig::defaultPath(), "/etc/quarnel/gps_mirror.json");
  ScopedProgramData::set("/tmp/a b");
  EXPECT_EQ(GpsMirrorConfig::defaultPath(), "/tmp/a b/quarnel/gps_mirror.json");
  ScopedProgramData::set("/srv/x/");
  EXPECT_EQ(GpsMirrorConfig::defaultPath(), "/srv/x//quarnel/gps_mirror.json");
}

TEST(GpsMirrorConfig, ReadsTheFileWithItsDefaultsAndRefusesBrokenOnes) {
  struct Case {
    const char* name;
    std::string text;
    // none: the file counts as absent
    std::optional<std::string> expectedWritten;
  };
  // Null counts as absent for the optional fields but not for sourcePort, and a wrong type
  // anywhere refuses the whole file. A fractional rate is cut, 4800.9 to 4800, while 1e300 fits no
  // integer. Nesting is limited: the full form has three levels, and the refused one has five.
  // Brackets inside a string do not count towards it, even after an escaped quote.
  const std::vector<Case> cases{
      {"full", R"({"sourcePort":"/dev/ttyUSB0","baudRate":9600,"outputs":[{"hubSide":"CNCA0","readSide":"/dev/ttyVP3","label":"Map program"}]})",
       R"({"sourcePort":"/dev/ttyUSB0","baudRate":9600,"outputs":[{"hubSide":"CNCA0","readSide":"/dev/ttyVP3","label":"Map program"}]})"},
      {"fraction cut", R"({"sourcePort":"S","baudRate":4800.9})", R"({"sourcePort":"S","baudRate":4800,"outputs":[]})"},
      {"defaults", R"({"sourcePort":"S","extra":[1]})", R"({"sourcePort":"S","baudRate":4800,"outputs":[]})"},
      {"nulls default", R"({"sourcePort":"S","baudRate":null,"outputs":null})",
       R"({"sourcePort":"S","baudRate":4800,"outputs":[]})"},
      {"label absent or null", R"({"sourcePort":"S","outputs":[{"hubSide":"H","readSide":"R"},{"hubSide":"H2","readSide":"R2","label":null}]})",
       R"({"sourcePort":"S","baudRate":4800,"outputs":[{"hubSide":"H","readSide":"R","label":""},{"hubSide":"H2","readSide":"R2","label":""}]})"},
      {"no readSide", R"({"sourcePort":"S","outputs":[{"hubSide":"H"}]})", std::nullopt},
      {"no sourcePort", R"({"baudRate":4800})", std::nullopt},
      {"null sourcePort", R"({"sourcePort":null})", std::nullopt},
      {"number as port", R"({"sourcePort":3})", std::nullopt},
      {"text as rate", R"({"sourcePort":"S","baudRate":"4800"})", std::nullopt},
      {"true as rate", R"({"sourcePort":"S","baudRate":true})", std::nullopt},
      {"rate too large", R"({"sourcePort":"S","baudRate":1e300})", std::nullopt},
      {"negative rate", R"({"sourcePort":"S","baudRate":-9600})", std::nullopt},
      {"output not object", R"({"sourcePort":"S","outputs":["H"]})", std::nullopt},
      {"outputs an object", R"({"sourcePort":"S","outputs":{}})", std::nullopt},
      {"label a number", R"({"sourcePort":"S","outputs":[{"hubSide":"H","readSide":"R","label":1}]})", std::nullopt},
      {"top level array", R"([{"sourcePort":"S"}])", std::nullopt},
      {"not JSON", R"({"sourcePort":"S")", std::nullopt},
      {"empty", "", std::nullopt},
      {"not UTF-8", "{\"sourcePort\":\"S\xff\"}", std::nullopt},
      {"too deep", R"({"sourcePort":"S","x":[[[[1]]]]})", std::nullopt},
      {"deep in a string is fine", R"({"sourcePort":"[[[[{{{{\"x"})", R"({"sourcePort":"[[[[{{{{\"x","baudRate":4800,"outputs":[]})"},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir.write("gps_mirror.json", c.text);
    const auto config = GpsMirrorConfig::read(file);
    ASSERT_EQ(config.has_value(), c.expectedWritten.has_value());
    if (config) {
      // The comparison is on text, so it also fixes the key order. That order is not alphabetical,
      // which a plain nlohmann::json object would give.
      EXPECT_EQ(config->toJson().dump(), *c.expectedWritten);
    }
    EXPECT_EQ(testing_support::TempDir::read(file), c.text) << "the file is never rewritten by reading";
  }
  EXPECT_EQ(GpsMirrorConfig::read(dir.file("missing.json")), std::nullopt);
  EXPECT_EQ(GpsMirrorConfig::read(dir.path()), std::nullopt) << "a folder is no file";
  // fromJson throws where read would return nothing, so a caller that needs the reason must use
  // fromJson.
  EXPECT_THROW(GpsMirrorConfig::fromJson(nlohmann::json::parse(R"({"baudRate":1})")), foundation::CodedError);
}

TEST(GpsMirrorConfig, SavingALoadedFileKeepsItsOrderAndValues) {
  testing_support::TempDir dir;
  // This has to come before defaultPath, load and save, since the variable is consulted at each
  // call.
  ScopedProgramData data(dir.path().string());
  const auto path = GpsMirrorConfig::defaultPath();
  // The keys come in another order, the rate is written as a real number and the second output has
  // no label. Saving puts all this into the standard form but keeps CNCA1 ahead of CNCA0, because
  // position can decide an output's role.
  dir.write("quarnel/gps_mirror.json",
            R"({"outputs":[{"label":"x","readSide":"/dev/ttyVP5","hubSide":"CNCA1"},)"
            R"({"readSide":"/dev/ttyVP7","hubSide":"CNCA0"}],"baudRate":38400.0,"sourcePort":"/dev/ttyUSB1"})");
  auto loading = GpsMirrorConfig::load();
  const auto config = testing_support::runTask(std::move(loading));
  ASSERT_TRUE(config);
  auto saving = config->save();
  testing_support::runTask(std::move(saving));
  EXPECT_EQ(testing_support::TempDir::read(path),
            "{\n"
            "  \"sourcePort\": \"/dev/ttyUSB1\",\n"
            "  \"baudRate\": 38400,\n"
            "  \"outputs\": [\n"
            "    {\n"
            "      \"hubSide\": \"CNCA1\",\n"
            "      \"readSide\": \"/dev/ttyVP5\",\n"
            "      \"label\": \"x\"\n"
            "    },\n"
            "    {\n"
            "      \"hubSide\": \"CNCA0\",\n"
            "      \"readSide\": \"/dev/ttyVP7\",\n"
            "      \"label\": \"\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(filesIn(dir.path() / "quarnel"), std::vector<std::string>{"gps_mirror.json"}) << "no temporary file stays";
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::others_read)
      << "every program of the machine reads it";
}

TEST(GpsMirrorConfig, AnOversizedFileIsAbsentAndLeftAlone) {
  testing_support::TempDir dir;
  ScopedProgramData data(dir.path().string());
  std::string big = R"({"sourcePort":"S","pad":")";
  // The text is valid JSON with a source port, so only its size can be the reason for refusing it.
  big.append(10 * 1024 * 1024, 'x');
  big += "\"}";
  const auto file = dir.write("quarnel/gps_mirror.json", big);
  auto loading = GpsMirrorConfig::load();
  EXPECT_EQ(testing_support::runTask(std::move(loading)), std::nullopt);
  EXPECT_EQ(std::filesystem::file_size(file), big.size());
  // Just over the bound, and just under it.
  std::string edge = R"({"sourcePort":"S","pad":")";
  // The 2 leaves room for the closing quote and brace. The opening part has 25 characters, so the
  // padding is the bound less 27 and the total meets the bound exactly.
  edge.append(GpsMirrorConfig::maxFileBytes - edge.size() - 2, 'x');
  edge += "\"}";
  ASSERT_EQ(edge.size(), GpsMirrorConfig::maxFileBytes);
  EXPECT_TRUE(GpsMirrorConfig::read(dir.write("edge.json", edge)));
  // A trailing space is harmless in JSON, so this one byte changes nothing but the size. It shows
  // that the bound itself is still accepted and the next byte is not.
  EXPECT_FALSE(GpsMirrorConfig::read(dir.write("over.json", edge + " ")));
}

TEST(GpsMirrorConfig, RolesFollowExactLabelsElsePosition) {
  struct Case {
    std::vector<std::string> labels;
    std::vector<GpsMirrorRole> roles;
  };
  using enum GpsMirrorRole;
  // An exact label decides the role wherever the output stands. Otherwise the first output is
  // mapProgram and each later one thisProgram. Case and trailing spaces matter: "Map program "
  // gets its role from position 0, not from its label, and would be thisProgram further down.
  const std::vector<Case> cases{
      {{"", ""}, {mapProgram, thisProgram}},
      {{"Quorvane"}, {thisProgram}},
      {{"Map program"}, {mapProgram}},
      {{"Quorvane", "Map program"}, {thisProgram, mapProgram}},
      {{"quorvane", "map program"}, {mapProgram, thisProgram}},
      {{"Map program ", "x", "y"}, {mapProgram, thisProgram, thisProgram}},
  };
  for (const auto& c : cases) {
    GpsMirrorConfig config{.sourcePort = "S", .baudRate = 4800, .outputs = {}};
    for (const auto& label : c.labels) config.outputs.push_back({"H", "R", label});
    std::vector<GpsMirrorRole> roles;
    for (std::size_t i = 0; i < config.outputs.size(); ++i) roles.push_back(config.roleOf(i));
    EXPECT_EQ(roles, c.roles) << ::testing::PrintToString(c.labels);
  }
}

TEST(GpsMirrorConfig, AWriteFailingHalfWayLeavesTheOldFile) {
  testing_support::TempDir dir;
  const auto path = dir.file("quarnel/gps_mirror.json").string();
  const auto old = bigConfig("a");
  old.write(path);
  const auto oldText = testing_support::TempDir::read(path);

  // The process may write files no larger than half the new content: the
  // write stops with an error in the middle.
  const auto newer = bigConfig("b");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Passing the file size limit raises SIGXFSZ, which ends the process by default. Once it is
  // ignored, the write call fails with EFBIG instead, and the code under test gets to handle it.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again without privileges.
  small.rlim_cur = newer.toText().size() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The error is stored and examined later, because a failing assertion inside the limited stretch
  // could return before the limit and the handler are put back. Both apply to the whole process
  // and would disturb later tests.
  std::optional<foundation::CodedError> failure;
  try {
    newer.write(path);
  } catch (const foundation::CodedError& e) {
    failure = e;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), GpsMirrorConfig::saveFailedCode);
  // The message is the system's own text for EFBIG, which shows that the cause is passed on and
  // not replaced by a general one.
  EXPECT_EQ(std::string(failure->what()), "File too large");
  // The old content must be untouched and the half-written data gone, so neither a reader nor the
  // next save meets a partial file.
  EXPECT_EQ(testing_support::TempDir::read(path), oldText);
  EXPECT_EQ(filesIn(dir.path() / "quarnel"), std::vector<std::string>{"gps_mirror.json"});
}

TEST(GpsMirrorConfig, SaveFailsWithTheFileSystemsError) {
  testing_support::TempDir dir;
  // A regular file stands where the path needs a folder, so the folders below it cannot be made.
  // This fails even for a privileged user, unlike a test built on permissions.
  dir.write("blocked", "a file where the folder should be");
  GpsMirrorConfig config{.sourcePort = "S", .baudRate = 4800, .outputs = {}};
  auto saving = config.save((dir.path() / "blocked/quarnel/gps_mirror.json").string());
  try {
    testing_support::runTask(std::move(saving));
    FAIL() << "saved into a file";
  } catch (const foundation::CodedError& e) {
    EXPECT_EQ(e.code(), GpsMirrorConfig::saveFailedCode);
    EXPECT_EQ(std::string(e.what()), "Not a directory");
  }
}

// The writer the next test starts and kills: saves two configurations in
// turn, tells its parent once it is under way, and goes on until killed.
static void saveUntilKilled(const char* path) {
  // Both are built once, outside the loop, so the process spends nearly all its time saving and
  // the kill is likely to land in a save.
  const auto a = bigConfig("a");
  const auto b = bigConfig("b");
  // The count is finite, so a writer whose parent has gone away still ends by itself.
  for (int i = 0; i < 20000; ++i) {
    (i % 2 == 0 ? b : a).write(path);
    // By now three saves are complete. The flush is needed because output to a pipe is buffered,
    // and without it the parent would wait for a line that stays in the child.
    if (i == 2) {
      std::fputs("writing\n", stdout);
      std::fflush(stdout);
    }
  }
}

// The test runs itself again as the writer (this test with the writer's
// path set), kills it mid-save and reads what it left.
TEST(GpsMirrorConfig, KilledWriterLeavesOldOrNew) {
  // The child must branch off before anything else. Otherwise it would create its own folder and
  // start further children.
  if (const char* writerPath = std::getenv("BRANNOC_MIRROR_WRITER_PATH")) {
    saveUntilKilled(writerPath);
    return;
  }
  testing_support::TempDir dir;
  const auto path = dir.file("quarnel/gps_mirror.json").string();
  // A complete file exists before the first writer starts, so even a very early kill has old
  // content to leave. Later rounds start from whatever the killed writer left.
  bigConfig("a").write(path);
  const auto aText = bigConfig("a").toText();
  const auto bText = bigConfig("b").toText();
  for (int round = 0; round < 3; ++round) {
    QProcess child;
    // The child inherits the full environment plus the path, so settings it needs to start, such
    // as library paths, stay in place.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("BRANNOC_MIRROR_WRITER_PATH", QString::fromStdString(path));
    child.setProcessEnvironment(env);
    // The filter repeats this test's name and must follow it when it is renamed. Otherwise the
    // child runs no test, never prints "writing", and the wait below fails.
    child.start("/proc/self/exe", {"--gtest_filter=GpsMirrorConfig.KilledWriterLeavesOldOrNew"});
    ASSERT_TRUE(child.waitForStarted(30000));
    while (!child.readAllStandardOutput().contains("writing")) ASSERT_TRUE(child.waitForReadyRead(30000));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // Waiting for the end makes sure that no writer is still at work on the file when it is read.
    // SIGKILL cannot be caught, so the child had no chance to tidy up.
    ASSERT_TRUE(child.waitForFinished(30000));
    const auto text = testing_support::TempDir::read(path);
    EXPECT_TRUE(text == aText || text == bText) << "broken file of " << text.size() << " bytes";
    EXPECT_TRUE(GpsMirrorConfig::read(path));
  }
}
