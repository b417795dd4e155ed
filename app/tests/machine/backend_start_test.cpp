// The start of the program over the database of a paired machine: the
// session restored from it and what waited unsent going out with the
// start's sync; and the sync with its outbox passes, whose failing pass
// holds back none of the others.

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <utility>

#include <QScopeGuard>
#include <QTest>

#include "foundation/async.h"
#include "local_db/dao/dao_support.h"
#include "machine_fixture.h"
#include "local_db/schema.h"
#include "local_db/sqlite.h"
#include "program/program.h"
#include "services/backend/backend_catch_up.h"
#include "services/backend/backend_install.h"
#include "services/process/failure_notices.h"
#include "services/backend/setting_proposals.h"

namespace machine_test {
namespace {

class BackendStartTest : public MachineFixture {
 protected:
  std::int64_t unsentIn(local_db::LocalDatabase& database) {
    return run(database.database().run([](local_db::Session& s) {
      return local_db::readCount(s, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL");
    }));
  }

  // The program's backend set up as brannoc does, over `documents` and the
  // fake backend, with this test's clock and key.
  services::BackendConnection::Setup programSetup(const std::filesystem::path& documents) {
    services::BackendConnection::Setup setup;
    setup.backend = remote_db::BackendConfig(fake.url(), fake.key());
    setup.documentsFolder = [folder = documents.string()]() -> QCoro::Task<std::optional<std::string>> {
      co_return folder;
    };
    setup.seed = services::AssetsLoader("assets/db/app.db", dir.file("no-seed.db"));
    setup.backendOptions.requestTimeout = std::chrono::seconds(5);
    setup.backendOptions.refreshCheckInterval = std::chrono::milliseconds(0);
    setup.client.clock = &clock;
    setup.client.timers = &clock;
    setup.client.dataProtection = &protection;
    setup.client.machineAccountDomain = "machines.test";
    setup.network = &network;
    return setup;
  }
};

program::Step stepNamed(const program::Program& program, const std::string& name) {
  for (const auto& step : program.startup().steps()) {
    if (step.name == name) return step;
  }
  throw std::logic_error("no step " + name);
}

// Markings left unsent by a paired run (or carried into a database that
// replaced the one in use) go out with the start's sync, not with the next
// print: no print and no time passes here.
TEST_F(BackendStartTest, MarkingsLeftUnsentByAPairedRunGoOutWithTheStartsSync) {
  addOrganization(1, 17, {1});
  pair();
  seedUnsentMarkings();
  ASSERT_EQ(unsentIn(local()), 2);
  ASSERT_TRUE(sentMarkings.empty());
  // The run ends with the machine paired; its database is the program's.
  run(client->dispose());
  client.reset();
  const std::filesystem::path documents = dir.file("documents");
  std::filesystem::create_directories(documents / "Brannoc");
  std::filesystem::copy_file(dir.file("app.db"), documents / "Brannoc" / "app.db");

  program::Program program;
  services::installBackend(program, programSetup(documents));
  run(stepNamed(program, "backend client").run());
  run(stepNamed(program, "session restore").run());
  auto& session = program.get<services::MachineSession>();
  auto& sync = program.get<services::HarvestSync>();
  auto& started = program.get<quorvane_api::QuorvaneClient>().localDatabase();

  ASSERT_TRUE(session.isPaired());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync.current().phase == services::HarvestSyncPhase::done; }, 30000))
      << sync.current().toString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return sentMarkings.size() == 2; }, 30000)) << sentMarkings.size();
  EXPECT_EQ(sentMarkings, (std::vector<std::string>{"ABC", "DEF"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return unsentIn(started) == 0; }, 30000)) << unsentIn(started);
  run(program.shutDown());
}

