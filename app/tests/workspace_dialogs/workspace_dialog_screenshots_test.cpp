// The setting-proposal banner (one and several groups), the message bars,
// the software update dialog and both tabs of the database handler dialog
// with its name and delete dialogs, in English and Swedish, each on a
// 1045 x 640 window and a 1024 x 768 screen, checked as a person checks
// their pictures (page_tests::expectGoodPicture). With BRANNOC_PAGE_SHOTS
// set the pictures are kept there:
// BRANNOC_PAGE_SHOTS=/tmp/shots app_ui_tests --gtest_filter='WorkspaceDialogScreenshots.*'.
#include "../pages/page_test_support.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include "app_version/app_updater.h"
#include "backend_fixture.h"
#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "local_db/app_database.h"
#include "local_db/database_files.h"
#include "local_db/sqlite.h"
#include "quorvane_api/features/storage/storage_feature.h"
#include "release_signing.h"
#include "services/backend/database_handler.h"
#include "services/backend/software_updates.h"
#include "shared_theme/app_theme.h"
#include "testing/temp_dir.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/workspace/dialogs/database_handler_dialog.h"
#include "ui/workspace/dialogs/setting_proposal_banner.h"
#include "services/backend/setting_proposals_backend.h"
#include "ui/workspace/dialogs/software_update_dialog.h"
#include "workspace_test_support.h"

namespace {

namespace fs = std::filesystem;
using services::SettingProposal;

class FixedProposals : public services::SettingProposalSource {
 public:
  // Hands out whatever the test last put in _groups. The other overrides finish at once and leave
  // it alone, so a banner's picture depends only on the groups assigned before it is built.
  Groups groups() const override { return _groups; }
  QCoro::Task<int> sync() override { co_return 0; }
  QCoro::Task<bool> accept(std::vector<std::string>) override { co_return true; }
  QCoro::Task<> decline(std::vector<std::string>) override { co_return; }
  Groups _groups;
};

// Fills the API's form of a proposal and converts it with settingProposalFrom, the services' own
// conversion, instead of setting the result's fields by hand. Each one starts as an "int" ranging
// from 0 to 100; a caller that needs another type changes it on the returned value, as the loop
// does for "p0".
SettingProposal proposal(std::string id, std::string batch, std::string name, std::string current,
                         std::string proposed, std::string unit = {}, std::string description = {}) {
  quorvane_api::SettingProposal p;
  p.id = std::move(id);
  p.batchId = std::move(batch);
  p.setting.metadata.name = std::move(name);
  p.setting.metadata.type = "int";
  p.setting.metadata.minValue = "0";
  p.setting.metadata.maxValue = "100";
  p.setting.metadata.unit = std::move(unit);
  p.setting.metadata.description = std::move(description);
  p.setting.value = std::move(current);
  p.proposedValue = std::move(proposed);
  return services::settingProposalFrom(p);
}

// The widget on a 1045 x 640 window and on a 1024 x 768 screen: a banner
// across the top, a dialog centred.
void save(QWidget& widget, bool centred, const QString& dir, const std::string& name) {
  for (const QSize screen : {QSize(1045, 640), QSize(1024, 768)}) {
    // Only a banner is stretched to the window's width. A dialog keeps the size it chose, so the
    // same size is checked against both screens.
    if (!centred) widget.resize(screen.width(), widget.height());
    QCoreApplication::processEvents();
    // The second pass gives a turn to events that the first one queued, such as layout work after
    // the resize.
    QCoreApplication::processEvents();
    const QString suffix = screen.width() == 1045 ? QString() : QStringLiteral("_1024x768");
    // The check runs even when no folder is set; the rest of the loop only produces the file to
    // keep. "banner_one" stays as it is for 1045 and becomes "banner_one_1024x768" for the other
    // screen.
    page_tests::expectGoodPicture(widget, name + suffix.toStdString());
    if (dir.isEmpty()) continue;
    QImage window(screen, QImage::Format_ARGB32);
    // Slightly darker than the palette's window colour, so the widget's edges stand out in the
    // kept picture.
    window.fill(qApp->palette().color(QPalette::Window).darker(115));
    QPainter painter(&window);
    const QPixmap shot = widget.grab();
    // Integer halves of the space left over: a 600 x 400 dialog lands at (222, 120) on 1045 x 640
    // and at (212, 184) on 1024 x 768.
    const QPoint at = centred ? QPoint((screen.width() - shot.width()) / 2, (screen.height() - shot.height()) / 2)
                              : QPoint(0, 0);
    painter.drawPixmap(at, shot);
    painter.end();
    // A failed ASSERT returns from this function only, which is why it returns void. The test is
    // marked as failed, but the caller goes on to its next picture.
    ASSERT_TRUE(window.save(dir + QLatin1Char('/') + QString::fromStdString(name) + suffix + QStringLiteral(".png")));
  }
}

class WorkspaceDialogScreenshots : public app_version_test::BackendFixture {};

// The folders, the backend and the handler are set up once; each language then walks through the
// same steps with new widgets. Whatever a round changes in the shared data must therefore still
// suit the next round.
TEST_F(WorkspaceDialogScreenshots, BannerAndDialogsInEnglishAndSwedish) {
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);

