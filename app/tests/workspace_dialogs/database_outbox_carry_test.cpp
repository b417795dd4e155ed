// Replacing the database in use (an import as app.db, a download from the
// cloud) or deleting it while the backend cannot be reached, with unsent rows
// in every outbox of a real database file: the outboxes get a last pass
// (bounded, its progress shown), what is still unsent goes over into the
// replacement and is sent from there after the next start exactly as the old
// file held it, and a delete says how many records will be lost, with Cancel
// as the default.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>

#include <QLabel>
#include <QWidget>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "client_fixture.h"
#include "forwarding_backend.h"
#include "i18n/error_texts.h"
#include "i18n/locale_settings.h"
#include "local_db/dao/dao_support.h"
#include "local_db/database_files.h"
#include "local_db/database_snapshot.h"
#include "local_db/local_database.h"
#include "local_db/outbox_carry.h"
#include "local_db/own_connection.h"
#include "local_db/schema.h"
#include "local_db/tables/database_tables.h"
#include "services/backend/database_handler.h"
#include "services/process/program_restart.h"
#include "ui/shell/widgets/restart_screen.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/workspace/dialogs/database_handler_dialog.h"
#include "workspace_test_support.h"

namespace {

namespace fs = std::filesystem;
using local_db::Bytes;
using shared_kernel::HarvestObjectId;
using ui::workspace::DatabaseHandlerDialog;
using ui::workspace::DeleteDatabaseDialog;

// Import limits as the program's, in a folder with a terabyte free whatever
// the disk holds.
services::DatabaseHandler::ImportLimits ampleRoom() {
  return {.room = [](const std::filesystem::path&) { return std::int64_t{1} << 40; }};
}

Bytes fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every row the outbox passes read, with what they read beside it, as the
// tables hold them (columns by name, rows in order).
const std::vector<std::pair<std::string, std::string>>& outboxReads() {
  static const std::string loads = std::string("forwarder_load_id IN ") + local_db::kLoadsWithUnsentWork;
  static const std::string objects = "harvest_object_id IN (SELECT harvest_object_id FROM assortment_group_outbox)";
  static const std::vector<std::pair<std::string, std::string>> reads = {
      {"log_match_criteria", "synced_at IS NULL"},
      {"harvest_object_unique_printer_mark", "synced_at IS NULL"},
      {"control_measurement", "synced_at IS NULL"},
      {"landing", "synced_at IS NULL"},
      {"forwarder_load", std::string("id IN ") + local_db::kLoadsWithUnsentWork},
      {"forwarder_load_log", loads},
      {"forwarder_load_drop", loads},
      {"forwarder_load_track", loads},
      {"assortment_group_outbox", "1"},
      {"assortment_group", objects},
      {"assortment_group_product", objects},
      {"machine_event_outbox", "1"},
  };
  return reads;
}

std::vector<std::string> outboxDump(const fs::path& file) {
  auto connection = local_db::Connection::open(file);
  local_db::Session s(*connection);
  std::vector<std::string> dump;
  for (const auto& [table, where] : outboxReads()) {
    std::vector<std::string> columns;
    for (local_db::ResultRow row : s.select("SELECT name FROM pragma_table_info('" + table + "')")) {
      columns.push_back(local_db::readText(row.at(std::size_t{0})));
    }
    std::sort(columns.begin(), columns.end());
    std::string list;
    for (const auto& column : columns) list += (list.empty() ? "" : ", ") + local_db::quoteIdentifier(column);
    for (local_db::ResultRow row : s.select("SELECT " + list + " FROM " + table + " WHERE " + where + " ORDER BY " + list)) {
      std::string line = table + ":";
      for (std::size_t i = 0; i < columns.size(); ++i) line += " " + columns[i] + "=" + local_db::describe(row.at(i));
      dump.push_back(line);
    }
  }
  return dump;
}

// SQL that turns `table` into a view showing five of its rows, kept in a
// table beside it that the view's INSTEAD OF trigger writes to.
std::string outboxAsView(const std::string& table) {
  std::string columns;
  std::string values;
  for (const local_db::TableSpec* spec : local_db::DatabaseTables::allTableSpecs()) {
    if (spec->sqlName != table) continue;
    for (const local_db::ColumnSpec& column : spec->columns) {
      columns += (columns.empty() ? "" : ", ") + std::string(column.sqlName);
      values += (values.empty() ? "NEW." : ", NEW.") + std::string(column.sqlName);
    }
  }
  return "ALTER TABLE " + table + " RENAME TO kept_" + table + "; CREATE VIEW " + table + " AS SELECT * FROM kept_" +
         table + " LIMIT 5; CREATE TRIGGER " + table + "_insert INSTEAD OF INSERT ON " + table +
         " BEGIN INSERT INTO kept_" + table + " (" + columns + ") VALUES (" + values + "); END;";
}

const local_db::TableSpec& specOf(const std::string& table) {
  for (const local_db::TableSpec* spec : local_db::DatabaseTables::allTableSpecs()) {
    if (spec->sqlName == table) return *spec;
  }
  throw std::logic_error("no table " + table);
}

std::string replacedIn(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::logic_error("no \"" + from + "\" in " + text);
  return text.replace(at, from.size(), to);
}

// SQL that makes `table` anew as the program declares it, changed by `edit`.
std::string remade(const std::string& table, const std::function<std::string(std::string)>& edit) {
  return "DROP TABLE " + table + "; " + edit(specOf(table).createStatement());
}

// The table made with a table option ("WITHOUT ROWID", "STRICT").
std::string withOption(const std::string& table, const std::string& option) {
  return remade(table, [&](std::string create) { return replacedIn(create, ");", ") " + option + ";"); });
}

// SQL that makes `table` anew as the program declares it, changed by
// `edit`, with its rows (by the declared columns but `left`).
std::string remadeWithRows(const std::string& table, const std::function<std::string(std::string)>& edit,
                           const std::string& left = {}) {
  std::string columns;
  for (const local_db::ColumnSpec& column : specOf(table).columns) {
    if (column.sqlName == left) continue;
    columns += (columns.empty() ? "" : ", ") + std::string(column.sqlName);
  }
  return "PRAGMA legacy_alter_table = 1; ALTER TABLE " + table + " RENAME TO kept_" + table + "; " +
         edit(specOf(table).createStatement()) + " INSERT INTO " + table + " (" + columns + ") SELECT " + columns +
         " FROM kept_" + table + "; DROP TABLE kept_" + table + "; PRAGMA legacy_alter_table = 0;";
}

// The unsent rows of a database file as the outbox passes read them, each
// by what tells it from another row of its table ("table: key").
std::vector<std::string> unsentKeys(const fs::path& file) {
  auto connection = local_db::Connection::open(file);
  local_db::Session s(*connection);
  std::vector<std::string> keys;
  std::vector<std::pair<std::string, std::string>> reads = outboxReads();
  reads.emplace_back("application_setting", "synced_at IS NULL");
  for (const auto& [table, where] : reads) {
    std::string key;
    for (local_db::ResultRow row : s.select("SELECT name FROM pragma_table_info('" + table + "') WHERE pk > 0 "
                                            "ORDER BY pk")) {
      key += (key.empty() ? "" : " || ' ' || ") + local_db::readText(row.at(std::size_t{0}));
    }
    if (table == "forwarder_load_log") key += " || ' of ' || forwarder_load_id";
    for (local_db::ResultRow row : s.select("SELECT " + key + " FROM " + table + " WHERE " + where)) {
      keys.push_back(table + ": " + local_db::readText(row.at(std::size_t{0})));
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

class DatabaseOutboxCarryTest : public quorvane_api_test::ClientTest {
 protected:
  DatabaseOutboxCarryTest() {
    addAccount();
    signIn();
    mirrorTwoObjects(2, 2);
    seedOutboxes();
    fake.createBucket("db");
    makeHandler();
  }

  void makeHandler() {
    handler = std::make_unique<services::DatabaseHandler>(
        client->storage,
        services::DatabaseHandler::Hooks{
            .disposeClient = [this]() -> QCoro::Task<> {
              ++disposed;
              if (duringRelease) {
                auto releasing = duringRelease();
                co_await std::move(releasing);
              }
              auto disposing = client->dispose();
              co_await std::move(disposing);
            },
            .exitProcess = [this](int code) { exits.push_back(code); },
            .userId = [] { return std::optional<std::string>("user-7"); },
            .outboxDrains =
                [this] {
                  ++outboxPasses;
                  return client->outboxDrains();
                },
            .sessionOpensHere = {},
            .replacedInUse = [this](const services::ProgramRestart::Needed& why) { restart.require(why); },
            .carryEnded = [this] { carriesEndedOn.push_back(std::this_thread::get_id()); },
            .carryBeforeRules = [this](local_db::Session& s) { if (!plantBefore.empty()) s.executeScript(plantBefore); },
            .carryAfterRules = [this](local_db::Session& s) { if (!plantAfter.empty()) s.executeScript(plantAfter); },
            .ownConnection =
                [this] {
                  return std::make_shared<local_db::OwnConnection>(local_db::ownConnectionOf(local().database()));
                },
        },
        clock);
    handler->setImportLimits(ampleRoom());
  }

  ~DatabaseOutboxCarryTest() override {
    if (hung) hung->complete();
    dialog.reset();
    handler.reset();
    // A client the handler disposed of is not disposed of again.
    if (disposed > 0) {
      client.reset();
      backend.reset();
    }
  }

  // One unsent row (or more) in every outbox, and sent rows beside them.
  void seedOutboxes() {
    const auto now = clock.nowUtc();
    run(local().database().run([](local_db::Session& s) {
      s.execute(
          "INSERT INTO log_match_criteria (id, organization_id, name, description, top_diameter_tolerance, "
          "mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance, radius_meters) "
          "VALUES ('crit-1', 1, 'Tight', 'within 5 mm', 5, 5, 5, 20, 25)",
          {}, {{"log_match_criteria", local_db::UpdateKind::insert}});
    }));
    seedMarkingsAndMeasurement("crit-1");

    auto& forwarding = local().forwardingDao();
    run(forwarding.insertLanding(170, "landing-1", 1, 62.0, 17.0));
    run(forwarding.insertLoad("[]", 170, std::nullopt, "load-unsent", 1, now));
    run(forwarding.insertClaims("load-unsent", {{local_db::LogRef{.logKey = 1, .machineId = 17, .objectKey = 4,
                                                                  .stemNumber = 1},
                                                 std::string("1")}}));
    run(forwarding.insertDrops({"1"}, now, "landing-1", "load-unsent"));
    run(forwarding.saveLoadTrack("load-unsent", "[[62,17],[62.001,17.001]]"));
    run(forwarding.insertLoad("[]", 170, std::nullopt, "load-sent", 1, now));
    run(forwarding.markLoadSynced("load-sent", std::nullopt));

    auto& groups = local().assortmentGroupDao();
    run(groups.replaceGroups({{{"group-1", 1, 170, "Saw logs"}, {{"group-1", 170, 17, 1}}}}, 170, 1, true));
    run(groups.replaceGroups({{{"group-2", 1, 180, "Pulp"}, {{"group-2", 180, 18, 2}}}}, 180, 1, false));

    // Recorded while the backend counts as unreachable: no drain sends it.
    client->backendAvailability.markUnreachable();
    shared_kernel::MachineEventData data = shared_kernel::MachineEventData::object();
    data["bar"] = 4;
    run(client->machineEvents.record(data, shared_kernel::MachineEventSeverity::warning,
                                     shared_kernel::MachineEventSource::module, "ink_pressure_high"));
    client->backendAvailability.reset();
  }

  fs::path appDb() const { return dir.path() / "app.db"; }

  // A copy of the database in use as it stands now, made at `file`.
  fs::path copyOfInUse(const fs::path& file) const {
    fs::create_directories(file.parent_path());
    const Bytes taken = local_db::snapshotDatabaseFile(appDb());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(taken.data()), static_cast<std::streamsize>(taken.size()));
    return file;
  }

  // A database of this program's schema with one row of its own, changed by
  // `sql` when given.
  fs::path newDatabase(const std::string& sql = {}) {
    const fs::path file = dir.path() / "incoming" / "app.db";
    fs::create_directories(file.parent_path());
    fs::remove(file);
    local_db::schema::createDatabaseFile(file);
    auto connection = local_db::Connection::open(file);
    connection->executeScript("INSERT INTO machine VALUES (1, 'imported', 'm', 'b')");
    if (!sql.empty()) connection->executeScript(sql);
    return file;
  }

  // The files of the database folder (sorted names).
  std::vector<std::string> folderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void openDialog() {
    dialog = std::make_unique<DatabaseHandlerDialog>(*handler, dialogs, &bars, [] { return QDateTime::currentDateTime(); });
    QObject::connect(dialog.get(), &DatabaseHandlerDialog::stateChanged, [this] {
      if (dialog && dialog->state().draining && dialog->drainLabel()->isVisibleTo(dialog.get())) {
        shownProgress.push_back(dialog->drainLabel()->text());
      }
    });
    dialog->show();
    ASSERT_TRUE(waitFor([&] { return !dialog->state().loadingLocal && !dialog->state().loadingCloud; }, 30000));
  }

  // The operator imports `file` (chosen in the file dialog) under the name
  // of the database in use.
  void importAsDatabaseInUse(const fs::path& file) {
    dialogs.openAnswer = QString::fromStdString(file.string());
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    ui::workspace::ImportNameDialog* ask = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ask = dialog->findChild<ui::workspace::ImportNameDialog*>()); }, 30000));
    ask->field()->setText("app.db");
    QTest::mouseClick(ask->importButton(), Qt::LeftButton);
  }

  // The replace question once it shows; null when it does not.
  ui::workspace::ReplaceDatabaseDialog* replaceQuestion() {
    ui::workspace::ReplaceDatabaseDialog* replace = nullptr;
    const bool shown = waitFor(
        [&] { return (replace = dialog->findChild<ui::workspace::ReplaceDatabaseDialog*>()) && replace->isVisible(); },
        30000);
    return shown ? replace : nullptr;
  }

  // The delete button of the database in use (rows are made anew on each
  // change).
  QToolButton* appDbDeleteButton() const {
    for (QToolButton* button : dialog->deleteButtons()) {
      if (button->parentWidget()->property("path").toString().endsWith("/app.db")) return button;
    }
    return nullptr;
  }

  // The backend stopped: every connection refused.
  void stopBackend() { fake.refuseConnections(); }

  // The program starts again on the folder, with the backend back; gives
  // what its outbox passes then send.
  void restartAndDrain() {
    dialog.reset();
    handler.reset();
    client.reset();
    backend.reset();
    fake.clearFaults();
    fake.acceptConnections();
    quorvane_api_test::installForwardingProcedures(fake, "2025-03-01T08:00:00Z");
    fake.table("log_match_criteria");
    fake.table("machine_event");
    fake.onRpc("create_printer_marking", [this](const fake_backend::RpcRequest& call) {
      sentMarkings.push_back(call.params);
      return remote_db::Json("marking stored");
    });
    fake.onRpc("create_control_measurement", [this](const fake_backend::RpcRequest& call) {
      sentMeasurements.push_back(call.params);
      return remote_db::Json("measurement stored");
    });
    testing::internal::CaptureStdout();
    backend = makeBackendClient();
    client = makeClient(*backend);
    signIn();
    testing::internal::GetCapturedStdout();
  }

  // The program stopped (its client disposed of), `change` done to the
  // database folder, and started again, signed in.
  void stopChangeAndStart(const std::function<void()>& change) {
    dialog.reset();
    handler.reset();
    run(client->dispose());
    client.reset();
    backend.reset();
    change();
    fake.clearFaults();
    fake.acceptConnections();
    testing::internal::CaptureStdout();
    backend = makeBackendClient();
    client = makeClient(*backend);
    signIn();
    testing::internal::GetCapturedStdout();
    makeHandler();
  }

  // Puts `bytes` in place as the database in use, alone.
  void putInUse(const Bytes& bytes) {
    for (const fs::path& companion : local_db::journalCompanions(appDb())) fs::remove(companion);
    std::ofstream(appDb(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  void drainAll() {
    for (const auto& drain : client->outboxDrains()) run(drain());
  }

  // Checks what the replacement holds and sends after the next start.
  // `replaces` files were replaced since the fixture began.
  void expectCarriedAndSentAfterRestart(const std::vector<std::string>& before, std::size_t replaces = 1) {
    restartAndDrain();
    // The replacement is in use, with its own rows ...
    {
      auto now = local_db::Connection::open(appDb());
      local_db::Session session(*now);
      EXPECT_EQ(local_db::readCount(session, "SELECT COUNT(*) FROM machine WHERE machine_key = 'imported'"), 1);
    }
    // ... and the unsent rows as the old file held them, for the passes.
    EXPECT_EQ(outboxDump(appDb()), before);
    drainAll();
    EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), 0)
        << local_db::countUnsentRowsOfFile(appDb()).toString();
    ASSERT_EQ(sentMarkings.size(), 1u);
    EXPECT_EQ(sentMarkings[0]["p_marking_row_2"], "ABC");
    ASSERT_EQ(sentMeasurements.size(), 1u);
    EXPECT_EQ(fake.table("log_match_criteria").size(), 1u);
    EXPECT_EQ(fake.table("machine_event").size(), 1u);
    EXPECT_EQ(fake.table("landing").size(), 1u);
    EXPECT_EQ(fake.table("forwarder_load").size(), 1u);
    EXPECT_EQ(fake.table("forwarder_load_log").size(), 1u);
    EXPECT_EQ(fake.table("forwarder_load_drop").size(), 1u);
    EXPECT_EQ(fake.table("assortment_group").size(), 1u);
    // The old file is kept under its dated name.
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("app_replaced_") && name.ends_with(".db")) ++kept;
    }
    EXPECT_EQ(kept, replaces);
  }

  // What the program does with the outboxes after a start works on the
  // file: the passes' reads find each unsent row, and its own writes (a new
  // landing, marked sent) go in.
  void expectOutboxesWork(const std::string& name, int round) {
    EXPECT_EQ(run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced()).size(), 1u) << name;
    EXPECT_EQ(run(local().logMatchCriteriaDao().loadUnsynced()).size(), 1u) << name;
    EXPECT_EQ(run(local().controlMeasurementDao().loadUnsynced()).size(), 1u) << name;
    EXPECT_EQ(run(local().machineEventDao().pending()).size(), 1u) << name;
    EXPECT_EQ(run(local().assortmentGroupDao().pending()).size(), 1u) << name;
    auto& forwarding = local().forwardingDao();
    EXPECT_EQ(run(forwarding.unsyncedLoads()).size(), 1u) << name;
    const std::string probe = "landing-probe-" + std::to_string(round);
    run(forwarding.insertLanding(170, probe, 1, 62.5, 17.5));
    for (const local_db::LandingData& landing : run(forwarding.unsyncedLandings())) {
      if (landing.id == probe) run(forwarding.markLandingSynced(landing));
    }
    const auto unsent = run(forwarding.unsyncedLandings());
    ASSERT_EQ(unsent.size(), 1u) << name;
    EXPECT_EQ(unsent[0].id, "landing-1") << name;
  }

  QString lastMessage() const { return bars.current() ? bars.current()->text : QString(); }

  // Seven records wait: a marking, a criterion, a measurement, a landing, a
  // load, an object's assortment groups and a machine event.
  static constexpr std::int64_t kUnsent = 7;

  std::unique_ptr<services::DatabaseHandler> handler;
  workspace_tests::ScriptedFileDialogs dialogs;
  ui::shell::MessageBars bars{clock};
  std::unique_ptr<DatabaseHandlerDialog> dialog;
  int disposed = 0;
  // Run as the client is disposed of, before it closes its database.
  std::function<QCoro::Task<>()> duringRelease;
  int outboxPasses = 0;
  std::vector<std::thread::id> carriesEndedOn;  // read after finishEndingCarries()
  std::vector<int> exits;
  std::shared_ptr<foundation::Pending<void>> hung;
  QStringList shownProgress;
  std::vector<remote_db::Json> sentMarkings;
  std::vector<remote_db::Json> sentMeasurements;
  services::ProgramRestart restart{[] {}};
  // SQL run in the question's carry before its rules and after them.
  std::string plantBefore;
  std::string plantAfter;
};

