// The installation of the set-up program: the program in the installation's
// top folder beside brannoc, the polkit action of its administrator prompt,
// which names the installed program so that pkexec shows the action's
// message, and the mirror's systemd unit, which runs that program.

#include <unistd.h>

#include <map>
#include <sstream>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "build_paths.h"

namespace kelvaro {
namespace {

// The action's texts and settings, keyed by element (and language), and its id.
std::map<std::string, std::string> readAction(const std::filesystem::path& policy, std::string& action) {
  std::map<std::string, std::string> values;
  QFile file(QString::fromStdString(policy.string()));
  if (!file.open(QIODevice::ReadOnly)) return values;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto name = xml.name().toString().toStdString();
    const auto lang = xml.attributes().value("xml:lang").toString().toStdString();
    if (name == "action") {
      action = xml.attributes().value("id").toString().toStdString();
    } else if (name == "annotate") {
      const auto key = xml.attributes().value("key").toString().toStdString();
      values[key] = xml.readElementText().toStdString();
    } else if (name != "policyconfig" && name != "defaults") {
      values[lang.empty() ? name : name + "." + lang] = xml.readElementText().toStdString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return values;
}

// The values of `key` in the unit file `unit`, in order.
std::vector<std::string> unitValues(const std::filesystem::path& unit, const std::string& key) {
  std::vector<std::string> out;
  std::istringstream in(testing_support::TempDir::read(unit));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) out.push_back(line.substr(key.size() + 1));
  return out;
}

// A plain "cmake --install", staged in a scratch folder (DESTDIR) for the
// installation folder /opt/brannoc: brannoc and kelvaro side by side, the
// polkit action and the mirror's service unit where polkit and systemd read
// them, both naming the installed kelvaro.
TEST(KelvaroInstall, InstallsBothProgramsWithTheUnitAndTheActionNamingTheInstalledHelper) {
  testing_support::TempDir dir;
  const std::filesystem::path prefix = "/opt/brannoc";
  const std::filesystem::path root = dir.path() / "root";
  QProcess install;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("DESTDIR", QString::fromStdString(root.string()));
  install.setProcessEnvironment(env);
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QString::fromUtf8(build_paths::cmakeCommand),
                {"--install", QString::fromUtf8(build_paths::buildFolder), "--prefix", QString::fromStdString(prefix.string())});
  ASSERT_TRUE(install.waitForFinished(120000));
  const std::string output = install.readAll().toStdString();
  ASSERT_EQ(install.exitCode(), 0) << output;

  const auto staged = [&](const std::filesystem::path& path) { return root / path.relative_path(); };
  const auto helper = prefix / "kelvaro";
  for (const auto& program : {prefix / "brannoc", helper}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(staged(program))) << program << "\n" << output;
    EXPECT_EQ(::access(staged(program).c_str(), X_OK), 0) << program;
  }

  // The action names the installed helper, so pkexec shows its message.
  std::string action;
  auto values = readAction(staged(std::filesystem::path(build_paths::polkitActionsFolder) /
                                  "org.brannoc.kelvaro.apply.policy"), action);
  EXPECT_EQ(action, "org.brannoc.kelvaro.apply") << output;
  EXPECT_NE(values["message"].find("change the GPS mirror set-up"), std::string::npos) << values["message"];
  EXPECT_NE(values["message.sv"].find("gps-speglingen"), std::string::npos) << values["message.sv"];
  EXPECT_FALSE(values["description"].empty());
  for (const char* who : {"allow_any", "allow_inactive", "allow_active"}) EXPECT_EQ(values[who], "auth_admin") << who;
  EXPECT_EQ(values["org.freedesktop.policykit.exec.path"], helper.string());

  // The unit runs the installed helper as the mirror.
  const auto unit = staged(std::filesystem::path(build_paths::systemdUnitsFolder) / "kelvaro.service");
  ASSERT_TRUE(std::filesystem::is_regular_file(unit)) << unit << "\n" << output;
  EXPECT_EQ(unitValues(unit, "ExecStart"), std::vector<std::string>{helper.string() + " --mirror"});

  // systemd's own check of the unit against this machine's systemd: the
  // unit as installed, but for the helper's path, which points where the
  // installation is staged (the rest, such as /bin/kill, is the machine's).
  const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
  if (analyze.isEmpty()) {
    GTEST_SKIP() << "systemd-analyze verify of the installed unit: systemd-analyze is not installed here "
                    "(the systemd package, in scripts/install-deps.sh)";
  }
  QString text = QString::fromStdString(testing_support::TempDir::read(unit));
  text.replace(QString::fromStdString("=" + helper.string() + " "), QString::fromStdString("=" + staged(helper).string() + " "));
  const auto checked = dir.write("check/kelvaro.service", text.toStdString());
  QProcess verify;
  verify.setProcessChannelMode(QProcess::MergedChannels);
  verify.start(analyze, {"verify", QString::fromStdString(checked.string())});
  ASSERT_TRUE(verify.waitForFinished(60000));
  const std::string verdict = verify.readAll().toStdString();
  EXPECT_EQ(verify.exitCode(), 0) << verdict;
  EXPECT_TRUE(verdict.empty()) << verdict;
}

}  // namespace
}  // namespace kelvaro