// A database file with a trigger the program never makes that cannot be
// set aside, for a reason no later start changes, is not opened: it stays
// as it was, with its unsent rows, and the operator is told why there is
// no database, in a notice that stays and leads to the way forward, never
// that the next start tries again: its unsent rows cannot go over into a
// new database (two criteria of the same name, which its table, unlike the
// program's, takes), or it is damaged (the page of its criteria overwritten).
TEST_F(BackendStartTest, ADatabaseWithPartsNotOfThisProgramThatCannotBeSetAsideIsNotOpenedAndTheOperatorIsTold) {
  run(client->dispose());
  client.reset();
  for (const std::string how : {"rows", "damaged"}) {
    SCOPED_TRACE(how);
    const std::filesystem::path folder = dir.file("documents-" + how) / "Brannoc";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "app.db";
    local_db::schema::createDatabaseFile(file);
    {
      auto connection = local_db::Connection::open(file);
      connection->executeScript(
          "DROP TABLE log_match_criteria; CREATE TABLE log_match_criteria (id TEXT NOT NULL PRIMARY KEY, "
          "organization_id INTEGER NOT NULL, synced_at TEXT, name TEXT NOT NULL, description TEXT NOT NULL, "
          "top_diameter_tolerance INTEGER NOT NULL, mid_diameter_tolerance INTEGER NOT NULL, "
          "butt_diameter_tolerance INTEGER NOT NULL, length_tolerance INTEGER NOT NULL, radius_meters INTEGER);"
          "INSERT INTO log_match_criteria VALUES ('c1', 1, NULL, 'Tight', '', 5, 5, 5, 20, NULL), "
          "('c2', 1, NULL, '" + std::string(how == "rows" ? "Tight" : "Wide") + "', '', 6, 6, 6, 20, NULL);"
          "CREATE TRIGGER swallow AFTER INSERT ON landing BEGIN DELETE FROM landing WHERE rowid = NEW.rowid; END;");
    }
    if (how == "damaged") {
      std::int64_t page = 0;
      std::int64_t pageSize = 0;
      {
        auto connection = local_db::Connection::open(file);
        local_db::Session s(*connection);
        page = local_db::readCount(s, "SELECT rootpage FROM sqlite_master WHERE name = 'log_match_criteria'");
        pageSize = local_db::readCount(s, "PRAGMA page_size");
      }
      std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
      out.seekp((page - 1) * pageSize);
      const std::string garbage(static_cast<std::size_t>(pageSize), '\x5a');
      out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::string lasting = how == "rows" ? "notice.databaseCannotBeSetAsideRows"
                                              : "notice.databaseCannotBeSetAsideDamaged";

    program::Program program;
    services::installBackend(program, programSetup(dir.file("documents-" + how)));
    run(stepNamed(program, "backend client").run());
    auto& notices = services::failureNotices(program);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const auto& told = notices.all();
          return std::find(told.begin(), told.end(), lasting) != told.end() ||
                 std::find(told.begin(), told.end(), "notice.databaseNotSetAside") != told.end();
        },
        30000))
        << (notices.all().empty() ? std::string("nothing told") : notices.all().back());
    EXPECT_TRUE(notices.isLasting(lasting));
    EXPECT_EQ(std::find(notices.all().begin(), notices.all().end(), "notice.databaseNotSetAside"),
              notices.all().end());
    run(program.shutDown());
    auto connection = local_db::Connection::open(file);
    local_db::Session s(*connection);
    EXPECT_EQ(local_db::readCount(s, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name NOT LIKE 'local_database_changes%'"), 1);
    if (how == "rows") {
      EXPECT_EQ(local_db::readCount(s, "SELECT COUNT(*) FROM log_match_criteria WHERE synced_at IS NULL"), 2);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("app_foreign_")) << entry.path();
    }
  }
}