TEST_F(DatabaseOutboxCarryTest, AnImportAsTheDatabaseInUseCarriesItsUnsentRowsIntoTheReplacement) {
  ASSERT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent);
  const auto before = outboxDump(appDb());
  const fs::path chosen = newDatabase();
  stopBackend();
  openDialog();

  ASSERT_NO_FATAL_FAILURE(importAsDatabaseInUse(chosen));
  // Asked first, with the records that go over named.
  ui::workspace::ReplaceDatabaseDialog* replace = replaceQuestion();
  ASSERT_NE(replace, nullptr);
  ASSERT_NE(replace->unsentNote(), nullptr);
  EXPECT_TRUE(replace->unsentNote()->text().startsWith("7 records not sent yet go over into the new database"))
      << replace->unsentNote()->text().toStdString();
  QTest::mouseClick(replace->replaceButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 30000)) << lastMessage().toStdString();

  EXPECT_EQ(lastMessage().toStdString(),
            "Database imported as app.db. Restart the app to use it. 7 records not sent yet were moved to it and will "
            "be sent from there.");
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(shownProgress.value(0).toStdString(), "Sending records not sent yet: 7 left")
      << "the last outbox pass was not shown";
  expectCarriedAndSentAfterRestart(before);
}

TEST_F(DatabaseOutboxCarryTest, ADownloadFromTheCloudCarriesTheUnsentRowsIntoTheDownloadedDatabase) {
  const auto before = outboxDump(appDb());
  const Bytes copy = fileBytes(newDatabase());
  fake.putObject("db", "user-7/app_2026-01-31T14-05-09.db", QByteArray(reinterpret_cast<const char*>(copy.data()),
                                                                      static_cast<qsizetype>(copy.size())));
  openDialog();
  // The storage still answers; everything the outboxes send is cut off.
  fake_backend::Fault unreachable = fake_backend::Fault::brokenAnswer("/rest/v1/");
  unreachable.times = -1;
  fake.addFault(unreachable);

  ASSERT_EQ(dialog->cloudDownloadButtons().size(), 1);
  QTest::mouseClick(dialog->cloudDownloadButtons()[0], Qt::LeftButton);
  ui::workspace::ReplaceDatabaseDialog* replace = replaceQuestion();
  ASSERT_NE(replace, nullptr);
  QTest::mouseClick(replace->replaceButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 30000)) << lastMessage().toStdString();

  EXPECT_EQ(lastMessage().toStdString(),
            "Database downloaded as app_2026-01-31T14-05-09.db. Restart the app to use it. 7 records not sent yet "
            "were moved to it and will be sent from there.");
  EXPECT_FALSE(fake.requestsTo("/rest/v1/").empty()) << "the outboxes got no last pass";
  EXPECT_FALSE(shownProgress.isEmpty());
  expectCarriedAndSentAfterRestart(before);
}

TEST_F(DatabaseOutboxCarryTest, DeletingTheDatabaseInUseSaysHowManyRecordsWillBeLostAndCancelIsTheDefault) {
  stopBackend();
  openDialog();
  QToolButton* remove = appDbDeleteButton();
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  DeleteDatabaseDialog* ask = nullptr;
  ASSERT_TRUE(waitFor([&] { return (ask = dialog->findChild<DeleteDatabaseDialog*>()) && ask->isVisible(); }, 30000));
  EXPECT_FALSE(shownProgress.isEmpty()) << "the last outbox pass was not shown";
  ASSERT_NE(ask->unsentWarning(), nullptr);
  EXPECT_EQ(ask->unsentWarning()->text().toStdString(), "7 records have not been sent yet. They will be lost.");
  EXPECT_TRUE(ask->cancelButton()->isDefault());
  EXPECT_FALSE(ask->deleteButton()->isDefault());

  // Enter cancels: nothing is deleted and the program goes on.
  QTest::keyClick(ask, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !dialog->findChild<DeleteDatabaseDialog*>(); }));
  EXPECT_EQ(disposed, 0);
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent);

  // Asked again and confirmed, it goes.
  remove = appDbDeleteButton();
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return (ask = dialog->findChild<DeleteDatabaseDialog*>()) && ask->isVisible(); }, 30000));
  QTest::mouseClick(ask->deleteButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !exits.empty(); }, 30000));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_FALSE(fs::exists(appDb()));
}

TEST_F(DatabaseOutboxCarryTest, ALastPassThatHangsIsWaitedForOnlyUpToItsBound) {
  // The forwarding pass never ends by itself.
  auto hang = foundation::Pending<void>::make();
  hung = hang;
  client->drainForwarding = [hang]() -> QCoro::Task<> {
    auto waiting = hang->wait();
    co_await std::move(waiting);
  };
  stopBackend();
  openDialog();
  QToolButton* remove = appDbDeleteButton();
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return dialog->state().draining && dialog->state().drainsDone == 2; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialog->drainBar()->isVisibleTo(dialog.get()));
  EXPECT_EQ(dialog->drainBar()->value(), 2);
  EXPECT_EQ(dialog->drainBar()->maximum(), 4);
  EXPECT_EQ(dialog->findChild<DeleteDatabaseDialog*>(), nullptr) << "asked before the last pass ended";

  clock.advance(services::DatabaseHandler::kDrainBound - std::chrono::seconds(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->findChild<DeleteDatabaseDialog*>(), nullptr) << "the bound ended early";
  clock.advance(std::chrono::seconds(1));
  DeleteDatabaseDialog* ask = nullptr;
  ASSERT_TRUE(waitFor([&] { return (ask = dialog->findChild<DeleteDatabaseDialog*>()) && ask->isVisible(); }));
  EXPECT_FALSE(dialog->state().draining);
  EXPECT_FALSE(dialog->drainBar()->isVisibleTo(dialog.get()));
  ASSERT_NE(ask->unsentWarning(), nullptr);
  EXPECT_EQ(ask->unsentWarning()->text().toStdString(), "7 records have not been sent yet. They will be lost.");
  QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog->findChild<DeleteDatabaseDialog*>(); }));
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(disposed, 0);
}