  // The backend's folders and a database folder with files.
  testing_support::TempDir temp;
  const fs::path folder = temp.path() / "Brannoc";
  testing::internal::CaptureStdout();
  {
    // Opens the database once and closes it again, so that app.db exists with its tables before
    // the INSERT into machine_event_outbox further down. Standard output is captured meanwhile to
    // keep the opening's lines out of the test's output.
    local_db::LocalDatabaseOptions options;
    options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder.string(); };
    local_db::AppDatabase db(local_db::connect(options));
    run(db.run([](local_db::Session& s) { s.select("SELECT 1"); }));
    run(db.close());
  }
  testing::internal::GetCapturedStdout();
  // Opening is enough to give the disk tab two more files; the connections are not kept.
  for (const char* name : {"backup_2026-11-02.db", "machine-7.db"}) local_db::Connection::open(folder / name);
  fake.createBucket("db");
  // The "u1/" prefix has to match the user id the handler is given below.
  for (const char* name : {"app_2026-12-01T07-45-12.db", "app_2026-12-14T16-02-55.db"}) fake.putObject("db", std::string("u1/") + name, "x");
  addApplication(1, "brannoc", 1);
  app_version_test::ReleaseSigner signer;
  const QByteArray installer(4000, 'i');
  // One build below, one equal to and one above the "26112501" that the update dialog is given.
  // Each installer is signed together with its build number by the signer whose public key is the
  // updater's only trusted key.
  for (int build : {26112401, 26112501, 26121001}) {
    const std::string path = "brannoc/brannoc-setup-" + std::to_string(build) + ".exe";
    fake.putObject("software", path, installer);
    addRelease(1, build, path, "Notes", signer.sign(installer, build));
  }
  app_version::AppUpdater::Options options;
  options.trustedKeys = {signer.publicKeyBase64()};
  options.header = app_version_test::kTestHeader;
  options.updatesFolder = QString::fromStdString((temp.path() / "updates").string());
  app_version::AppUpdater updater(*client, options);
  remote_db::StorageDao dao(*client);
  remote_db::BackendAvailability availability(std::chrono::seconds(20), clock);
  quorvane_api::StorageFeature storage(dao, availability);
  services::SoftwareUpdates updates(storage, updater, [](const QString&) { return true; }, [](int) {});
  // One machine event not sent yet, and a last outbox pass held open.
  local_db::Connection::open(folder / "app.db")
      ->executeScript(
          "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
          "merge_key) VALUES ('e1', 'ink_pressure_high', 'warning', 'module', '2025-01-01T00:00:00Z', "
          "'2025-01-01T00:00:00Z', '{}', 'k')");
  // Empty until the delete step makes it, so no drain may run earlier. Declared before the
  // handler, whose callback refers to it and must not outlive it.
  std::shared_ptr<foundation::Pending<void>> drainHeld;
  services::DatabaseHandler handler(
      storage, {.disposeClient = []() -> QCoro::Task<> { co_return; },
                .exitProcess = [](int) {},
                .userId = [] { return std::optional<std::string>("u1"); },
                .outboxDrains = [&drainHeld] {
                  // Copied when the handler asks for its drains, so they keep the object they wait
                  // on even after drainHeld is replaced in the next round. Both drains wait on the
                  // same one, so a single complete() releases them together.
                  auto held = drainHeld;
                  auto drain = [held]() -> QCoro::Task<> {
                    auto waiting = held->wait();
                    co_await std::move(waiting);
                  };
                  return std::vector<services::DatabaseHandler::Drain>{drain, drain};
                },
                .sessionOpensHere = {},
                .replacedInUse = {}});
  workspace_tests::ScriptedFileDialogs dialogs;
  // With no hold set, the scripted save dialog answers with this path straight away, and a click
  // on a download button goes on without anybody choosing a file.
  dialogs.saveAnswer = QString::fromStdString((temp.path() / "brannoc-setup-26121001.exe").string());

  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    // Set before any widget of the round is made, because the texts passed to them are looked up
    // as they are built.
    i18n::LocaleSettings::instance().setLocale(locale);
    const std::string suffix = "_" + i18n::languageCode(locale).toStdString();
    FixedProposals source;
    services::ProposalSyncGate gate(source);
    auto tracking = proposal("p0", "b1", "Track position", "false", "true");
    // The helper makes every proposal an "int"; the values "false" and "true" need the boolean
    // type.
    tracking.setting.metadata.type = "bool";
    // One group of two settings: the first has an empty current value and a description, the
    // second is a boolean without a unit.
    source._groups = {{proposal("p1", "b1", "Marking gap", "", "15", "mm", "Space between two marks on a log"), tracking}};
    {
      QWidget host;
      host.resize(1045, 200);
      auto* column = new QVBoxLayout(&host);
      column->setContentsMargins(0, 0, 0, 0);
      column->addWidget(new ui::workspace::SettingProposalBanner(gate, clock));
      // Takes up the height left over, so the banner stays at the top instead of being stretched
      // over the whole host.
      column->addStretch(1);
      host.show();
      save(host, false, dir, "banner_one" + suffix);
    }
    // Three groups matching the three batch ids, the first with two settings. "Print speed" has no
    // unit, so values with and without one appear in the same picture.
    source._groups = {
        {proposal("p1", "b1", "Marking gap", "12", "15", "mm"), proposal("p2", "b1", "Ink pressure", "40", "450", "kPa")},
        {proposal("p3", "b2", "Print speed", "20", "25")},
        {proposal("p4", "b3", "Row height", "8", "9", "mm")}};
    {
      QWidget host;
      host.resize(1045, 420);
      auto* column = new QVBoxLayout(&host);
      column->setContentsMargins(0, 0, 0, 0);
      column->addWidget(new ui::workspace::SettingProposalBanner(gate, clock));
      column->addStretch(1);
      host.show();
      save(host, false, dir, "banner_several" + suffix);
    }
    // A notice strip across the window's width.
    const auto strip = [&](const QString& text, ui::shell::MessageKind kind, const std::string& name) {
      QWidget host;
      host.resize(1045, 60);
      auto* column = new QVBoxLayout(&host);
      column->setContentsMargins(0, 0, 0, 0);
      auto* bars = new ui::shell::MessageBars(clock, &host);
      column->addWidget(bars);
      bars->show({text, kind});
      host.show();
      save(host, false, dir, name + suffix);
    };
    for (auto kind : {ui::shell::MessageKind::info, ui::shell::MessageKind::success, ui::shell::MessageKind::error}) {
      // The picture is named after the enum's number, so reordering MessageKind changes which kind
      // a file name shows.
      strip(i18n::t("printer.printCompleted", {"5678", "ZPH"}), kind, "notice_" + std::to_string(static_cast<int>(kind)));
    }
    // The strip after an import under another name, as the database dialog shows it.
    strip(i18n::t("database.importedAdded", {"backup_2026-11-02.db"}), ui::shell::MessageKind::info,
          "notice_imported_added");
    {
      // Declared before the dialog that holds a pointer to it, so it is destroyed after the
      // dialog.
      ui::shell::MessageBars bars(clock);
      ui::workspace::SoftwareUpdateDialog dialog(updates, dialogs, "26112501", &bars);
      dialog.show();
      // Loading goes on in the event loop, which qWaitFor keeps running. A timeout of 30 seconds
      // ends the whole test here.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.state().loading; }, 30000));
      for (QToolButton* button : dialog.downloadButtons()) {
        // The button is found by its file name, not its position in the list. If none matches,
        // nothing is clicked and the next wait runs out.
        if (button->property("fileName").toString() == "brannoc-setup-26121001.exe") QTest::mouseClick(button, Qt::LeftButton);
      }
      // The picture waits for the installer's path, so it shows the finished download and not its
      // progress.
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.state().installerPath.has_value(); }, 30000));
      save(dialog, true, dir, "update_dialog" + suffix);
    }
    {
      ui::shell::MessageBars bars(clock);
      ui::workspace::DatabaseHandlerDialog dialog(handler, dialogs, &bars, {});
      dialog.show();
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return !dialog.state().loadingLocal && !dialog.state().loadingCloud; }, 30000));
      save(dialog, true, dir, "database_cloud" + suffix);
      dialog.tabBar()->setCurrentIndex(1);
      // Changing the index from code does not emit tabBarClicked, which Qt sends for a user's
      // click, so the signal is emitted by hand.
      emit dialog.tabBar()->tabBarClicked(1);
      dialog.select(1);
      save(dialog, true, dir, "database_disk" + suffix);
      ui::workspace::ImportNameDialog name(QStringLiteral("backup.sqlite"));
      name.show();
      save(name, true, dir, "database_import_name" + suffix);
      // The way forward of a database in use the start could not open, which
      // no import takes back as it is: kept for repair.
      services::DatabaseHandler::Replacement fresh;
      fresh.owner = services::DatabaseHandler::Owner::nobody;
      fresh.keptAside = services::DatabaseHandler::Replacement::KeptAside{"app_kept_2026-12-14T16-02-55.db", 5, true};
      ui::workspace::ReplaceDatabaseDialog forRepair(i18n::t("database.newDatabaseSource"), fresh);
      forRepair.show();
      save(forRepair, true, dir, "database_new_kept_for_repair" + suffix);
      // A damaged database in use: what could be read goes over, the rest
      // is counted apart.
      services::DatabaseHandler::Replacement salvaged;
      salvaged.owner = services::DatabaseHandler::Owner::nobody;
      salvaged.unsent = 4;
      // The 4 unsent records are counted on the replacement and the 3 unread ones on the copy kept
      // aside, whose own unsent count is left empty.
      salvaged.keptAside = services::DatabaseHandler::Replacement::KeptAside{
          .name = "app_kept_2026-12-14T16-02-55.db", .unsent = {}, .forRepair = true, .damaged = true, .unread = 3};
      ui::workspace::ReplaceDatabaseDialog damaged(i18n::t("database.newDatabaseSource"), salvaged);
      damaged.show();
      save(damaged, true, dir, "database_new_damaged" + suffix);
      // A copy that went on elsewhere after a split: the records both
      // changed and those that may have been sent from here since, named.
      services::DatabaseHandler::Replacement split;
      split.owner = services::DatabaseHandler::Owner::thisMachine;
      split.unsent = 7;
      split.own = 1;
      split.notGoingOver = 2;
      split.notGoingOverNames = {"Tight", "North landing"};
      split.maybeSentSince = 6;
      // Three names for a count of six, so this list is shorter than its number; for notGoingOver
      // both are two.
      split.maybeSentSinceNames = {"Loose", "R1 ABC", "North bank"};
      ui::workspace::ReplaceDatabaseDialog splitCopy("app_2026-12-14T16-02-55.db", split);
      splitCopy.show();
      save(splitCopy, true, dir, "database_replace_split_copy" + suffix);

      // Deleting the database in use: the last outbox pass, then the question.
      drainHeld = foundation::Pending<void>::make();
      for (QToolButton* button : dialog.deleteButtons()) {
        // The path sits on the button's parent widget. The leading slash makes the whole file name
        // count, so "/old_app.db" would not match.
        if (button->parentWidget()->property("path").toString().endsWith("/app.db")) {
          QTest::mouseClick(button, Qt::LeftButton);
          break;
        }
      }
      // The drains cannot finish before complete() is called, so the dialog stays in this state
      // while its picture is taken.
      ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.state().draining; }, 30000));
      save(dialog, true, dir, "database_draining" + suffix);
      drainHeld->complete();
      ui::workspace::DeleteDatabaseDialog* ask = nullptr;
      // The question appears some time after the drains end. findChild gives null until then, and
      // the assignment inside the condition keeps the pointer once it is found.
      ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = dialog.findChild<ui::workspace::DeleteDatabaseDialog*>()); }, 30000));
      save(*ask, true, dir, "database_delete_unsent" + suffix);
      // The question as it stands over the dialog: within it, framed.
      ASSERT_TRUE(QTest::qWaitFor([&] { return ask->isVisible(); }, 30000));
      const QPoint origin = dialog.mapToGlobal(QPoint(0, 0));
      // Both rectangles are in screen coordinates: the dialog's corner is mapped there, and a
      // window's frameGeometry already is.
      EXPECT_TRUE(QRect(origin, dialog.size()).contains(ask->frameGeometry()));
      if (!dir.isEmpty()) {
        QImage over = dialog.grab().toImage();
        QPainter painter(&over);
        // Taking away the origin turns the screen position into one within the dialog's picture:
        // with the dialog at (100, 80) and the question at (250, 200), it is drawn at (150, 120).
        painter.drawPixmap(ask->frameGeometry().topLeft() - origin, ask->grab());
        painter.end();
        ASSERT_TRUE(over.save(dir + QStringLiteral("/database_delete_over_dialog") + QString::fromStdString(suffix) +
                              QStringLiteral(".png")));
      }
      // Turned down, not accepted, because the next language needs the app.db row again.
      ask->reject();
      // Lets whatever waits for the answer run on while the dialog and its message bars still
      // exist.
      QCoreApplication::processEvents();
    }
  }
  // The locale belongs to one shared instance, so it is put back for tests that run later in the
  // same process.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