// The program ends (the window closed, a stop signal, "Restart now") while
// its backend requests wait on a server that has taken them and does not
// answer: the owners that await them, made after the backend connection and
// so destroyed before it, see their requests end while they are still whole,
// and nothing that starts afterwards waits.
TEST_F(BackendStartTest, TheProgramEndsInOrderWhileItsBackendRequestsWait) {
  addOrganization(1, 17, {1});
  pair();
  run(client->dispose());
  client.reset();
  const std::filesystem::path documents = dir.file("documents");
  std::filesystem::create_directories(documents / "Brannoc");
  std::filesystem::copy_file(dir.file("app.db"), documents / "Brannoc" / "app.db");

  bool gateSynced = false;
  bool harvestSyncEnded = false;
  {
    program::Program program;
    services::installBackend(program, programSetup(documents));
    run(stepNamed(program, "backend client").run());
    run(stepNamed(program, "session restore").run());
    auto& sync = program.get<services::HarvestSync>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync.current().phase == services::HarvestSyncPhase::done; }, 30000))
        << sync.current().toString();
    // From here on the server takes every request and answers none.
    fake.addFault([] {
      auto silent = fake_backend::Fault::lateAnswer("", std::chrono::hours(1));
      silent.times = -1;
      return silent;
    }());
    fake.clearRequests();
    // The proposals' sync as the banner owns it: its gate is made after the
    // connection, so it goes first.
    auto& source = program.once<services::UserSettingsProposals>([&program] {
      return std::make_unique<services::UserSettingsProposals>(program.get<quorvane_api::QuorvaneClient>().userSettings);
    });
    auto& gate = program.once<services::ProposalSyncGate>(
        [&source] { return std::make_unique<services::ProposalSyncGate>(source); });
    foundation::startDetached(
        [](services::ProposalSyncGate& gate, bool& done) -> QCoro::Task<> {
          auto syncing = gate.syncIfIdle();
          co_await std::move(syncing);
          done = true;
        }(gate, gateSynced),
        "test: proposals sync");
    foundation::startDetached(
        [](services::HarvestSync& sync, bool& done) -> QCoro::Task<> {
          try {
            auto syncing = sync.sync(true);
            co_await std::move(syncing);
          } catch (...) {
          }
          done = true;
        }(sync, harvestSyncEnded),
        "test: harvest sync");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !fake.requestsTo("/rest/v1/application_setting_proposal").empty() &&
                 fake.requests().size() >= 2;
        },
        30000))
        << fake.requests().size() << " requests waiting";
    ASSERT_FALSE(gateSynced);
    ASSERT_TRUE(gate.syncing());
    run(program.shutDown());
    // The requests still wait: the program's destruction ends them first.
    EXPECT_FALSE(gateSynced);
  }
  EXPECT_TRUE(gateSynced);
  EXPECT_TRUE(harvestSyncEnded);
}

// A start without network: the session comes from the local cache and the
// start's sync cannot reach the backend. Once the network is back, what
// waited unsent goes out by itself, with no print and no action of the
// operator: the clock moves, nothing else.
TEST_F(BackendStartTest, AfterAStartWithoutNetworkWhatWaitsGoesOutOnceTheBackendCanBeReached) {
  addOrganization(1, 17, {1});
  pair();
  seedUnsentMarkings();
  run(client->dispose());
  client.reset();
  const std::filesystem::path documents = dir.file("documents");
  std::filesystem::create_directories(documents / "Brannoc");
  std::filesystem::copy_file(dir.file("app.db"), documents / "Brannoc" / "app.db");

  fake.refuseConnections();
  program::Program program;
  services::installBackend(program, programSetup(documents));
  run(stepNamed(program, "backend client").run());
  run(stepNamed(program, "session restore").run());
  auto& session = program.get<services::MachineSession>();
  auto& sync = program.get<services::HarvestSync>();
  auto& started = program.get<quorvane_api::QuorvaneClient>().localDatabase();
  ASSERT_TRUE(session.isPaired());
  ASSERT_TRUE(QTest::qWaitFor([&] { return sync.current().phase == services::HarvestSyncPhase::failed; }, 30000))
      << sync.current().toString();

  // The network is back; the clock moves to the try that waits, the first
  // pause after the start's run.
  auto& catchUp = program.get<services::BackendCatchUp>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return catchUp.waitingPause().has_value() && !catchUp.running(); }, 30000));
  EXPECT_EQ(*catchUp.waitingPause(), std::chrono::seconds(5));
  fake.acceptConnections();
  clock.advance(*catchUp.waitingPause());
  EXPECT_TRUE(QTest::qWaitFor([&] { return sentMarkings.size() == 2; }, 30000)) << sentMarkings.size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return unsentIn(started) == 0; }, 30000)) << unsentIn(started);
  EXPECT_TRUE(QTest::qWaitFor([&] { return sync.current().phase == services::HarvestSyncPhase::done; }, 30000))
      << sync.current().toString();
  run(program.shutDown());
}