// Crafted files: each is either refused before the last outbox pass, with
// nothing staged or left behind, or taken, when only its rows go into a
// database of the program's own making; then after the next start every
// unsent row is there once, unsent, and the outbox passes' reads and the
// program's writes work on it.
TEST_F(DatabaseOutboxCarryTest, AFileThatDoesNotFitIsRefusedBeforeTheLastPassAndNothingIsStagedOrLeftBehind) {
  ASSERT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent);
  const auto before = outboxDump(appDb());
  const auto bytesOf = [](const fs::path& file) { return fileBytes(file); };
  struct Case {
    std::string name;
    Bytes bytes;
    bool staged = false;  // taken: only its rows go into a database of the program's own making
  };
  std::vector<Case> cases;
  for (const auto& [table, where] : outboxReads()) {
    cases.push_back({"a trigger on " + table + " deleting what is inserted",
                     bytesOf(newDatabase("CREATE TRIGGER swallow AFTER INSERT ON " + table +
                                         " BEGIN DELETE FROM " + table + " WHERE rowid = NEW.rowid; END;"))});
    cases.push_back({"a trigger on " + table + " ignoring what is inserted",
                     bytesOf(newDatabase("CREATE TRIGGER ignore_all BEFORE INSERT ON " + table +
                                         " BEGIN SELECT RAISE(IGNORE); END;"))});
  }
  cases.push_back({"an outbox that is a view of five rows",
                   bytesOf(newDatabase(outboxAsView("harvest_object_unique_printer_mark")))});
  cases.push_back({"an outbox that is a view without a trigger",
                   bytesOf(newDatabase("DROP TABLE machine_event_outbox; CREATE VIEW machine_event_outbox AS "
                                       "SELECT * FROM landing WHERE 0;"))});
  cases.push_back({"an index of its own making rows replace each other",
                   bytesOf(newDatabase("CREATE UNIQUE INDEX one_per_type ON machine_event_outbox (type);")), true});
  cases.push_back({"a column of an outbox missing", bytesOf(newDatabase("ALTER TABLE landing DROP COLUMN outline;"))});
  cases.push_back({"a schema version newer than this program's",
                   bytesOf(newDatabase("PRAGMA user_version = " + std::to_string(local_db::schema::kSchemaVersion + 1)))});
  {
    const fs::path other = dir.path() / "incoming" / "other.sqlite";
    auto connection = local_db::Connection::open(other);
    connection->executeScript("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); "
                              "CREATE TABLE landing (a TEXT, b TEXT); INSERT INTO notes VALUES (1, 'shopping');");
    connection.reset();
    cases.push_back({"another program's SQLite file", bytesOf(other)});
    connection = local_db::Connection::open(other);
    connection->executeScript("PRAGMA user_version = 30;");
    connection.reset();
    cases.push_back({"another program's SQLite file with a schema version", bytesOf(other)});
  }
  cases.push_back({"a file that is not SQLite", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'd', 'b', '\n'}});
  {
    Bytes whole = bytesOf(newDatabase());
    whole.resize(whole.size() / 2);
    cases.push_back({"a truncated file", whole});
  }
  // Column, index, table and encoding forms the program never makes.
  const std::vector<std::string> withSyncedAt = {"log_match_criteria", "harvest_object_unique_printer_mark",
                                                 "control_measurement", "landing"};
  for (const char* kind : {"VIRTUAL", "STORED"}) {
    std::string sql;
    for (const std::string& table : withSyncedAt) {
      sql += remade(table, [&](std::string create) {
        return replacedIn(create, "\"synced_at\" TEXT", "\"synced_at\" TEXT AS ('2000-01-01T00:00:00Z') " + std::string(kind));
      });
    }
    cases.push_back({std::string("synced_at generated (") + kind + ") in the outboxes that have it", bytesOf(newDatabase(sql))});
  }
  {
    std::string sql;
    int n = 0;
    for (const auto& [table, where] : outboxReads()) {
      const std::string first(specOf(table).columns[0].sqlName);
      sql += "CREATE UNIQUE INDEX sqliteXh6a" + std::to_string(n++) + " ON " + table + " (length(" + first + ") > -1);";
    }
    cases.push_back({"a unique expression index named sqliteX... on each outbox", bytesOf(newDatabase(sql)), true});
  }
  cases.push_back({"a table named sqliteX... with foreign keys into landing",
                   bytesOf(newDatabase("CREATE TABLE sqliteXq9 (landing_id TEXT NOT NULL REFERENCES landing (id) "
                                       "ON DELETE RESTRICT ON UPDATE RESTRICT); "
                                       "INSERT INTO sqliteXq9 VALUES ('landing-1');")),
                   true});
  {
    std::string sql;
    for (const auto& [table, where] : outboxReads()) {
      if (specOf(table).createStatement().find("PRIMARY KEY") != std::string::npos) sql += withOption(table, "WITHOUT ROWID");
    }
    cases.push_back({"outboxes WITHOUT ROWID", bytesOf(newDatabase(sql)), true});
  }
  const auto commentedCheck = [](std::string create) {
    return replacedIn(create, "CHECK (id = 1)", "CHECK /*(id = 1)*/ (id = 2)");
  };
  cases.push_back({"a check behind a comment on auth_session", bytesOf(newDatabase(remade("auth_session", commentedCheck))), true});
  cases.push_back({"a check behind a comment on auth_session, with a row only it takes",
                   bytesOf(newDatabase(remade("auth_session", commentedCheck) +
                                       "INSERT INTO auth_session VALUES (2, 0, 0, 'user-7', 'sealed', NULL);"))});
  cases.push_back({"COLLATE NOCASE on outbox keys",
                   bytesOf(newDatabase(remade("machine_event_outbox", [](std::string create) {
                                         return replacedIn(create, "\"id\" TEXT NOT NULL PRIMARY KEY",
                                                           "\"id\" TEXT NOT NULL PRIMARY KEY COLLATE NOCASE");
                                       }) + remade("landing", [](std::string create) {
                                         return replacedIn(create, "\"id\" TEXT NOT NULL PRIMARY KEY",
                                                           "\"id\" TEXT NOT NULL PRIMARY KEY COLLATE NOCASE");
                                       }))),
                   true});
  cases.push_back({"STRICT outboxes",
                   bytesOf(newDatabase(withOption("landing", "STRICT") + withOption("machine_event_outbox", "STRICT"))),
                   true});
  {
    const fs::path wide = dir.path() / "incoming" / "wide.db";
    {
      auto connection = local_db::Connection::open(wide);
      connection->executeScript("PRAGMA encoding = 'UTF-16le'; CREATE TABLE first_page (a); DROP TABLE first_page;");
    }
    local_db::schema::createDatabaseFile(wide);
    cases.push_back({"texts kept as UTF-16", bytesOf(wide)});
  }
  stopBackend();

  // Through the dialog: the operator is told why, and the program goes on.
  openDialog();
  std::ofstream(dir.path() / "incoming" / "hostile.db", std::ios::binary)
      .write(reinterpret_cast<const char*>(cases[0].bytes.data()), static_cast<std::streamsize>(cases[0].bytes.size()));
  ASSERT_NO_FATAL_FAILURE(importAsDatabaseInUse(dir.path() / "incoming" / "hostile.db"));
  ASSERT_TRUE(waitFor([&] { return !dialog->isVisible() || lastMessage().startsWith("Import failed"); }, 30000));
  EXPECT_EQ(lastMessage().toStdString(),
            "Import failed: The file is not a database of this program, or it holds parts this program does not make "
            "(such as triggers or views).");
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_EQ(disposed, 0) << "the backend client was disposed of for a file that was refused";
  dialog.reset();

  // Every case refused, before the last outbox pass and the disposal.
  for (const Case& c : cases) {
    if (c.staged) continue;
    EXPECT_THROW(run(handler->importDatabase("app.db", c.bytes)), local_db::InvalidDatabaseFileException) << c.name;
    ASSERT_EQ(disposed, 0) << c.name << ": the backend client was disposed of";
    ASSERT_EQ(outboxPasses, 0) << c.name << ": the outboxes got their last pass";
    for (const std::string& name : folderNames()) {
      EXPECT_TRUE(name == "app.db" || name.starts_with("app.db-")) << c.name << " left " << name;
    }
  }

  // The next start has every unsent row as it was.
  restartAndDrain();
  EXPECT_EQ(outboxDump(appDb()), before);
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent);

  // Every case taken: after the next start each unsent row is there once,
  // unsent, and the program reads and writes its outboxes as ever.
  int round = 0;
  for (const Case& c : cases) {
    if (!c.staged) continue;
    makeHandler();
    stopBackend();
    services::ImportedDatabase replaced;
    try {
      replaced = run(handler->importDatabase("app.db", c.bytes));
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": refused: " << e.what();
      continue;
    }
    EXPECT_TRUE(replaced.staged) << c.name;
    EXPECT_EQ(replaced.carried, kUnsent) << c.name;
    restartAndDrain();
    {
      auto now = local_db::Connection::open(appDb());
      local_db::Session session(*now);
      EXPECT_EQ(local_db::readCount(session, "SELECT COUNT(*) FROM machine WHERE machine_key = 'imported'"), 1) << c.name;
    }
    EXPECT_EQ(outboxDump(appDb()), before) << c.name;
    EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent) << c.name;
    expectOutboxesWork(c.name, round++);
  }

  // A table the program does not know harms nothing: that file is taken.
  makeHandler();
  stopBackend();
  const services::ImportedDatabase replaced = run(handler->importDatabase(
      "app.db", bytesOf(newDatabase("CREATE TABLE acceptance_padding (bytes BLOB); "
                                    "INSERT INTO acceptance_padding VALUES (randomblob(5000));"))));
  EXPECT_TRUE(replaced.staged);
  EXPECT_EQ(replaced.carried, kUnsent);
  EXPECT_EQ(disposed, round + 1);
  expectCarriedAndSentAfterRestart(before, static_cast<std::size_t>(round) + 1);
}

// Rows whose values the program cannot read as their columns' kinds (the
// tables are not STRICT, so SQLite takes them), and a declared table that is
// a virtual table, are refused before the last outbox pass and the disposal,
// the table named; nothing is staged or left behind.
TEST_F(DatabaseOutboxCarryTest, RowsTheProgramCannotReadAndAVirtualDeclaredTableAreRefusedNamingTheTable) {
  const auto before = outboxDump(appDb());
  const std::string landing =
      "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, created_at) VALUES ";
  const std::string event =
      "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
      "merge_key, count) VALUES ";
  struct Case {
    std::string name;
    std::string sql;
    std::string code;
    std::string table;
  };
  const std::vector<Case> cases = {
      {"a text in an INTEGER column", landing + "('l-1', 'not-a-number', 170, 62, 17, '2025-01-01T00:00:00Z')",
       "db.unreadable_rows", "landing"},
      {"a time that is none", landing + "('l-1', 1, 170, 62, 17, 'yesterday')", "db.unreadable_rows", "landing"},
      {"a text in an INTEGER column of the event outbox",
       event + "('e-1', 't', 'warning', 'module', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z', '{}', 'k', 'x')",
       "db.unreadable_rows", "machine_event_outbox"},
      {"a time that is a number",
       event + "('e-1', 't', 'warning', 'module', 20250101, '2025-01-01T00:00:00Z', '{}', 'k', 1)",
       "db.unreadable_rows", "machine_event_outbox"},
      {"a text in a REAL column of a sent row",
       landing + "('l-1', 1, 170, 'north', 17, '2025-01-01T00:00:00Z'); UPDATE landing SET synced_at = created_at",
       "db.unreadable_rows", "landing"},
      {"a virtual table with the declared columns",
       "DROP TABLE landing; CREATE VIRTUAL TABLE landing USING fts4(id, organization_id, harvest_object_id, latitude, "
       "longitude, name, created_at, synced_at, outline, deleted_at); " +
           landing + "('l-1', 1, 170, 62, 17, '2025-01-01T00:00:00Z')",
       "db.foreign_file", "landing"},
  };
  stopBackend();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      run(handler->importDatabase("app.db", fileBytes(newDatabase(c.sql))));
      ADD_FAILURE() << "taken";
    } catch (const local_db::InvalidDatabaseFileException& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.table), std::string::npos) << e.what();
    }
    ASSERT_EQ(disposed, 0) << "the backend client was disposed of";
    ASSERT_EQ(outboxPasses, 0) << "the outboxes got their last pass";
    for (const std::string& name : folderNames()) {
      EXPECT_TRUE(name == "app.db" || name.starts_with("app.db-")) << "left " << name;
    }
  }
  // A real in an INTEGER column is read (truncated), as the program reads it.
  EXPECT_NO_THROW(local_db::checkDatabaseFits(
      newDatabase(landing + "('l-1', 1, 170.5, 62, 17, '2025-01-01T00:00:00Z')"), dir.path() / "incoming"));

  // The operator reads which table it is.
  openDialog();
  ASSERT_NO_FATAL_FAILURE(importAsDatabaseInUse(newDatabase(cases[0].sql)));
  ASSERT_TRUE(waitFor([&] { return lastMessage().startsWith("Import failed"); }, 30000));
  EXPECT_EQ(lastMessage().toStdString(),
            "Import failed: The table landing of the file holds values this program cannot read (such as a text where "
            "a number or a time belongs).");
  EXPECT_EQ(disposed, 0);
  dialog.reset();
  restartAndDrain();
  EXPECT_EQ(outboxDump(appDb()), before);
}

