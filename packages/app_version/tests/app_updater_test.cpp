/*
 * Tests the updater from the release catalogue to the started installer, against a fake backend
 * and a temporary folder. A test publishes an installer signed with the fixture's own key, runs
 * check() to download, verify and save it, and passes the resulting state to install(). In most
 * tests a stub stands in for starting the program and records what would have run; the last test
 * starts a real script.
 */
#include "app_version/app_updater.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "backend_fixture.h"
#include "fake_backend/paced_transfer.h"
#include "release_signing.h"
#include "testing/temp_dir.h"

namespace {

using app_version::AppUpdateStage;
using app_version::AppUpdateState;
using app_version_test::kTestHeader;
using app_version_test::ReleaseSigner;

// A file that cannot be opened reads as empty, so a missing file fails a comparison with the
// expected bytes.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AppUpdaterTest : public app_version_test::BackendFixture {
 protected:
  AppUpdaterTest() {
    addApplication(1, "brannoc", 1);
    // The options must be complete before the updater is built from them below. The folder is not
    // created here.
    options.updatesFolder = QString::fromStdString((folder.path() / "updates").string());
    options.trustedKeys = {signer.publicKeyBase64()};
    options.header = kTestHeader;
    options.startDetached = [this](const QString& program, const QStringList& arguments) {
      started.emplace_back(program, arguments);
      // Reads the file at the moment of the start, which shows the bytes that would really have
      // run.
      startedBytes = readFile(program);
      return true;
    };
    updater = std::make_unique<app_version::AppUpdater>(*client, options);
  }

  QString updates() const { return updater->updatesFolder(); }

  // Stores the object and its catalogue row under one path: version 26112502 becomes
  // "brannoc/setup-26112502.exe". The signature is taken as given, so a test can pass an empty or
  // mismatched one.
  void publish(std::int64_t version, const QByteArray& bytes, std::string signature) {
    const std::string path = "brannoc/setup-" + std::to_string(version) + ".exe";
    fake.putObject("software", path, bytes);
    addRelease(1, version, path, "Notes", signature);
  }

  testing_support::TempDir folder;
  ReleaseSigner signer;
  app_version::AppUpdater::Options options;
  std::unique_ptr<app_version::AppUpdater> updater;
  std::vector<std::pair<QString, QStringList>> started;
  QByteArray startedBytes;
  // 19 characters of text and 20000 filler bytes, 20019 in all.
  QByteArray installer = QByteArray("installer 26112502 ") + QByteArray(20000, 'i');
};

TEST_F(AppUpdaterTest, DownloadsVerifiesAndSavesANewerSignedRelease) {
  QDir().mkpath(updates());
  // A file of the same name is already there, so the check has to replace it and not keep or
  // append to it.
  QFile old(QDir(updates()).filePath("setup-26112502.exe"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older download");
  old.close();
  publish(26112502, installer, signer.sign(installer, 26112502));

  std::vector<AppUpdateStage> stages;
  const AppUpdateState state =
      run(updater->check(26112501, [&](const AppUpdateState& s) { stages.push_back(s.stage); }));
  // Progress reports the download alone; the ready state arrives as the result of check().
  EXPECT_EQ(stages, std::vector<AppUpdateStage>{AppUpdateStage::downloading});
  ASSERT_EQ(state.stage, AppUpdateStage::ready);
  EXPECT_EQ(state.release->version, 26112502);
  EXPECT_EQ(*state.installerPath, QDir(updates()).filePath("setup-26112502.exe"));
  EXPECT_EQ(readFile(*state.installerPath), installer);
  // No partial file may remain beside the finished one.
  EXPECT_FALSE(QFileInfo::exists(*state.installerPath + ".part"));

  ASSERT_TRUE(updater->install(state));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].second, (QStringList{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}));
  EXPECT_EQ(startedBytes, installer);
}

TEST_F(AppUpdaterTest, AnInstallerThatTakesMinutesToArriveIsStillSaved) {
  // A client on the test's clock, and the installer's bytes paced over 80 s
  // on the same clock: longer than any ordinary request may take.
  fake.setTimers(clock);
  remote_db::BackendClient::Options clientOptions;
  clientOptions.refreshCheckInterval = std::chrono::milliseconds(0);
  remote_db::BackendClient slowLink(remote_db::BackendConfig(fake.url(), fake.key()), clock, clock, clientOptions,
                                    &network);
  app_version::AppUpdater slowUpdater(slowLink, options);
  publish(26112502, installer, signer.sign(installer, 26112502));
  const std::string path = "/storage/v1/object/authenticated/software/brannoc/setup-26112502.exe";
  // Nine pieces 10 s apart have eight gaps between them, which gives the 80 s expected below.
  fake.addFault(fake_backend::Fault::pacedAnswer(path, std::chrono::seconds(10), 9));

  // This time point hides the fixture's list of started programs, which the test does not use.
  const auto started = clock.monotonic();
  const AppUpdateState state = fake_backend::runPacedTransfer(clock, network, path, slowUpdater.check(26112501, {}),
                                                              std::chrono::seconds(10));
  EXPECT_GE(clock.monotonic() - started, std::chrono::seconds(80));
  ASSERT_EQ(state.stage, AppUpdateStage::ready);
  EXPECT_EQ(readFile(*state.installerPath), installer);
}

