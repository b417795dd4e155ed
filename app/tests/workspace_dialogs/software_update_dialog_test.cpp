// The software update dialog against the fake backend's bucket "software"
// and release catalog, signed with a test key: listing, the trust check
// before anything is written, saving, and handing the installer to its
// program (checked again, and only as a private copy of the checked bytes)
// before the process ends.
#include "ui/workspace/dialogs/software_update_dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app_version/app_updater.h"
#include "backend_fixture.h"
#include "i18n/locale_settings.h"
#include "quorvane_api/features/storage/storage_feature.h"
#include "release_signing.h"
#include "services/backend/software_updates.h"
#include "testing/temp_dir.h"
#include "ui/shell/widgets/message_bars.h"
#include "workspace_test_support.h"

namespace {

using ui::workspace::SoftwareUpdateDialog;

// A file that cannot be opened reads as empty, so comparing it with an installer's bytes fails as
// it should when the file is missing.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SoftwareUpdateDialogTest : public app_version_test::BackendFixture {
 protected:
  // The body runs after the member initialisers, so the folder, the signer and the storage
  // declared below are ready to use. The last two callbacks stand in for opening a file and ending
  // the process, so a test can record both without either happening.
  SoftwareUpdateDialogTest() {
    addApplication(1, "brannoc", 1);
    app_version::AppUpdater::Options options;
    options.updatesFolder = QString::fromStdString((folder.path() / "updates").string());
    options.trustedKeys = {signer.publicKeyBase64()};
    options.header = app_version_test::kTestHeader;
    updater = std::make_unique<app_version::AppUpdater>(*client, options);
    updates = std::make_unique<services::SoftwareUpdates>(
        storage, *updater,
        [this](const QString& path) {
          // What the system's program would run: the file at that moment.
          opened.push_back(path);
          openedBytes.push_back(readFile(path));
          // Read at the time of the call, so a test can change the outcome between two clicks on
          // the same dialog.
          return openSucceeds;
        },
        [this](int code) { exits.push_back(code); });
  }

  // An installer in the bucket, in the catalog signed unless told otherwise.
  QByteArray publish(std::int64_t version, bool inCatalog = true, bool signedRelease = true) {
    // The version is part of the content, so a mix-up of two installers shows when bytes are
    // compared. For 26112502 this makes 10 + 8 + 5000 = 5018 bytes.
    const QByteArray bytes = QByteArray("installer ") + QByteArray::number(version) + QByteArray(5000, 'i');
    const std::string path = "brannoc/brannoc-setup-" + std::to_string(version) + ".exe";
    fake.putObject("software", path, bytes);
    // The signature is made over the bytes together with the version. An unsigned release still
    // gets its catalog entry, with an empty text in place of the signature.
    if (inCatalog) addRelease(1, version, path, "Notes", signedRelease ? remote_db::Json(signer.sign(bytes, version)) : remote_db::Json(""));
    return bytes;
  }

  std::unique_ptr<SoftwareUpdateDialog> open(QString build = "26112501") {
    auto dialog = std::make_unique<SoftwareUpdateDialog>(*updates, dialogs, build, &bars);
    dialog->show();
    // A listing that failed also ends the loading, so tests of failures can use this too. On a
    // timeout the failure is recorded and the dialog is still returned, because ASSERT macros
    // cannot be used in a function that returns a value.
    if (!(QTest::qWaitFor([&] { return !dialog->state().loading; }, 30000))) ADD_FAILURE() << "still listing";
    return dialog;
  }