// One row of each outbox that the program cannot read (written by hand)
// holds up none of the others: it is logged by its table and key and left
// out, and the rest are sent.
TEST_F(DatabaseOutboxCarryTest, AnOutboxRowTheProgramCannotReadIsLeftOutAndTheOthersAreSent) {
  struct Bad {
    std::string table;
    std::string where;  // the seeded unsent row copied
    std::string changes;
  };
  const std::vector<Bad> bad = {
      {"log_match_criteria", "id = 'crit-1'", "id = 'crit-bad', name = 'Bad', top_diameter_tolerance = 'wide'"},
      {"harvest_object_unique_printer_mark", "synced_at IS NULL",
       "id = 'mark-bad', marking_row_2 = 'BAD', marking_initiated_at = 'yesterday'"},
      {"control_measurement", "synced_at IS NULL", "id = 'measurement-bad', measurement_date = 'yesterday'"},
      {"landing", "id = 'landing-1'", "id = 'landing-bad', organization_id = 'not-a-number'"},
      {"forwarder_load", "id = 'load-unsent'", "id = 'load-bad', started_at = 'yesterday'"},
      {"assortment_group_outbox", "1", "harvest_object_id = 999, changed_at = 'yesterday'"},
      {"machine_event_outbox", "1", "id = 'event-bad', count = 'x'"},
  };
  run(local().database().run([&](local_db::Session& s) {
    for (const Bad& b : bad) {
      s.executeScript("CREATE TEMP TABLE copied AS SELECT * FROM " + b.table + " WHERE " + b.where + " LIMIT 1; " +
                      "UPDATE copied SET " + b.changes + "; INSERT INTO " + b.table +
                      " SELECT * FROM copied; DROP TABLE copied;");
    }
  }));
  restartAndDrain();
  testing::internal::CaptureStdout();
  drainAll();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(sentMarkings.size(), 1u);
  EXPECT_EQ(sentMeasurements.size(), 1u);
  EXPECT_EQ(fake.table("log_match_criteria").size(), 1u);
  EXPECT_EQ(fake.table("machine_event").size(), 1u);
  EXPECT_EQ(fake.table("landing").size(), 1u);
  EXPECT_EQ(fake.table("forwarder_load").size(), 1u);
  EXPECT_EQ(fake.table("assortment_group").size(), 1u);
  // Each bad row is still there, unsent, and told by its table and key,
  // not by its values.
  for (const Bad& b : bad) EXPECT_NE(log.find("a row of " + b.table + " ("), std::string::npos) << b.table;
  EXPECT_NE(log.find("a row of landing (id 'landing-bad')"), std::string::npos) << log;
  EXPECT_EQ(log.find("not-a-number"), std::string::npos) << log;
  auto connection = local_db::Connection::open(appDb());
  local_db::Session s(*connection);
  EXPECT_EQ(local_db::readCount(s, "SELECT COUNT(*) FROM landing WHERE id = 'landing-bad' AND synced_at IS NULL"), 1);
  EXPECT_EQ(local_db::readCount(s, "SELECT COUNT(*) FROM machine_event_outbox WHERE id = 'event-bad'"), 1);
}

// Rows of the database in use that the program cannot read (written by
// hand, or brought by an import of an earlier build) are never counted as
// records that go over: the question and the restart screen count them
// apart, and the replacement does not get them.
TEST_F(DatabaseOutboxCarryTest, UnsentRowsInUseTheProgramCannotReadAreCountedApartAndStayBehind) {
  run(local().database().run([&](local_db::Session& s) {
    s.executeScript(
        "CREATE TEMP TABLE copied AS SELECT * FROM landing WHERE id = 'landing-1'; UPDATE copied SET id = "
        "'landing-bad', organization_id = 'not-a-number'; INSERT INTO landing SELECT * FROM copied; DROP TABLE copied;"
        "CREATE TEMP TABLE copied AS SELECT * FROM machine_event_outbox LIMIT 1; UPDATE copied SET id = 'event-bad', "
        "count = 'x'; INSERT INTO machine_event_outbox SELECT * FROM copied; DROP TABLE copied;"
        "CREATE TEMP TABLE copied AS SELECT * FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL LIMIT 1;"
        "UPDATE copied SET id = 'mark-bad', marking_row_2 = 'BAD', marking_initiated_at = 'yesterday';"
        "INSERT INTO harvest_object_unique_printer_mark SELECT * FROM copied; DROP TABLE copied;");
  }));
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent);
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).unreadable, 3);
  const fs::path chosen = newDatabase();
  stopBackend();
  openDialog();

  ASSERT_NO_FATAL_FAILURE(importAsDatabaseInUse(chosen));
  ui::workspace::ReplaceDatabaseDialog* replace = replaceQuestion();
  ASSERT_NE(replace, nullptr);
  ASSERT_NE(replace->unsentNote(), nullptr);
  EXPECT_TRUE(replace->unsentNote()->text().startsWith("7 records not sent yet go over into the new database"))
      << replace->unsentNote()->text().toStdString();
  ASSERT_NE(replace->unreadableNote(), nullptr);
  EXPECT_EQ(replace->unreadableNote()->text().toStdString(),
            "3 records not sent yet of the database in use cannot be read by this program: they are never sent and "
            "do not go over into the file.");
  QTest::mouseClick(replace->replaceButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 30000)) << lastMessage().toStdString();
  ASSERT_TRUE(restart.current().has_value());
  EXPECT_EQ(restart.current()->carried, kUnsent);
  EXPECT_EQ(restart.current()->unreadable, 3);

  restartAndDrain();
  const local_db::UnsentOutboxRows now = local_db::countUnsentRowsOfFile(appDb());
  EXPECT_EQ(now.unreadable, 0) << now.toString();
  auto connection = local_db::Connection::open(appDb());
  local_db::Session s(*connection);
  EXPECT_EQ(local_db::readCount(s, "SELECT COUNT(*) FROM landing WHERE id = 'landing-bad'"), 0);
  EXPECT_EQ(local_db::readCount(s, "SELECT COUNT(*) FROM machine_event_outbox WHERE id = 'event-bad'"), 0);
  EXPECT_EQ(local_db::readCount(s, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE id = 'mark-bad'"),
            0);
}

// The database folder's disk as an import sees it: `room(look)` bytes free
// beside the files the import has written there since it was made (those
// named "app.db.<...>": the incoming copy, scratch copies, their journals,
// the new database), so what the import is told depends on its own writes
// and on what the case takes at each look, never on the machine's disk.
class FakeRoom {
 public:
  FakeRoom(fs::path folder, std::function<std::int64_t(int look)> room)
      : _folder(std::move(folder)), _room(std::move(room)), _written(importFiles()) {}

  local_db::FolderRoomFn measure() {
    return [this](const fs::path& folder) {
      EXPECT_TRUE(fs::equivalent(folder, _folder)) << folder;
      return _room(++_looks) - (importFiles() - _written);
    };
  }
  int looks() const { return _looks; }

 private:
  std::int64_t importFiles() const {
    std::int64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(_folder, error)) {
      if (!entry.path().filename().string().starts_with("app.db.")) continue;
      const std::uintmax_t size = entry.file_size(error);
      if (!error) bytes += static_cast<std::int64_t>(size);
    }
    return bytes;
  }

  fs::path _folder;
  std::function<std::int64_t(int)> _room;
  std::int64_t _written;
  std::atomic<int> _looks{0};  // asked on the worker thread
};

// An import whose database, made anew, would take more room than the folder
// has beside the room kept free (the import's limits' spare bytes) is told
// as an import the folder has no room for, before the last outbox pass and
// with nothing left behind: a database larger than the file (the program's
// own indexes made anew), the journal of an older file's upgrade, and a
// disk that fills (by other writers) while the import is made, in the
// scratch copy's step or in the new database's.
TEST_F(DatabaseOutboxCarryTest, AnImportWhoseRebuildTheFolderHasNoRoomForIsToldAsNoRoom) {
  // ~16 MB of sent criteria with long keys, in a table without the
  // program's key and unique constraints: made anew, about twice as large.
  const std::string criteria =
      "DROP TABLE log_match_criteria; CREATE TABLE log_match_criteria (id TEXT, organization_id INTEGER, "
      "synced_at TEXT, name TEXT, description TEXT, top_diameter_tolerance INTEGER, mid_diameter_tolerance INTEGER, "
      "butt_diameter_tolerance INTEGER, length_tolerance INTEGER, radius_meters INTEGER); "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
      "INSERT INTO log_match_criteria SELECT printf('%0200d', i), 1, '2025-01-01T00:00:00Z', printf('%0200d', i), "
      "'', 5, 5, 5, 20, NULL FROM n; VACUUM;";
  const std::string padding =
      "CREATE TABLE acceptance_padding (bytes BLOB); INSERT INTO acceptance_padding VALUES (randomblob(16000000));";
  const std::string older = padding + "DROP TABLE machine_event_outbox; PRAGMA user_version = 33;";
  enum class Told { taken, refusedBefore, refusedWhileMade };
  const auto toldAs = [](Told told) {
    return told == Told::taken           ? "taken"
           : told == Told::refusedBefore ? "refused before the rebuild"
                                         : "refused while the database is made";
  };
  struct Case {
    std::string name;
    std::string sql;
    double room;  // free beside the spare bytes at the first look, in sizes of the file
    // From look `shrinksAt` on (none: 0) others have filled the disk up to
    // `roomThen` sizes of the file and `bytesThen` bytes beside the spare bytes.
    int shrinksAt;
    double roomThen;
    std::int64_t bytesThen;
    Told told;
  };
  const std::vector<Case> cases = {
      // Room for twice the file, which a file of this version is read
      // beside as it lies.
      {"made anew larger than the file", criteria, 2, 0, 0, 0, Told::refusedWhileMade},
      {"an older file, its upgrade's journal counted", older, 2.5, 0, 0, 0, Told::refusedBefore},
      // Looks: 1 before anything is written, then an older file's scratch
      // copy's step (a file of this version is read as it lies), then the
      // new database's.
      {"the disk full beside the reserve in the scratch copy's step", older, 3.5, 2, 0, 0, Told::refusedWhileMade},
      {"no room left for an older file's upgrade journal", older, 3.5, 2, 2, 0, Told::refusedWhileMade},
      {"the disk full beside the reserve in the new database's step", criteria, 4, 2, 0, 0, Told::refusedWhileMade},
      {"the disk full beside the reserve in an older file's new database's step", older, 3.5, 3, 0, 0,
       Told::refusedWhileMade},
      {"the same file of this version", padding, 2.5, 0, 0, 0, Told::taken},
  };
  constexpr std::int64_t spare = services::DatabaseHandler::kImportSpare;
  stopBackend();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = fileBytes(newDatabase(c.sql));
    const auto size = static_cast<std::int64_t>(bytes.size());
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(replace ? "the replace" : "the question");
      // The file read in, removed at the end of the step unless the replace takes it.
      services::IncomingDatabase incoming = run(handler->incomingFromBytes(bytes));
      FakeRoom room(dir.path(), [&](int look) {
        const bool shrunk = c.shrinksAt > 0 && look >= c.shrinksAt;
        const double free = shrunk ? c.roomThen : c.room;
        return spare + static_cast<std::int64_t>(free * static_cast<double>(size)) + (shrunk ? c.bytesThen : 0);
      });
      handler->setImportLimits(
          {.maxBytes = services::DatabaseHandler::kImportBound, .spareBytes = spare, .room = room.measure()});
      const int disposedBefore = disposed;
      const int passesBefore = outboxPasses;
      Told told = Told::taken;
      try {
        if (replace) {
          run(handler->importDatabase("app.db", std::move(incoming)));
        } else {
          run(handler->describeReplacement(incoming.path()));
        }
      } catch (const services::DatabaseHandlerError& e) {
        told = room.looks() > 1 ? Told::refusedWhileMade : Told::refusedBefore;
        EXPECT_EQ(e.code(), "database.no_space") << e.what();
        EXPECT_GT(e.bytes(), 2 * size);
        for (const char* statement : {"INSERT", "SELECT"}) {
          EXPECT_EQ(std::string(e.what()).find(statement), std::string::npos) << e.what();
        }
      } catch (const std::exception& e) {
        ADD_FAILURE() << "refused otherwise: " << e.what();
      }
      EXPECT_STREQ(toldAs(told), toldAs(c.told)) << "looks at the room: " << room.looks();
      handler->setImportLimits(ampleRoom());
      incoming = services::IncomingDatabase();
      if (told == Told::taken) break;  // a replace taken ends the run of this database
      EXPECT_EQ(disposed, disposedBefore);
      EXPECT_EQ(outboxPasses, passesBefore);
      for (const std::string& name : folderNames()) {
        EXPECT_TRUE(name == "app.db" || name.starts_with("app.db-")) << "left " << name;
      }
    }
  }
}