TEST_F(AppUpdaterTest, StaysIdleWithoutANewerSignedVerifiedRelease) {
  publish(26112502, installer, signer.sign(installer, 26112502));
  EXPECT_EQ(run(updater->check(26112502)), AppUpdateState::idle());  // same build
  EXPECT_EQ(run(updater->check(std::nullopt)), AppUpdateState::idle());
  // Forgets the requests of the checks above, so that the storage assertion below sees just those
  // of the unsigned release.
  fake.clearRequests();

  // Empties the catalogue so that the next published release is the one considered.
  fake.table("application_release").clear();
  publish(26112503, installer, "");  // unsigned
  int calls = 0;
  EXPECT_EQ(run(updater->check(26112501, [&](const AppUpdateState&) { ++calls; })), AppUpdateState::idle());
  EXPECT_EQ(calls, 0);
  // A release without a signature is passed over before any download: no progress call and no
  // storage request.
  EXPECT_TRUE(fake.requestsTo("/storage").empty());

  fake.table("application_release").clear();
  // The signature is genuine but covers 26112503, while the row says 26112504; the version is part
  // of the signed message, so verification fails.
  publish(26112504, installer, signer.sign(installer, 26112503));  // signed for another version
  EXPECT_EQ(run(updater->check(26112501)), AppUpdateState::idle());
  // A rejected installer must leave no file behind, not even a partial one.
  EXPECT_TRUE(QDir(updates()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(AppUpdaterTest, InstallRefusesAFileChangedOrGoneSinceTheCheck) {
  publish(26112502, installer, signer.sign(installer, 26112502));
  const AppUpdateState state = run(updater->check(26112501));
  ASSERT_EQ(state.stage, AppUpdateStage::ready);

  QFile file(*state.installerPath);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Offset 10 is where the digits "26112502" begin, and "tampered" is also eight characters long.
  // The size stays the same, so only a check of the content can notice the change.
  file.seek(10);
  file.write("tampered");
  file.close();
  EXPECT_FALSE(updater->install(state));
  QFile::remove(*state.installerPath);
  // The state still says ready, so install() has to look at the disk again and cope with a missing
  // file.
  EXPECT_FALSE(updater->install(state));
  EXPECT_FALSE(updater->install(AppUpdateState::idle()));
  EXPECT_TRUE(started.empty());
}

TEST_F(AppUpdaterTest, TrustedDownloadMatchesTheCatalogEntryOfItsPath) {
  publish(26112502, installer, signer.sign(installer, 26112502));
  EXPECT_TRUE(run(updater->isTrustedDownload(installer, "brannoc/setup-26112502.exe")));
  // One extra byte changes the hash and with it the signed message.
  EXPECT_FALSE(run(updater->isTrustedDownload(installer + "x", "brannoc/setup-26112502.exe")));
  // No catalogue row has this path, so there is no signature to check the bytes against.
  EXPECT_FALSE(run(updater->isTrustedDownload(installer, "brannoc/unknown.exe")));
}

TEST_F(AppUpdaterTest, SavesOnlyInsideTheUpdatesFolder) {
  // The names cover an empty one, the folder itself, its parent, a path that climbs out and one
  // that goes into a subfolder.
  for (const char* name : {"", ".", "..", "../evil.exe", "a/b.exe"}) {
    EXPECT_EQ(updater->saveInstaller(name, "x"), std::nullopt) << name;
  }
  // The updates folder sits directly inside the temporary folder, so "../evil.exe" would have
  // landed here.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString((folder.path() / "evil.exe").string())));
}

TEST_F(AppUpdaterTest, StartsTheVerifiedInstallerAsADetachedProgramWithTheSilentSwitches) {
  // A real program this time: a script that records its arguments.
  const QString record = QString::fromStdString((folder.path() / "arguments.txt").string());
  // The script writes each argument followed by a bar, which makes the number and order of the
  // arguments visible in the record.
  const QByteArray script = "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record.toUtf8() + "'\n";
  publish(26112502, script, signer.sign(script, 26112502));
  // Hides the fixture's options and leaves startDetached unset, so this updater starts a real
  // process.
  app_version::AppUpdater::Options options;
  options.updatesFolder = updates();
  options.trustedKeys = {signer.publicKeyBase64()};
  options.header = kTestHeader;
  app_version::AppUpdater real(*client, options);

  const AppUpdateState state = run(real.check(26112501));
  ASSERT_EQ(state.stage, AppUpdateStage::ready);
  // The script can be started directly only if saving it also set the executable permission.
  EXPECT_TRUE(QFileInfo(*state.installerPath).isExecutable());
  ASSERT_TRUE(real.install(state));
  // The detached process runs on its own schedule, so the test polls for the record for up to 30
  // s.
  QTRY_VERIFY_WITH_TIMEOUT(readFile(record).endsWith("|"), 30000);
  EXPECT_EQ(readFile(record), "/VERYSILENT|/SUPPRESSMSGBOXES|/NORESTART|");
}

}  // namespace
