// The installation of the set-up program: the program in the installation's
// top folder and the polkit action of its administrator prompt, which names
// the installed program so that pkexec shows the action's message.

#include <map>

#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "build_paths.h"

namespace kelvaro {
namespace {

TEST(KelvaroInstall, PutsTheProgramBesideBrannocAndItsPolkitActionWhereTheExecPathNamesIt) {
  testing_support::TempDir dir;
  const std::filesystem::path prefix = dir.path() / "opt" / "brannoc";
  const std::filesystem::path root = dir.path() / "root";
  QProcess install;
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert("DESTDIR", QString::fromStdString(root.string()));
  install.setProcessEnvironment(env);
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QString::fromUtf8(build_paths::cmakeCommand),
                {"--install", QString::fromUtf8(build_paths::buildFolder), "--component", "kelvaro", "--prefix",
                 QString::fromStdString(prefix.string())});
  ASSERT_TRUE(install.waitForFinished(60000));
  const std::string output = install.readAll().toStdString();
  ASSERT_EQ(install.exitCode(), 0) << output;

  EXPECT_TRUE(std::filesystem::is_regular_file(root / prefix.relative_path() / "kelvaro")) << output;
  const auto policy = root / std::filesystem::path(build_paths::polkitActionsFolder).relative_path() /
                      "org.brannoc.kelvaro.apply.policy";
  QFile file(QString::fromStdString(policy.string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << policy << "\n" << output;

  // The action's texts and settings, keyed by element (and language).
  std::string action;
  std::map<std::string, std::string> values;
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
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(action, "org.brannoc.kelvaro.apply");
  EXPECT_NE(values["message"].find("change the GPS mirror set-up"), std::string::npos) << values["message"];
  EXPECT_NE(values["message.sv"].find("gps-speglingen"), std::string::npos) << values["message.sv"];
  EXPECT_FALSE(values["description"].empty());
  for (const char* who : {"allow_any", "allow_inactive", "allow_active"}) EXPECT_EQ(values[who], "auth_admin") << who;
  EXPECT_EQ(values["org.freedesktop.policykit.exec.path"], (prefix / "kelvaro").string());
}

}  // namespace
}  // namespace kelvaro