// The question's carry works on a copy of the database in use made beside
// it: when the folder has no room for that copy beside the room kept free,
// the question is refused as one the folder has no room for before anything
// is copied, with nothing left behind.
TEST_F(DatabaseOutboxCarryTest, AQuestionTheFolderHasNoRoomToCopyTheDatabaseInUseForIsToldAsNoRoom) {
  constexpr std::int64_t spare = services::DatabaseHandler::kImportSpare;
  stopBackend();
  services::IncomingDatabase incoming = run(handler->incomingFromBytes(fileBytes(newDatabase())));
  std::error_code error;
  const auto log = fs::file_size(fs::path(appDb().string() + "-wal"), error);
  const auto inUse = static_cast<std::int64_t>(fs::file_size(appDb()) + (error ? 0 : log));
  // Ample room for the rebuild, which is made before the last outbox pass;
  // from the pass on, half the database in use beside the spare bytes.
  const int passesBefore = outboxPasses;
  std::atomic<int> looksAfterPass{0};
  handler->setImportLimits({.maxBytes = services::DatabaseHandler::kImportBound,
                            .spareBytes = spare,
                            .room = [&](const fs::path&) {
                              if (outboxPasses == passesBefore) return std::int64_t{1} << 40;
                              ++looksAfterPass;
                              return spare + inUse / 2;
                            }});
  try {
    run(handler->describeReplacement(incoming.path()));
    ADD_FAILURE() << "the question was not refused";
  } catch (const services::DatabaseHandlerError& e) {
    EXPECT_EQ(e.code(), "database.no_space") << e.what();
    EXPECT_EQ(e.bytes(), inUse + spare);
  }
  EXPECT_GT(outboxPasses, passesBefore);
  EXPECT_GT(looksAfterPass.load(), 0);
  handler->setImportLimits(ampleRoom());
  incoming = services::IncomingDatabase();
  for (const std::string& name : folderNames()) {
    EXPECT_TRUE(name == "app.db" || name.starts_with("app.db-")) << "left " << name;
  }
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent);
}

// An import as the database in use made at once, without the question (a
// file read in and replaced), asks the room for the carry's copy of the
// database in use as the question does: the import's own limits.
TEST_F(DatabaseOutboxCarryTest, AReplaceWithoutAQuestionTheFolderHasNoRoomToCopyTheDatabaseInUseForIsToldAsNoRoom) {
  constexpr std::int64_t spare = services::DatabaseHandler::kImportSpare;
  stopBackend();
  // ~16 MB of sent criteria: the database in use is far larger than the
  // file, so there is room for the file's rebuild and none for the copy.
  {
    auto connection = local_db::Connection::open(appDb());
    connection->executeScript(
        "PRAGMA foreign_keys = OFF; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, top_diameter_tolerance, "
        "mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) SELECT printf('pad-%d', i), 1, "
        "'2025-01-01T00:00:00Z', printf('pad-%d', i), hex(randomblob(8000)), 5, 5, 5, 20 FROM n;");
  }
  const Bytes bytes = fileBytes(newDatabase());
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::error_code error;
  const auto log = fs::file_size(fs::path(appDb().string() + "-wal"), error);
  const auto inUse = static_cast<std::int64_t>(fs::file_size(appDb()) + (error ? 0 : log));
  ASSERT_GT(inUse, 6 * size);
  services::IncomingDatabase incoming = run(handler->incomingFromBytes(bytes));
  handler->setImportLimits({.maxBytes = services::DatabaseHandler::kImportBound,
                            .spareBytes = spare,
                            .room = [&](const fs::path&) { return spare + 3 * size + (inUse - 3 * size) / 2; }});
  const int passesBefore = outboxPasses;
  try {
    run(handler->importDatabase("app.db", std::move(incoming)));
    ADD_FAILURE() << "the replace was not refused";
  } catch (const services::DatabaseHandlerError& e) {
    EXPECT_EQ(e.code(), "database.no_space") << e.what();
    EXPECT_EQ(e.bytes(), inUse + spare);
  }
  EXPECT_EQ(outboxPasses, passesBefore);
  EXPECT_EQ(disposed, 0);
  handler->setImportLimits(ampleRoom());
  for (const std::string& name : folderNames()) {
    EXPECT_TRUE(name == "app.db" || name.starts_with("app.db-")) << "left " << name;
  }
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent);
}

// A question the operator cancels leaves its prepared carry to be undone
// (a rollback of what may be much, and the copy of the database in use
// removed) on a worker: the thread that drops it goes on at once. The
// rebuilt database and the copy go; the database in use keeps its rows.
TEST_F(DatabaseOutboxCarryTest, ACancelledQuestionUndoesItsCarryOffTheThreadThatDropsIt) {
  stopBackend();
  services::IncomingDatabase incoming = run(handler->incomingFromBytes(fileBytes(newDatabase())));
  std::optional<services::DatabaseHandler::Replacement> question = run(handler->describeReplacement(incoming.path()));
  ASSERT_TRUE(question->carry);
  EXPECT_EQ(question->unsent, kUnsent);
  incoming = services::IncomingDatabase();
  question.reset();
  handler->finishEndingCarries();
  ASSERT_EQ(carriesEndedOn.size(), 1u);
  EXPECT_NE(carriesEndedOn[0], std::this_thread::get_id());
  for (const std::string& name : folderNames()) {
    EXPECT_TRUE(name == "app.db" || name.starts_with("app.db-")) << "left " << name;
  }
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), kUnsent);
}

// An import the folder has no room for names the room it needs in all, the
// file's copy in the folder counted: the copy, the scratch copy, the new
// database and, for a file of an older version, the journal of its upgrade,
// and the room kept free. The reading in and the rebuild of the copy read
// in name the same.
TEST_F(DatabaseOutboxCarryTest, AnImportTheFolderHasNoRoomForNamesTheRoomItNeedsInAll) {
  const std::int64_t spare = std::int64_t{1} << 50;  // more than the folder has
  const auto room = [](const std::filesystem::path&) { return std::int64_t{1} << 40; };
  struct Case {
    std::string name;
    std::string sql;
    std::int64_t sizes;  // of the file, beside the spare bytes
  };
  const std::vector<Case> cases = {
      {"of this version", "", 3},
      {"an older file", "DROP TABLE machine_event_outbox; PRAGMA user_version = 33;", 4},
  };
  stopBackend();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path chosen = newDatabase(c.sql);
    const auto size = static_cast<std::int64_t>(fs::file_size(chosen));
    handler->setImportLimits({.maxBytes = services::DatabaseHandler::kImportBound, .spareBytes = spare, .room = room});
    try {
      run(handler->readFromDisk(chosen.string()));
      ADD_FAILURE() << "read in";
    } catch (const services::DatabaseHandlerError& e) {
      EXPECT_EQ(e.code(), "database.no_space") << e.what();
      EXPECT_EQ(e.bytes(), c.sizes * size + spare) << e.what();
    }
    handler->setImportLimits(ampleRoom());
    services::IncomingDatabase incoming = run(handler->incomingFromBytes(fileBytes(chosen)));
    handler->setImportLimits({.maxBytes = services::DatabaseHandler::kImportBound, .spareBytes = spare, .room = room});
    try {
      run(handler->describeReplacement(incoming.path()));
      ADD_FAILURE() << "asked";
    } catch (const services::DatabaseHandlerError& e) {
      EXPECT_EQ(e.code(), "database.no_space") << e.what();
      EXPECT_EQ(e.bytes(), c.sizes * size + spare) << e.what();
    }
    handler->setImportLimits(ampleRoom());
  }
}

// The printer's settings as this program declares them, four of them.
std::vector<quorvane_api::SettingDefinition> printerSettings() {
  std::vector<quorvane_api::SettingDefinition> settings;
  for (const auto& [path, label] : std::vector<std::pair<std::string, std::string>>{
           {"printer/style/font", "Stil"},
           {"printer/style/bold_level", "Fetstil"},
           {"printer/arm/move_head_count", "Antal"},
           {"printer/arm/move_head_step_ms", "Steg"}}) {
    quorvane_api::SettingDefinition definition;
    definition.path = path;
    definition.label = label;
    definition.minValue = "0";
    definition.maxValue = "5000";
    settings.push_back(definition);
  }
  return settings;
}

// The setting values of a database file not sent yet, "path=value" by path.
std::vector<std::string> unsentSettings(const fs::path& file) {
  auto connection = local_db::Connection::open(file);
  local_db::Session s(*connection);
  std::vector<std::string> values;
  for (local_db::ResultRow row : s.select("SELECT d.path || '=' || v.value FROM application_setting v "
                                          "JOIN application_setting_metadata d ON d.id = v.application_setting_metadata_id "
                                          "WHERE v.synced_at IS NULL ORDER BY d.path")) {
    values.push_back(local_db::readText(row.at(std::size_t{0})));
  }
  return values;
}

// The operator accepted setting values from Support that are not sent yet
// when the database of another installation (its own numbering of the
// setting definitions, one of them missing, older values of its own, no
// pairing) replaces the database in use: the values go over with the other
// unsent rows, the question and the restart screen say the one number that
// goes over and that it waits for the pairing, and once the machine is
// paired again the settings are the accepted ones and are sent.
TEST_F(DatabaseOutboxCarryTest, AReplaceCarriesTheUnsentSettingValuesAndSaysTheOneCountThatGoesOver) {
  auto& settings = client->userSettings;
  run(settings.initializeForApplication());
  run(settings.declareCatalog(printerSettings()));
  const std::vector<std::string> accepted = {"printer/arm/move_head_count=4", "printer/arm/move_head_step_ms=1500",
                                             "printer/style/bold_level=2", "printer/style/font=3"};
  for (const std::string& pair : accepted) {
    const auto at = pair.find('=');
    ASSERT_TRUE(run(settings.updateSettingByPath(pair.substr(0, at), pair.substr(at + 1)))) << pair;
  }
  const std::int64_t unsent = kUnsent + static_cast<std::int64_t>(accepted.size());
  ASSERT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), unsent);
  const fs::path chosen = newDatabase(
      "INSERT INTO application (id, created_at, updated_at, name, description) "
      "VALUES (5, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', 'brannoc', '');"
      "INSERT INTO application_release (id, created_at, application_id, version, download_url, release_notes) "
      "VALUES (9, '2024-01-01T00:00:00Z', 5, 1, '', 'Initial release');"
      "INSERT INTO application_setting_metadata (id, created_at, updated_at, application_id, path, type, name, "
      "description, default_value, min_value, max_value, unit, scope) VALUES "
      "(41, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', 5, 'printer/arm/move_head_count', 'integer', 'Antal', "
      "'', '', '0', '5000', '', 'machine'), "
      "(42, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', 5, 'printer/style/font', 'integer', 'Stil', "
      "'', '', '0', '5000', '', 'machine'), "
      "(43, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z', 5, 'printer/style/bold_level', 'integer', 'Fetstil', "
      "'', '', '0', '5000', '', 'machine');"
      "INSERT INTO application_setting (id, created_at, updated_at, synced_at, application_setting_metadata_id, "
      "application_version_id, system_user_id, value) VALUES "
      "('old-1', '2024-02-01T00:00:00Z', '2024-02-01T00:00:00Z', '2024-02-01T00:00:00Z', 41, 9, 'user-7', '2'), "
      "('old-2', '2024-02-01T00:00:00Z', '2024-02-01T00:00:00Z', '2024-02-01T00:00:00Z', 42, 9, 'user-7', '1');");
  stopBackend();
  openDialog();
  QWidget window;
  window.resize(1045, 640);
  ui::shell::RestartScreen screen(restart, &window);
  window.show();

  ASSERT_NO_FATAL_FAILURE(importAsDatabaseInUse(chosen));
  ui::workspace::ReplaceDatabaseDialog* replace = replaceQuestion();
  ASSERT_NE(replace, nullptr);
  ASSERT_NE(replace->unsentNote(), nullptr);
  EXPECT_EQ(replace->unsentNote()->text().toStdString(),
            std::to_string(unsent) +
                " records not sent yet go over into the new database and wait there until the machine is paired "
                "again.");
  QTest::mouseClick(replace->replaceButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 30000)) << lastMessage().toStdString();
  ASSERT_TRUE(screen.isVisible());
  EXPECT_EQ(screen.findChild<QLabel*>("restartCarried")->text().toStdString(),
            std::to_string(unsent) +
                " records not sent yet went over into the new database and wait there until the machine is paired "
                "again; they are sent from there once it is.");

  // The next start: every unsent row is there, the settings' values the
  // accepted ones, unsent until the machine is paired again.
  fake.table("application").push_back({{"id", 7}, {"name", "brannoc"}});
  fake.table("application_setting");
  fake.table("application_release").push_back({{"id", 70}, {"application_id", 7}, {"version", 1}});
  const std::vector<std::string> paths = {"printer/arm/move_head_count", "printer/arm/move_head_step_ms",
                                          "printer/style/bold_level", "printer/style/font"};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    fake.table("application_setting_metadata")
        .push_back({{"id", 701 + static_cast<int>(i)}, {"application_id", 7}, {"path", paths[i]}, {"type", "integer"},
                    {"name", paths[i]}, {"default_value", ""}, {"scope", "machine"}, {"description", nullptr},
                    {"min_value", nullptr}, {"max_value", nullptr}, {"unit", nullptr}});
  }
  restartAndDrain();
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), unsent);
  EXPECT_EQ(unsentSettings(appDb()), accepted);
  auto& now = client->userSettings;
  run(now.initializeForApplication());
  run(now.declareCatalog(printerSettings()));
  for (const std::string& pair : accepted) {
    const auto at = pair.find('=');
    const auto setting = now.getSettingByPath(pair.substr(0, at));
    ASSERT_TRUE(setting.has_value()) << pair;
    EXPECT_EQ(setting->value, pair.substr(at + 1)) << pair;
  }
  // Paired again (signed in): the settings' pass sends them.
  EXPECT_EQ(run(now.pushUnsyncedSettings()), static_cast<int>(accepted.size()));
  std::vector<std::string> sent;
  for (const auto& row : fake.table("application_setting")) {
    sent.push_back(paths[row["application_setting_metadata_id"].get<int>() - 701] + "=" +
                   row["value"].get<std::string>());
  }
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, accepted);
  EXPECT_TRUE(unsentSettings(appDb()).empty());
}

}  // namespace