  // Presses the download button of `name`; waits for the download to end
  // unless told not to.
  void download(SoftwareUpdateDialog& dialog, const QString& name, bool wait = true) {
    for (QToolButton* button : dialog.downloadButtons()) {
      if (button->property("fileName").toString() == name) {
        QTest::mouseClick(button, Qt::LeftButton);
        if (wait) {
          // ASSERT leaves just this helper, not the test that called it. The wait depends on the
          // click having set `busy` before it returns.
          ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.state().busy; }, 30000));
        }
        return;
      }
    }
    ADD_FAILURE() << "no download button for " << name.toStdString();
  }

  // The signed installer 26112502, downloaded and saved as "setup.exe".
  struct Saved {
    QByteArray bytes;
    QString path;
    std::unique_ptr<SoftwareUpdateDialog> dialog;
  };
  // The order matters: the installer is published before the dialog lists the bucket, and the save
  // answer is set before the download asks for it.
  Saved downloadSigned() {
    Saved saved{publish(26112502), QString::fromStdString((folder.path() / "setup.exe").string()), nullptr};
    dialogs.saveAnswer = saved.path;
    saved.dialog = open();
    download(*saved.dialog, "brannoc-setup-26112502.exe");
    return saved;
  }

  // With no message showing this gives an empty text, so a comparison fails cleanly instead of
  // reading an empty optional.
  QString lastMessage() const { return bars.current() ? bars.current()->text : QString(); }

  testing_support::TempDir folder;
  app_version_test::ReleaseSigner signer;
  // Declared in the order of use: the storage needs the dao and the availability, and the updates
  // need the storage and the updater. Destruction runs the other way round.
  remote_db::StorageDao dao{*client};
  remote_db::BackendAvailability availability{std::chrono::seconds(20), clock};
  quorvane_api::StorageFeature storage{dao, availability};
  std::unique_ptr<app_version::AppUpdater> updater;
  std::unique_ptr<services::SoftwareUpdates> updates;
  workspace_tests::ScriptedFileDialogs dialogs;
  ui::shell::MessageBars bars{clock};
  // Grows together with openedBytes, one entry per call, including the calls that are told to
  // fail.
  std::vector<QString> opened;
  std::vector<QByteArray> openedBytes;
  bool openSucceeds = true;
  std::vector<int> exits;
};

// The installers run from 26112400 to 26112549, and the text file makes 151 entries. Names are
// sorted in descending order as text, so "notes" comes before all the "brannoc" names.
TEST_F(SoftwareUpdateDialogTest, EveryInstallerIsListedNewestFirstAndTheRunningBuildIsMarked) {
  for (int i = 0; i < 150; ++i) fake.putObject("software", "brannoc/brannoc-setup-26112" + std::to_string(400 + i) + ".exe", "x");
  fake.putObject("software", "brannoc/notes-26112501x.txt", "x");
  auto dialog = open("26112501");
  const QStringList names = dialog->listedNames();
  ASSERT_EQ(names.size(), 151);
  EXPECT_EQ(names.front(), "notes-26112501x.txt");
  EXPECT_EQ(names[1], "brannoc-setup-26112549.exe");
  EXPECT_EQ(names.back(), "brannoc-setup-26112400.exe");
  EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend()));
  // The text file's build part is "26112501x", so this also checks that the running build is
  // matched exactly and not as a prefix.
  EXPECT_EQ(dialog->installedNames(), QStringList{"brannoc-setup-26112501.exe"});
  // One button fewer than there are files: the running build has nothing to download.
  EXPECT_EQ(dialog->downloadButtons().size(), 150);
}

// The build is what follows the last dash, without the last extension. "a-b.tar.gz" therefore
// gives "b.tar", and a name without a dash is kept whole up to its extension.
TEST_F(SoftwareUpdateDialogTest, BuildNumbersOfFileNames) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"brannoc-setup-26112501.exe", "26112501"}, {"brannoc-26112501", "26112501"},
      {"setup.exe", "setup"},                    {"a-b.tar.gz", "b.tar"},
  };
  for (const auto& [name, build] : cases) EXPECT_EQ(services::SoftwareUpdates::buildNumberOfFileName(name), build) << name.toStdString();
}

// Two ways of failing the check, missing from the catalog and listed without a signature, must
// lead to the same message.
TEST_F(SoftwareUpdateDialogTest, AnInstallerThatIsNotASignedReleaseIsNeverWritten) {
  publish(26112502, /*inCatalog=*/false);
  publish(26112503, /*inCatalog=*/true, /*signedRelease=*/false);
  dialogs.saveAnswer = QString::fromStdString((folder.path() / "setup.exe").string());
  auto dialog = open();
  for (const char* name : {"brannoc-setup-26112502.exe", "brannoc-setup-26112503.exe"}) {
    download(*dialog, name);
    EXPECT_EQ(lastMessage(), QString("Not installed: %1 is not a signed release.").arg(name));
    EXPECT_EQ(bars.current()->kind, ui::shell::MessageKind::error);
    bars.removeAll();
  }
  // The save dialog was not even asked, which shows that the check comes before the choice of a
  // place to save.
  EXPECT_TRUE(dialogs.suggested.isEmpty());
  EXPECT_FALSE(QFile::exists(*dialogs.saveAnswer));
  EXPECT_FALSE(dialog->installButton()->isVisibleTo(dialog.get()));
}