// The shut-down is cut short by its bound while the database is busy with a
// long statement, and a part made after the database (so gone before it)
// awaits a statement queued behind that one. The part's statement is
// answered while the part is still whole, not by the database's destruction
// after it went; a statement it asks for then fails at once.
TEST_F(BackendStartTest, TheProgramEndsInOrderWhileItsDatabaseJobsWait) {
  // Its first statement makes the file.
  unsentIn(local());
  run(client->dispose());
  client.reset();
  const std::filesystem::path documents = dir.file("documents");
  std::filesystem::create_directories(documents / "Brannoc");
  std::filesystem::copy_file(dir.file("app.db"), documents / "Brannoc" / "app.db");

  struct Record {
    bool ownerGone = false;
    bool resumed = false;
    bool resumedWhole = false;
    std::int64_t answer = 0;
    std::string failure;
    bool laterRefused = false;
  };
  // A part that awaits the database; it says when it goes.
  class Owner {
   public:
    explicit Owner(Record& record) : _record(record) {}
    ~Owner() { _record.ownerGone = true; }

   private:
    Record& _record;
  };
  Record record;
  std::promise<void> go;
  const std::shared_future<void> released = go.get_future().share();
  bool letGo = false;
  const auto release = [&] {
    if (!std::exchange(letGo, true)) go.set_value();
  };
  {
    program::Program program;
    // Before the program goes, whatever happens here.
    const auto releaseAtEnd = qScopeGuard(release);
    services::installBackend(program, programSetup(documents));
    run(stepNamed(program, "backend client").run());
    auto& database = program.get<quorvane_api::QuorvaneClient>().localDatabase().database();
    // Open, as after the start.
    run(database.run([](local_db::Session& s) { s.select("SELECT 1"); }));
    auto busy = foundation::startPending(database.run([released](local_db::Session&) { released.wait(); }));
    program.make<Owner>(record);
    foundation::startDetached(
        [](local_db::AppDatabase& database, Record& record) -> QCoro::Task<> {
          try {
            auto reading = database.run([](local_db::Session& s) { return local_db::readCount(s, "SELECT 7"); });
            record.answer = co_await std::move(reading);
          } catch (const std::exception& e) {
            record.failure = e.what();
          }
          record.resumed = true;
          record.resumedWhole = !record.ownerGone;
          try {
            auto again = database.run([](local_db::Session& s) { return local_db::readCount(s, "SELECT 8"); });
            co_await std::move(again);
          } catch (const local_db::DatabaseClosedException&) {
            record.laterRefused = true;
          }
        }(database, record),
        "test: a part awaiting the database");

    // The shut-down as the program runs it, bounded: the database's close
    // waits behind both statements, and the bound is reached.
    auto closing = foundation::startPending(foundation::withTimeout(program.shutDown(), std::chrono::seconds(10),
                                                                    "shut-down took too long", clock));
    ASSERT_FALSE(closing->done());
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(closing->done());
    EXPECT_THROW(closing->take(), foundation::TimeoutException);
    // The long statement ends with the event loop no longer turning, as
    // after the program's last turn.
    release();
    EXPECT_FALSE(record.resumed);
  }
  EXPECT_TRUE(record.resumed);
  EXPECT_TRUE(record.resumedWhole) << "the statement was answered after the part awaiting it was gone";
  EXPECT_EQ(record.answer, 7) << record.failure;
  EXPECT_TRUE(record.laterRefused) << "a statement asked for as the program ends did not fail at once";
}

TEST_F(BackendStartTest, AFailingOutboxPassIsLoggedAndTheOthersStillRun) {
  addOrganization(1, 17, {1});
  pair();
  std::vector<std::string> ran;
  client->drainControlMeasurements = [&]() -> QCoro::Task<> {
    ran.push_back("control measurements");
    throw std::runtime_error("the outbox broke");
    co_return;
  };
  client->drainAssortmentGroups = [&]() -> QCoro::Task<> {
    ran.push_back(sync->current().phase == services::HarvestSyncPhase::done ? "assortment groups after the sync"
                                                                             : "assortment groups");
    co_return;
  };
  client->drainMachineEvents = [&]() -> QCoro::Task<> {
    ran.push_back("machine events");
    co_return;
  };

  run(services::syncAndSend(*client, *sync, false, logs.logger()));
  // The machine events' pass starts first and runs beside the others.
  EXPECT_EQ(ran, (std::vector<std::string>{"machine events", "control measurements", "assortment groups after the sync"}));
  EXPECT_EQ(logs.count("HarvestSync: starting (automatic)"), 1);
  EXPECT_EQ(logs.count("HarvestSync: an outbox pass after the sync failed: the outbox broke"), 1);
}

}  // namespace
}  // namespace machine_test