namespace {

constexpr const char* kTheirTime = "'2025-02-01T00:00:00.000Z'";

std::string theirCriterion(const std::string& id, const std::string& name, const std::string& synced) {
  return "INSERT INTO log_match_criteria (id, organization_id, synced_at, name, description, top_diameter_tolerance, "
         "mid_diameter_tolerance, butt_diameter_tolerance, length_tolerance) VALUES ('" + id + "', 1, " + synced +
         ", '" + name + "', 'theirs', 9, 9, 9, 40);";
}

std::string theirMeasurement(const std::string& criterion, const std::string& synced) {
  return "INSERT INTO control_measurement (id, organization_id, synced_at, harvest_object_id, log_match_criteria_id, "
         "machine_id, object_key, stem_number, log_key, marking_row_1, marking_row_2, top_ob, mid_ob, butt_ob, length, "
         "system_user_id, measurement_date) VALUES ('cm-theirs', 1, " + synced + ", 170, '" + criterion +
         "', 17, 4, 2, 1, 'R1', 'QQQ', 180, 200, 260, 430, 'user-9', " + kTheirTime + ");";
}

std::string theirMarking(const std::string& id, const std::string& row2) {
  return "INSERT INTO harvest_object_unique_printer_mark (id, organization_id, harvest_object_id, system_user_id, "
         "marking_row_1, marking_row_2, latitude, longitude, marking_initiated_at) VALUES ('" + id +
         "', 1, 170, 'user-9', 'R1', '" + row2 + "', 61.5, 16.5, " + kTheirTime + ");";
}

}  // namespace

// Both files hold rows under the same unique key of an outbox table, and
// one of them must stay: the replace is refused before the database in use
// is released, naming what collides, and the operator is told so. Where
// both can be kept (or the other row is sent and nothing refers to it) the
// replace goes on, and after the next start every unsent row of both files
// is there once, unsent, the database in use's as they were.
TEST_F(DatabaseOutboxCarryTest, AReplaceLosesNoUnsentRowOfEitherFileWhereBothHoldTheSameUniqueKey) {
  const Bytes original = local_db::snapshotDatabaseFile(appDb());
  const std::vector<std::string> ours = unsentKeys(appDb());
  const auto before = outboxDump(appDb());
  std::string eventKey;
  {
    auto connection = local_db::Connection::open(appDb());
    local_db::Session s(*connection);
    eventKey = local_db::readText(s.select("SELECT merge_key FROM machine_event_outbox")[0].at(std::size_t{0}));
  }
  const std::string sent = kTheirTime;
  struct Case {
    std::string name;
    std::string sql;
    std::string table;  // refused, naming this table and these values; taken when empty
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      {"an unsent criterion of the same name under another id, an unsent measurement of theirs naming it",
       theirCriterion("crit-theirs", "Tight", "NULL") + theirMeasurement("crit-theirs", "NULL"), "log_match_criteria",
       {"1", "Tight"}},
      {"a sent criterion of the same name under another id that a measurement of theirs names",
       theirCriterion("crit-theirs", "Tight", sent) + theirMeasurement("crit-theirs", sent), "log_match_criteria",
       {"1", "Tight"}},
      {"an unsent marking of the same rows under another id", theirMarking("mark-theirs", "ABC"),
       "harvest_object_unique_printer_mark", {"170", "R1", "ABC"}},
      {"an unsent claim of the same log by an unsent load of theirs",
       "INSERT INTO forwarder_load (id, organization_id, harvest_object_id, assortment_keys, started_at) VALUES "
       "('load-theirs', 1, 170, '[]', " + sent + "); INSERT INTO forwarder_load_log (machine_id, object_key, "
       "stem_number, log_key, forwarder_load_id, assortment_key) VALUES (17, 4, 1, 1, 'load-theirs', '1');",
       "forwarder_load_log", {"17", "4", "1", "1"}},
      {"a sent criterion of the same name under another id that nothing names",
       theirCriterion("crit-theirs", "Tight", sent), "", {}},
      {"an unsent landing of the same id", "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, "
       "longitude, name, created_at) VALUES ('landing-1', 1, 170, 61.0, 16.0, 'Theirs', " + sent + ");", "", {}},
      {"an unsent machine event of the same merge key under another id",
       "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
       "merge_key) VALUES ('event-theirs', 'ink_pressure_high', 'warning', 'module', " + sent + ", " + sent +
       ", '{}', '" + eventKey + "');", "", {}},
      {"an unsent marking of other rows and an unsent criterion of another name with a measurement naming it",
       theirMarking("mark-theirs", "XYZ") + theirCriterion("crit-theirs", "Loose", "NULL") +
           theirMeasurement("crit-theirs", "NULL"), "", {}},
  };
  for (const Case& c : cases) {
    const fs::path theirs = newDatabase(c.sql);
    const std::vector<std::string> theirKeys = unsentKeys(theirs);
    const Bytes bytes = fileBytes(theirs);
    makeHandler();
    stopBackend();
    const int disposedBefore = disposed;
    if (!c.table.empty()) {
      try {
        run(handler->importDatabase("app.db", bytes));
        ADD_FAILURE() << c.name << ": taken";
      } catch (const local_db::CarryCollisionException& e) {
        EXPECT_EQ(e.table(), c.table) << c.name;
        EXPECT_EQ(e.values(), c.values) << c.name;
      } catch (const std::exception& e) {
        ADD_FAILURE() << c.name << ": refused for another reason: " << e.what();
      }
      EXPECT_EQ(disposed, disposedBefore) << c.name << ": refused only after the database in use was released";
      for (const std::string& name : folderNames()) {
        EXPECT_TRUE(name == "app.db" || name.starts_with("app.db-") || name.starts_with("app_replaced_"))
            << c.name << " left " << name;
      }
      EXPECT_EQ(outboxDump(appDb()), before) << c.name;
      continue;
    }
    services::ImportedDatabase replaced;
    try {
      replaced = run(handler->importDatabase("app.db", bytes));
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": refused: " << e.what();
      continue;
    }
    EXPECT_TRUE(replaced.staged) << c.name;
    EXPECT_EQ(replaced.carried, kUnsent) << c.name;
    restartAndDrain();
    std::vector<std::string> both = ours;
    both.insert(both.end(), theirKeys.begin(), theirKeys.end());
    std::sort(both.begin(), both.end());
    both.erase(std::unique(both.begin(), both.end()), both.end());
    EXPECT_EQ(unsentKeys(appDb()), both) << c.name;
    const auto after = outboxDump(appDb());
    for (const std::string& row : before) {
      EXPECT_NE(std::find(after.begin(), after.end(), row), after.end()) << c.name << ": " << row;
    }
    stopChangeAndStart([&] { putInUse(original); });
  }

  // The question refuses it too, before the last pass, and the operator
  // reads what collides.
  makeHandler();
  stopBackend();
  const int disposedBefore = disposed;
  services::IncomingDatabase incoming = run(handler->incomingFromBytes(fileBytes(newDatabase(cases[0].sql))));
  try {
    run(handler->describeReplacement(incoming.path(), {}));
    ADD_FAILURE() << "the question was asked";
  } catch (const local_db::CarryCollisionException& e) {
    EXPECT_EQ(i18n::errorText(e).toStdString(),
              "The file and the database in use both hold match criteria of the same name (1, Tight), and one of "
              "them has not been sent yet or is still needed. Replacing would lose it, so nothing was changed. Let "
              "the records not sent yet be sent first.");
  }
  EXPECT_EQ(disposed, disposedBefore);
}

namespace {

// Another program's commit of `sql` to the database file, through a
// connection of its own that waits for no lock: SQLite's code.
int otherProgramCommits(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close_v2(db);
  return rc;
}

std::string machineEvent(const std::string& id) {
  return "INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, details, "
         "merge_key) VALUES ('" + id + "', 'ink_pressure_high', 'warning', 'module', " + kTheirTime + ", " +
         kTheirTime + ", '{}', '" + id + "');";
}

std::int64_t countIn(const fs::path& file, const std::string& sql) {
  auto connection = local_db::Connection::open(file);
  local_db::Session session(*connection);
  return local_db::readCount(session, sql);
}

}  // namespace