// No save answer is set, which the scripted dialogs report as a cancelled choice. The suggested
// name proves that the download got past the signature check and as far as that question.
TEST_F(SoftwareUpdateDialogTest, CancellingTheSaveDialogLeavesNoInstallButton) {
  publish(26112502);
  auto dialog = open();
  download(*dialog, "brannoc-setup-26112502.exe");
  EXPECT_EQ(dialogs.suggested, QStringList{"brannoc-setup-26112502.exe"});
  EXPECT_EQ(lastMessage(), "Download cancelled");
  EXPECT_FALSE(dialog->state().installerPath.has_value());
  EXPECT_FALSE(dialog->installButton()->isVisibleTo(dialog.get()));
}

TEST_F(SoftwareUpdateDialogTest, WhileADownloadRunsEveryButtonThatActsIsDisabled) {
  const QByteArray bytes = publish(26112502);
  publish(26112503);
  const QString saved = QString::fromStdString((folder.path() / "first.exe").string());
  dialogs.saveAnswer = saved;
  auto dialog = open();
  // A first download is completed so that the install button is visible. Without it, finding that
  // button disabled later would say nothing about the running download.
  download(*dialog, "brannoc-setup-26112503.exe");
  ASSERT_TRUE(dialog->installButton()->isVisibleTo(dialog.get()));

  bars.removeAll();
  // Keeps the save question open, which holds the second download at a known point while the
  // buttons are checked.
  dialogs.hold = foundation::Pending<void>::make();
  download(*dialog, "brannoc-setup-26112502.exe", /*wait=*/false);
  // The second suggestion marks the moment when the download has reached the held question.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.suggested.size() == 2; }, 30000));
  EXPECT_TRUE(dialog->state().busy);
  for (QToolButton* button : dialog->downloadButtons()) EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(dialog->installButton()->isEnabled());
  EXPECT_FALSE(dialog->closeButton()->isEnabled());
  dialogs.hold->complete();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->state().busy; }, 30000));
  EXPECT_TRUE(dialog->closeButton()->isEnabled());
  EXPECT_EQ(dialogs.suggested.back(), "brannoc-setup-26112502.exe") << lastMessage().toStdString();
  // Both downloads were saved to the same path, so this also shows that the second replaced the
  // first completely.
  EXPECT_EQ(readFile(saved), bytes) << lastMessage().toStdString();
  EXPECT_EQ(lastMessage(), "Downloaded to " + saved);
}

TEST_F(SoftwareUpdateDialogTest, TheProcessEndsOnlyAfterACheckedInstallerWasHandedToItsProgram) {
  auto [bytes, saved, dialog] = downloadSigned();
  ASSERT_EQ(readFile(saved), bytes);

  // The platform refuses to open it: the program keeps running.
  bars.removeAll();
  openSucceeds = false;
  QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
  QTRY_VERIFY(lastMessage().startsWith("Failed to launch installer: "));
  // The file was handed over even though opening it failed, so the recorded bytes can be compared
  // here too.
  EXPECT_EQ(openedBytes, std::vector<QByteArray>{bytes});
  EXPECT_TRUE(exits.empty());

  // Replaced on disk since the download: refused before it is opened.
  bars.removeAll();
  openSucceeds = true;
  QFile file(saved);
  // Opening with WriteOnly truncates the file, so nothing of the signed installer remains.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("something else");
  file.close();
  QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
  QTRY_COMPARE(lastMessage(), QString("Not installed: brannoc-setup-26112502.exe is not a signed release."));
  // Still the one call from the first click: the replaced file never reached the opening callback.
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(exits.empty());

  // Putting the signed bytes back makes the same dialog accept the file again, so the check is
  // made anew at each click and an earlier refusal is not remembered.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
  QTRY_COMPARE(exits, std::vector<int>{0});
  // Two entries for three clicks: the failed opening and this one, with none for the refused file.
  EXPECT_EQ(openedBytes, (std::vector<QByteArray>{bytes, bytes}));
}