// Another program writes to the database in use while a replace releases
// it. Before the last check, a row of it that collides with the
// replacement's refuses the replace before the release, and the program
// and the other program write on. From the last check to the close of the
// program's database, the other program commits nothing (told the
// database is locked), whatever its rows, while the program's own writes
// go on and are carried; what the other program commits after the close
// stays in the file the next start keeps beside the replacement.
TEST_F(DatabaseOutboxCarryTest, AnotherProgramCommitsNothingFromTheLastCheckToTheCloseAndOwnWritesAreCarried) {
  makeHandler();
  stopBackend();
  const fs::path theirs = newDatabase(theirMarking("mark-theirs", "ZZZ"));
  const std::vector<std::string> names = folderNames();
  const int disposedBefore = disposed;
  {
    services::IncomingDatabase incoming = run(handler->incomingFromBytes(fileBytes(theirs)));
    services::DatabaseHandler::Replacement replacement = run(handler->describeReplacement(incoming.path(), {}));
    ASSERT_EQ(otherProgramCommits(appDb(), theirMarking("mark-other", "ZZZ")), SQLITE_OK);
    EXPECT_THROW(run(handler->replaceInUse(replacement)), local_db::CarryCollisionException);
  }
  EXPECT_EQ(disposed, disposedBefore) << "refused only after the release";
  EXPECT_EQ(folderNames(), names) << "something was staged or left behind";
  EXPECT_EQ(otherProgramCommits(appDb(), "DELETE FROM harvest_object_unique_printer_mark WHERE id = 'mark-other';"),
            SQLITE_OK);
  run(local().database().run([](local_db::Session& s) { s.executeScript(machineEvent("own-after-refusal")); }));

  services::IncomingDatabase incoming = run(handler->incomingFromBytes(fileBytes(theirs)));
  services::DatabaseHandler::Replacement replacement = run(handler->describeReplacement(incoming.path(), {}));
  std::vector<int> during;
  duringRelease = [&]() -> QCoro::Task<> {
    auto writing = local().database().run([](local_db::Session& s) { s.executeScript(machineEvent("own-during")); });
    co_await std::move(writing);
    during.push_back(otherProgramCommits(appDb(), theirMarking("mark-other", "ZZZ")));
    during.push_back(otherProgramCommits(appDb(), machineEvent("other-during")));
  };
  services::ImportedDatabase replaced;
  try {
    replaced = run(handler->replaceInUse(replacement));
  } catch (const std::exception& e) {
    FAIL() << "refused after the release: " << e.what();
  }
  duringRelease = nullptr;
  EXPECT_TRUE(replaced.staged);
  EXPECT_EQ(during, (std::vector<int>{SQLITE_BUSY, SQLITE_BUSY}));
  ASSERT_EQ(otherProgramCommits(appDb(), machineEvent("other-after")), SQLITE_OK);

  const fs::path staged = local_db::stagedDatabasePath(dir.path(), "app.db");
  EXPECT_EQ(countIn(staged, "SELECT COUNT(*) FROM machine_event_outbox WHERE id IN ('own-after-refusal', "
                            "'own-during')"), 2);
  EXPECT_EQ(countIn(staged, "SELECT COUNT(*) FROM machine_event_outbox WHERE id LIKE 'other-%'"), 0);
  EXPECT_EQ(countIn(staged, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE id = 'mark-theirs'"), 1);
  EXPECT_EQ(countIn(staged, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE id = 'mark-other'"), 0);
  EXPECT_EQ(countIn(appDb(), "SELECT COUNT(*) FROM machine_event_outbox WHERE id = 'other-after'"), 1);
}

// A database in use whose outboxes are not plain tables as the program
// declares them (placed by hand, or staged by an earlier build) is set
// aside at the start as a file with triggers is: a new database holds its
// unsent rows, which the passes read and send, and the program's own
// writes go in.
TEST_F(DatabaseOutboxCarryTest, ADatabaseInUseWithOutboxesOfAnotherFormIsSetAsideAtTheStartAndItsRowsAreSendable) {
  const Bytes original = local_db::snapshotDatabaseFile(appDb());
  const auto before = outboxDump(appDb());
  struct Case {
    std::string name;
    std::string sql;
    std::string reason;  // a part of what the set-aside names
  };
  std::vector<Case> cases;
  {
    std::string sql;
    for (const char* table : {"log_match_criteria", "control_measurement", "landing"}) {
      sql += remadeWithRows(table, [](std::string create) {
        return replacedIn(create, "\"synced_at\" TEXT", "\"synced_at\" TEXT AS (NULL) VIRTUAL");
      }, "synced_at");
    }
    cases.push_back({"synced_at generated", sql, "column landing.synced_at is generated or hidden"});
  }
  {
    std::string sql;
    int n = 0;
    for (const char* table : {"landing", "log_match_criteria", "machine_event_outbox"}) {
      sql += "CREATE UNIQUE INDEX sqliteXh6a" + std::to_string(n++) + " ON " + table + " (length(id) > -1);";
    }
    cases.push_back({"unique indexes named sqliteX...", sql, "unique index sqliteXh6a0 on landing"});
  }
  {
    std::string sql;
    for (const auto& [table, where] : outboxReads()) {
      if (specOf(table).createStatement().find("PRIMARY KEY") == std::string::npos) continue;
      sql += remadeWithRows(table, [](std::string create) { return replacedIn(create, ");", ") WITHOUT ROWID;"); });
    }
    cases.push_back({"outboxes WITHOUT ROWID", sql, "control_measurement is WITHOUT ROWID"});
  }
  // Each of these refuses every landing the program writes.
  cases.push_back({"a check of its own",
                   remadeWithRows("landing", [](std::string create) {
                     return replacedIn(create, ");", ", CHECK (id NOT LIKE 'landing-probe%'));");
                   }),
                   "check (ID NOT LIKE 'LANDING-PROBE%') on landing"});
  cases.push_back({"a column the program does not fill, NOT NULL",
                   "PRAGMA legacy_alter_table = 1; ALTER TABLE landing RENAME TO kept_landing; " +
                       replacedIn(specOf("landing").createStatement(), "(", "(\"note\" TEXT NOT NULL, ") +
                       " INSERT INTO landing SELECT 'x', * FROM kept_landing; DROP TABLE kept_landing; "
                       "PRAGMA legacy_alter_table = 0;",
                   "column landing.note is NOT NULL without a default"});
  int round = 0;
  for (const Case& c : cases) {
    stopChangeAndStart([&] {
      putInUse(original);
      auto connection = local_db::Connection::open(appDb());
      connection->executeScript(c.sql);
    });
    const auto aside = local_db::databaseSetAsideAtStart();
    ASSERT_TRUE(aside.has_value()) << c.name << ": not set aside";
    EXPECT_NE(aside->reason.find(c.reason), std::string::npos) << c.name << ": " << aside->reason;
    EXPECT_EQ(aside->carried.total(), kUnsent) << c.name << " " << aside->carried.toString();
    EXPECT_EQ(outboxDump(appDb()), before) << c.name;
    {
      auto now = local_db::Connection::open(appDb());
      local_db::Session session(*now);
      EXPECT_EQ(local_db::schema::findSchemaDifferences(*now), std::nullopt) << c.name;
    }
    expectOutboxesWork(c.name, round++);
    stopChangeAndStart([&] { putInUse(original); });
  }
  // Then sent: every unsent row of the last one.
  stopChangeAndStart([&] {
    putInUse(original);
    auto connection = local_db::Connection::open(appDb());
    connection->executeScript(cases.back().sql);
  });
  ASSERT_TRUE(local_db::databaseSetAsideAtStart().has_value());
  restartAndDrain();
  drainAll();
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), 0) << local_db::countUnsentRowsOfFile(appDb()).toString();
  ASSERT_EQ(sentMarkings.size(), 1u);
  EXPECT_EQ(sentMarkings[0]["p_marking_row_2"], "ABC");
  EXPECT_EQ(fake.table("landing").size(), 1u);
  EXPECT_EQ(fake.table("machine_event").size(), 1u);
}

// Another forwarder's database, imported here: its offline edits of rows
// this machine holds as sent (a load unloaded, with its drop) stay as its
// own unsent work and are sent after the restart; of the records both
// databases hold unsent with other content (the criterion, the landing)
// this machine's version stays, and the question and the restart screen
// count and name the file's changes that do not go over. Nothing is said
// to have been sent from this machine since.
TEST_F(DatabaseOutboxCarryTest, AnotherDatabasesUnsentEditsStayAndTheChangesThatDoNotGoOverAreNamed) {
  const std::string t = kTheirTime;
  const fs::path chosen = newDatabase(
      theirCriterion("crit-1", "Tight", "NULL") +
      "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at) VALUES "
      "('landing-1', 1, 170, 61.0, 16.0, 'North landing', " + t + ");"
      "INSERT INTO forwarder_load (id, organization_id, harvest_object_id, assortment_keys, started_at, unloaded_at, "
      "landing_id) VALUES ('load-sent', 1, 170, '[]', " + t + ", " + t + ", 'landing-1');"
      "INSERT INTO forwarder_load_drop (forwarder_load_id, assortment_key, landing_id, dropped_at) VALUES "
      "('load-sent', '1', 'landing-1', " + t + ");");
  const auto before = outboxDump(appDb());
  stopBackend();
  openDialog();
  QWidget window;
  window.resize(1045, 640);
  ui::shell::RestartScreen screen(restart, &window);
  window.show();

  ASSERT_NO_FATAL_FAILURE(importAsDatabaseInUse(chosen));
  ui::workspace::ReplaceDatabaseDialog* replace = replaceQuestion();
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->sentSinceNote(), nullptr) << replace->sentSinceNote()->text().toStdString();
  EXPECT_EQ(replace->maybeSentSinceWarning(), nullptr);
  ASSERT_NE(replace->ownNote(), nullptr);
  EXPECT_EQ(replace->ownNote()->text().toStdString(),
            "The file itself holds 1 record not sent yet; this machine sends it once it is paired again.");
  ASSERT_NE(replace->notGoingOverWarning(), nullptr);
  EXPECT_EQ(replace->notGoingOverWarning()->text().toStdString(),
            "The file and the database in use both changed 2 records not sent yet. The version of the database in "
            "use, this machine's latest work, stays; the file's change does not go over: Tight, North landing.");
  QTest::mouseClick(replace->replaceButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 30000)) << lastMessage().toStdString();
  ASSERT_TRUE(screen.isVisible());
  EXPECT_FALSE(screen.findChild<QLabel*>("restartSentSince")->isVisible());
  EXPECT_EQ(screen.findChild<QLabel*>("restartNotGoingOver")->text().toStdString(),
            "The replaced database and the new one had both changed 2 records not sent yet. The replaced database's "
            "version, this machine's latest work, stayed; the new database's change did not go over: Tight, North "
            "landing.");
  EXPECT_TRUE(screen.findChild<QLabel*>("restartNotGoingOver")->isVisible());

  restartAndDrain();
  EXPECT_EQ(outboxDump(appDb()).size(), before.size() + 2) << "the unloaded load and its drop";
  drainAll();
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), 0) << local_db::countUnsentRowsOfFile(appDb()).toString();
  const remote_db::Json* unloaded = nullptr;
  for (const remote_db::Json& row : fake.table("forwarder_load")) {
    if (row.at("id") == "load-sent") unloaded = &row;
  }
  ASSERT_NE(unloaded, nullptr) << "the file's unloading was not sent";
  EXPECT_FALSE(unloaded->at("unloaded_at").is_null());
  EXPECT_EQ(fake.table("forwarder_load_drop").size(), 2u);
}

// An older copy of this machine's own database, restored after what it
// holds as unsent was sent from the database in use: the question counts
// those records apart, the sent version stays in their place, and nothing
// goes to the backend a second time after the restart. What the copy holds
// unsent of kinds deleted once sent (the object's assortment groups, whose
// outbox row the database in use no longer holds) was sent since too: it
// gives way and is counted so; its machine event is its own, sent again
// (the backend takes an id once).
TEST_F(DatabaseOutboxCarryTest, AnOlderCopyOfThisDatabaseSendsNothingAgainThatWasSentSince) {
  const fs::path copy = copyOfInUse(dir.path() / "incoming" / "copy.db");
  const std::vector<std::string> copyUnsent = unsentKeys(copy);
  restartAndDrain();
  drainAll();
  ASSERT_EQ(sentMarkings.size(), 1u);
  ASSERT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), 0);
  // What the backend holds of every table the fixture filled.
  const std::vector<std::string> tables = {"log_match_criteria", "landing",           "forwarder_load",
                                           "forwarder_load_log", "forwarder_load_drop", "assortment_group",
                                           "machine_event"};
  std::map<std::string, std::size_t> held;
  for (const std::string& table : tables) {
    held[table] = fake.table(table).size();
    EXPECT_EQ(held[table], 1u) << table;
  }
  makeHandler();
  stopBackend();
  openDialog();

  ASSERT_NO_FATAL_FAILURE(importAsDatabaseInUse(copy));
  ui::workspace::ReplaceDatabaseDialog* replace = replaceQuestion();
  ASSERT_NE(replace, nullptr);
  // The criterion, the marking, the measurement, the landing, the load and
  // the object's assortment groups (whose outbox row went once sent).
  ASSERT_NE(replace->sentSinceNote(), nullptr);
  EXPECT_EQ(replace->sentSinceNote()->text().toStdString(),
            "6 records of the file were sent from this machine since; the sent version stays.");
  EXPECT_EQ(replace->maybeSentSinceWarning(), nullptr);
  // The machine event.
  ASSERT_NE(replace->ownNote(), nullptr);
  EXPECT_EQ(replace->ownNote()->text().toStdString(),
            "The file itself holds 1 record not sent yet; this machine sends it after the restart.");
  EXPECT_EQ(replace->unsentNote(), nullptr);
  EXPECT_EQ(replace->notGoingOverWarning(), nullptr);
  QTest::mouseClick(replace->replaceButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }, 30000)) << lastMessage().toStdString();
  ASSERT_TRUE(restart.current().has_value());
  EXPECT_EQ(restart.current()->sentSince, 6);
  EXPECT_EQ(restart.current()->maybeSentSince, 0);
  EXPECT_EQ(restart.current()->own, 1);
  EXPECT_EQ(restart.current()->carried, 0);

  restartAndDrain();
  // What waits: the copy's machine event, nothing else.
  std::vector<std::string> waiting;
  for (const std::string& key : copyUnsent) {
    if (key.starts_with("machine_event_outbox")) waiting.push_back(key);
  }
  EXPECT_EQ(unsentKeys(appDb()), waiting);
  drainAll();
  EXPECT_EQ(sentMarkings.size(), 1u) << "a marking sent again";
  EXPECT_EQ(sentMeasurements.size(), 1u) << "a measurement sent again";
  for (const std::string& table : tables) EXPECT_EQ(fake.table(table).size(), held[table]) << table;
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), 0) << local_db::countUnsentRowsOfFile(appDb()).toString();
  auto connection = local_db::Connection::open(appDb());
  local_db::Session s(*connection);
  EXPECT_EQ(local_db::readCount(s, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL"),
            0);
}