TEST_F(SoftwareUpdateDialogTest, WhatIsOpenedIsAPrivateCopyOfTheCheckedBytesEvenWhenTheSavedFileIsSwappedMeanwhile) {
  auto [bytes, saved, dialog] = downloadSigned();
  ASSERT_EQ(readFile(saved), bytes);

  // Someone who may write where the installer was saved swaps it while the
  // check asks the release catalog, after the bytes were read.
  QObject::connect(&fake, &fake_backend::FakeBackend::requestReceived, &fake, [&] {
    // Runs at each request that reaches the backend. It is connected after the download has ended,
    // so the first request to trigger it comes from the check that the click starts.
    QFile swapped(saved);
    if (swapped.open(QIODevice::WriteOnly)) swapped.write("#!/bin/sh\nsomething else\n");
  });
  QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
  QTRY_COMPARE(exits, std::vector<int>{0});
  ASSERT_EQ(opened.size(), 1u);
  // Guards the test itself: had the file stayed the same, the comparison below would prove
  // nothing.
  EXPECT_NE(readFile(saved), bytes) << "the swap happened";
  EXPECT_EQ(openedBytes, std::vector<QByteArray>{bytes}) << "what runs is what was checked";
  EXPECT_NE(opened.front().toStdString(), saved.toStdString());
  // Nobody else may enter the copy's folder or change the copy.
  struct stat folderInfo {};
  struct stat copyInfo {};
  // lstat does not follow links, so a symbolic link in place of the folder or the copy would fail
  // the type checks below.
  ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(opened.front()).absolutePath()).constData(), &folderInfo), 0);
  ASSERT_EQ(::lstat(QFile::encodeName(opened.front()).constData(), &copyInfo), 0);
  EXPECT_TRUE(S_ISDIR(folderInfo.st_mode));
  EXPECT_TRUE(S_ISREG(copyInfo.st_mode));
  for (const auto& info : {folderInfo, copyInfo}) {
    EXPECT_EQ(info.st_uid, ::getuid());
    // The octal mask 077 covers all rights of the group and of others. Mode 0700 gives 0 and
    // passes, while 0755 would leave 055 and fail.
    EXPECT_EQ(info.st_mode & 077, 0u) << std::oct << info.st_mode;
  }
}

// What the operator reads for a failure is the text of its code in the
// language chosen; what the exception says goes only to the log.
TEST_F(SoftwareUpdateDialogTest, AFailureShowsTheTextOfItsCodeNeverTheExceptionText) {
  // The fault is used up by the first listing, so the dialog opened by downloadSigned() below
  // lists normally.
  fake.addFault(fake_backend::Fault::errorAnswer("/storage/v1/object/list/software", 500, "InternalError",
                                                 "detail for the log"));
  auto listing = open();
  // The whole text is compared, so any part of the fault's detail that slipped into the message
  // would fail the test.
  EXPECT_EQ(listing->state().error.toStdString(), "Failed to list files: The server refused the request.");

  auto [bytes, saved, dialog] = downloadSigned();
  openSucceeds = false;
  auto& locale = i18n::LocaleSettings::instance();
  const std::vector<std::pair<i18n::AppLocale, QString>> cases{
      {i18n::AppLocale::en, "Failed to launch installer: The system could not open the file."},
      {i18n::AppLocale::sv, "Det gick inte att starta installationsprogrammet: Systemet kunde inte öppna filen."},
  };
  // The same dialog serves both languages, so the message must be worded when the failure happens
  // and not when the dialog is built.
  for (const auto& [language, expected] : cases) {
    locale.setLocale(language);
    bars.removeAll();
    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    QTRY_COMPARE(lastMessage(), expected);
  }
  locale.setLocale(i18n::AppLocale::en);
  EXPECT_TRUE(exits.empty());
}

TEST_F(SoftwareUpdateDialogTest, ListingAndDownloadFailuresLeaveTheDialogUsable) {
  // The bucket is not empty, so the empty list below can only come from the failed listing.
  publish(26112502);
  fake.addFault(fake_backend::Fault::errorAnswer("/storage/v1/object/list/software", 500, "InternalError"));
  auto dialog = open();
  EXPECT_TRUE(dialog->state().error.startsWith("Failed to list files: ")) << dialog->state().error.toStdString();
  EXPECT_TRUE(dialog->listedNames().isEmpty());

  // A network failure makes the storage refuse calls for 20 s.
  auto second = open();
  // The file is listed again at once, so an error answered by the server, unlike a broken
  // connection, does not make the storage pause.
  ASSERT_EQ(second->listedNames().size(), 1);
  fake.addFault(fake_backend::Fault::brokenAnswer("/storage/v1/object/authenticated/software"));
  download(*second, "brannoc-setup-26112502.exe");
  EXPECT_TRUE(lastMessage().startsWith("Download failed: ")) << lastMessage().toStdString();
  bars.removeAll();
  // No new fault is added. This download fails because it falls within the 20 s pause that the
  // broken answer started, and the message names the unreachable server.
  download(*second, "brannoc-setup-26112502.exe");
  EXPECT_EQ(lastMessage().toStdString(), "Download failed: Could not reach the server");
  EXPECT_TRUE(second->closeButton()->isEnabled());
}

}  // namespace