// A copy of this machine's database taken to another cab, where a second
// installation first opens it (the split) and renames the landing, then
// imported here after this machine sent everything it held: the copy's
// records from before the split that this machine has sent since are not
// sent again without a word. The question counts them and names the first
// few, in English and in Swedish; nothing is told as sent since, as the
// copy is no older copy of this database.
TEST_F(DatabaseOutboxCarryTest, ACopyThatWentOnElsewhereNamesItsRecordsThatMayHaveBeenSentSince) {
  const fs::path copy = copyOfInUse(dir.path() / "elsewhere" / "copy.db");
  {
    foundation::KeyFileDataProtection there(dir.file("elsewhere/keys/data-protection.key"));
    local_db::LocalDatabaseOptions options;
    options.databaseName = copy.filename().string();
    options.databaseDirectory = [folder = copy.parent_path().string()]() -> QCoro::Task<std::optional<std::string>> {
      co_return folder;
    };
    testing::internal::CaptureStdout();
    local_db::LocalDatabase elsewhere(options, clock, there);
    run(elsewhere.database().run(
        [](local_db::Session& s) { s.executeScript("UPDATE landing SET name = 'North bank' WHERE id = 'landing-1';"); }));
    run(elsewhere.close());
    testing::internal::GetCapturedStdout();
  }
  restartAndDrain();
  drainAll();
  ASSERT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), 0);
  makeHandler();
  stopBackend();
  openDialog();

  const struct {
    i18n::AppLocale locale;
    std::string maybeSentSince;
  } languages[] = {
      {i18n::AppLocale::en,
       "The file holds 6 records not sent yet that the database in use no longer holds: they may have been sent "
       "from this machine since; they would be sent again.\nMay be sent again: Tight, R1 ABC, "
       "North bank and 3 more."},
      {i18n::AppLocale::sv,
       "Filen har 6 poster som inte skickats än och som databasen som används inte längre har: de kan ha skickats "
       "från den här maskinen sedan dess; de skulle skickas igen.\nKan skickas igen: Tight, R1 ABC, "
       "North bank och 3 till."},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(i18n::languageCode(language.locale).toStdString());
    i18n::LocaleSettings::instance().setLocale(language.locale);
    ASSERT_NO_FATAL_FAILURE(importAsDatabaseInUse(copy));
    ui::workspace::ReplaceDatabaseDialog* replace = replaceQuestion();
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->sentSinceNote(), nullptr) << replace->sentSinceNote()->text().toStdString();
    ASSERT_NE(replace->maybeSentSinceWarning(), nullptr);
    EXPECT_EQ(replace->maybeSentSinceWarning()->text().toStdString(), language.maybeSentSince);
    QTest::mouseClick(replace->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !dialog->state().busy; }, 30000)) << lastMessage().toStdString();
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  EXPECT_EQ(local_db::countUnsentRowsOfFile(appDb()).total(), 0) << "the database in use is as it was";
}

namespace {

// A copy of the row `where` of the file's `table` under another id, put in
// by INSERT OR REPLACE: it takes the place of that row under the table's
// other unique key.
std::string replacingInFile(const std::string& table, const std::string& where) {
  return "CREATE TEMP TABLE other AS SELECT * FROM carried." + table + " WHERE " + where +
         "; UPDATE temp.other SET id = 'other-id'; INSERT OR REPLACE INTO carried." + table +
         " SELECT * FROM temp.other; DROP TABLE temp.other;";
}

// The copy into the file's `table` skips the rows `when` holds for (all
// without it).
std::string skippingInFile(const std::string& table, const std::string& when = {}) {
  return "CREATE TEMP TRIGGER skip_" + table + " BEFORE INSERT ON carried." + table +
         (when.empty() ? "" : " WHEN " + when) + " BEGIN SELECT RAISE(IGNORE); END;";
}

// The file's own settings catalog, a user of its own and an unsent value of
// that user.
std::string theirSetting() {
  const std::string at = kTheirTime;
  return "INSERT INTO application (id, created_at, updated_at, name, description) VALUES (1, " + at + ", " + at +
         ", 'brannoc', ''); INSERT INTO application_release (id, created_at, application_id, version, download_url, "
         "release_notes) VALUES (1, " + at + ", 1, 1, '', ''); INSERT INTO application_setting_metadata (id, "
         "created_at, updated_at, application_id, path, type, name, description, default_value, min_value, max_value, "
         "unit) VALUES (1, " + at + ", " + at + ", 1, 'a/x', 'integer', 'X', '', '0', '0', '9', ''); INSERT INTO "
         "system_user (id, created_at, email, type) VALUES ('u-theirs', " + at + ", 'theirs@example.com', 'user'); "
         "INSERT INTO application_setting (id, created_at, updated_at, synced_at, application_setting_metadata_id, "
         "application_version_id, system_user_id, value) VALUES ('set-theirs', " + at + ", " + at +
         ", NULL, 1, 1, 'u-theirs', '5');";
}

}  // namespace

// The question's carry with one of its rules broken on purpose, one at a
// time, each kind on three tables: a copy that skips rows, a rule that
// deletes rows of the database in use before the copy, a REPLACE over a row
// that an unsent row of the file names, a reference set to a row that
// exists nowhere, one table's copy switched off; and, once each, a carried
// row that names another thing (another harvest object, another existing
// criterion), a row carried twice, a row waiting in the result that no file
// held unsent (the question's count one off), the rules' answer whether the
// file is an older copy made wrong. The check of the carried
// result refuses the replace before the database in use is released,
// nothing is staged, the database in use keeps every unsent row, and the
// operator reads that a record would be lost.
TEST_F(DatabaseOutboxCarryTest, ABrokenCarryRuleIsRefusedByTheCheckBeforeTheReleaseWithNothingStaged) {
  const auto before = outboxDump(appDb());
  const std::string t = kTheirTime;
  const char* const kInUseId = "$in_use_id";
  struct Case {
    std::string name;
    std::string file;    // the file's own rows
    std::string before;  // planted before the rules
    std::string after;   // planted after them
    std::string table;   // refused naming a row of it
  };
  const std::string measurementOfTheirMarking =
      theirMarking("mark-theirs", "QQQ") + theirMeasurement("", "NULL") +
      "UPDATE control_measurement SET log_match_criteria_id = NULL, harvest_object_unique_printer_mark_id = "
      "'mark-theirs'; UPDATE harvest_object_unique_printer_mark SET synced_at = " + std::string(kTheirTime) + ";";
  const std::vector<Case> cases = {
      {"a copy skips the landing", "", skippingInFile("landing", "NEW.id = 'landing-1'"), "", "landing"},
      {"a copy skips the criterion", "", skippingInFile("log_match_criteria", "NEW.id = 'crit-1'"), "",
       "log_match_criteria"},
      {"a copy skips the claim", "", skippingInFile("forwarder_load_log", "NEW.log_key = 1"), "",
       "forwarder_load_log"},
      {"the landing deleted from the database in use first", "", "DELETE FROM main.landing WHERE id = 'landing-1';",
       "", "landing"},
      {"the measurement deleted from the database in use first", "",
       "DELETE FROM main.control_measurement WHERE id = 'cm-1';", "", "control_measurement"},
      {"the machine event deleted from the database in use first", "", "DELETE FROM main.machine_event_outbox;", "",
       "machine_event_outbox"},
      {"a REPLACE over the criterion the file's measurement names",
       theirCriterion("crit-theirs", "Loose", kTheirTime) + theirMeasurement("crit-theirs", "NULL"), "",
       replacingInFile("log_match_criteria", "id = 'crit-theirs'"), "control_measurement"},
      {"a REPLACE over the marking the file's measurement names", measurementOfTheirMarking, "",
       replacingInFile("harvest_object_unique_printer_mark", "id = 'mark-theirs'"), "control_measurement"},
      {"a REPLACE over the user the file's setting names", theirSetting(), "",
       replacingInFile("system_user", "id = 'u-theirs'"), "application_setting"},
      {"the measurement's criterion set to one that exists nowhere", "", "",
       "UPDATE carried.control_measurement SET log_match_criteria_id = 'nowhere' WHERE id = 'cm-1';",
       "control_measurement"},
      {"the drop's landing set to one that exists nowhere", "", "",
       "UPDATE carried.forwarder_load_drop SET landing_id = 'nowhere';", "forwarder_load_drop"},
      {"a group's product set to a group that exists nowhere", "", "",
       "UPDATE carried.assortment_group_product SET assortment_group_id = 'nowhere';", "assortment_group_product"},
      {"the copy of the machine events switched off", "", skippingInFile("machine_event_outbox"), "",
       "machine_event_outbox"},
      {"the copy of the tracks switched off", "", skippingInFile("forwarder_load_track"), "", "forwarder_load_track"},
      {"the copy of the objects' groups switched off", "", skippingInFile("assortment_group_outbox"), "",
       "assortment_group_outbox"},
      {"the carried marking moved to another harvest object", "", "",
       "UPDATE carried.harvest_object_unique_printer_mark SET harvest_object_id = 180 WHERE synced_at IS NULL;",
       "harvest_object_unique_printer_mark"},
      {"the carried measurement remapped to another existing criterion", theirCriterion("crit-other", "Loose", t), "",
       "UPDATE carried.control_measurement SET log_match_criteria_id = 'crit-other' WHERE id = 'cm-1';",
       "control_measurement"},
      {"the landing carried twice, under a second id", "", "",
       "CREATE TEMP TABLE twice AS SELECT * FROM carried.landing WHERE id = 'landing-1'; UPDATE temp.twice SET id = "
       "'landing-2'; INSERT INTO carried.landing SELECT * FROM temp.twice; DROP TABLE temp.twice;",
       "landing"},
      {"one more landing waits than either file held unsent",
       "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at, synced_at) "
       "VALUES ('landing-theirs', 1, 170, 61.0, 16.0, 'Theirs', " + t + ", " + t + ");",
       "", "UPDATE carried.landing SET synced_at = NULL WHERE id = 'landing-theirs';", "landing"},
      {"the rules take the file for an older copy of the database in use",
       "INSERT INTO forwarder_load (id, organization_id, harvest_object_id, assortment_keys, started_at, unloaded_at) "
       "VALUES ('load-sent', 1, 170, '[]', " + t + ", " + t + ");",
       "UPDATE temp.carry_rules_origin SET older_copy = 1;", "", "forwarder_load"},
      // The file an older copy of the database in use by its record (kInUseId
      // stands for the id of the database in use), with a landing unsent
      // that the database in use no longer holds: deleted once sent.
      {"the rules take an older copy of the database in use for none",
       "INSERT INTO landing (id, organization_id, harvest_object_id, latitude, longitude, name, created_at, synced_at) "
       "VALUES ('landing-gone', 1, 170, 61.0, 16.0, 'Deleted since', " + t + ", NULL); UPDATE "
       "local_database_identity SET database_id = " + kInUseId + ", changes = 0;",
       "UPDATE temp.carry_rules_origin SET older_copy = 0;", "", "landing"},
  };
  const std::vector<std::string> names = folderNames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plantBefore = c.before;
    plantAfter = c.after;
    makeHandler();
    stopBackend();
    const int disposedBefore = disposed;
    std::string file = c.file;
    if (const auto at = file.find(kInUseId); at != std::string::npos) {
      auto connection = local_db::Connection::open(appDb());
      local_db::Session session(*connection);
      const local_db::ResultSet id = session.select("SELECT quote(database_id) FROM local_database_identity");
      ASSERT_EQ(id.size(), 1u);
      file.replace(at, std::string(kInUseId).size(), local_db::readText(id[0].at(std::size_t{0})));
    }
    try {
      services::IncomingDatabase incoming = run(handler->incomingFromBytes(fileBytes(newDatabase(file))));
      run(handler->describeReplacement(incoming.path(), {}));
      ADD_FAILURE() << "the question was asked";
    } catch (const local_db::CarryCheckException& e) {
      EXPECT_EQ(e.table(), c.table) << e.what();
      const std::string text = i18n::errorText(e).toStdString();
      EXPECT_TRUE(text.starts_with("Replacing would lose a record not sent yet")) << text;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused for another reason: " << e.what();
    }
    EXPECT_EQ(disposed, disposedBefore) << "the database in use was released";
    EXPECT_EQ(folderNames(), names) << "something was staged or left behind";
    EXPECT_EQ(outboxDump(appDb()), before);
  }
  // Unbroken, the question is asked.
  plantBefore.clear();
  plantAfter.clear();
  makeHandler();
  services::IncomingDatabase incoming = run(handler->incomingFromBytes(fileBytes(newDatabase())));
  EXPECT_EQ(run(handler->describeReplacement(incoming.path(), {})).unsent, kUnsent);
}
