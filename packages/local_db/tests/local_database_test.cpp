// The local database facade.
#include <gtest/gtest.h>

#include "foundation/async.h"
#include "local_db/local_database.h"
#include "testing/manual_clock.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

using namespace local_db;
using testing_support::runTask;
using testing_support::TempDir;

namespace {

// These tests check when the database behind the LocalDatabase facade opens and how it closes. The
// facade is built from a folder provider, a clock and a key file protection; the folder is asked
// for asynchronously, and queries issued earlier wait for it. Closing ends the marking text stream
// first and the database after it, and later queries are refused. tableCount serves both as a
// check of the schema and as a query that forces the database open.
std::int64_t tableCount(AppDatabase& db) {
  return runTask(db.run([](Session& s) {
    // The declared tables, not the database's own record of whose work it holds.
    return readInteger(s.select("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                "name NOT IN ('local_database_identity', 'local_database_covers')")[0].at(std::size_t{0}));
  }));
}

}  // namespace

class LocalDatabaseTest : public ::testing::Test {
 protected:
  TempDir dir;
  testing_support::ManualClock clock;
  foundation::KeyFileDataProtection protection{dir.file("keys/data-protection.key")};
};

TEST_F(LocalDatabaseTest, BuildsAtOnceAndTheFirstQueryWaitsForTheFolder) {
  // The folder provider finishes only when the gate opens.
  auto gate = foundation::Pending<void>::make();
  const std::string folder = (dir.path() / "Brannoc").string();
  LocalDatabaseOptions options;
  // The captures live in the lambda object and not in the coroutine frame, so the stored function
  // has to outlive the wait at the gate.
  options.databaseDirectory = [gate, folder]() -> QCoro::Task<std::optional<std::string>> {
    auto opened = gate->wait();
    co_await opened;
    co_return folder;
  };

  testing::internal::CaptureStdout();
  LocalDatabase local(options, clock, protection);
  auto query = local.database().run([](Session& s) {
    return readInteger(s.select("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'")[0].at(std::size_t{0}));
  });
  // The gate is still shut, so the query cannot finish and runTask gives up after 300
  // milliseconds.
  EXPECT_THROW(runTask(std::move(query), std::chrono::milliseconds(300)), std::runtime_error)
      << "the first query waits for the folder";
  EXPECT_FALSE(std::filesystem::exists(folder));

  gate->complete();
  EXPECT_EQ(tableCount(local.database()), 41);
  runTask(local.close());
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Brannoc" / "app.db"));
}

TEST_F(LocalDatabaseTest, CloseEndsTheMarkingTextStreamWhileTheDatabaseIsStillOpen) {
  LocalDatabaseOptions options;
  const std::string folder = dir.path().string();
  options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder; };
  testing::internal::CaptureStdout();
  LocalDatabase local(options, clock, protection);
  // The first query makes sure that the database is really open before it is closed.
  tableCount(local.database());

  // Starts as true so that the test also fails if the closed signal never arrives.
  bool databaseClosedAtEnd = true;
  std::optional<QCoro::Task<std::int64_t>> lastQuery;
  QObject::connect(&local.harvestObjectUniquePrinterMarkDao().markingText(), &MarkingTextSubject::closed, [&] {
    databaseClosedAtEnd = local.database().isClosed();
    // The slot cannot wait, so it only issues the query and keeps the task, which is run to its
    // end after close() has returned.
    lastQuery.emplace(local.database().run([](Session& s) {
      return readInteger(s.select("SELECT COUNT(*) FROM machine")[0].at(std::size_t{0}));
    }));
  });
  runTask(local.close());
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(databaseClosedAtEnd);
  ASSERT_TRUE(lastQuery.has_value());
  EXPECT_EQ(runTask(std::move(*lastQuery)), 0) << "a statement issued at the stream's end still runs";
  EXPECT_TRUE(local.harvestObjectUniquePrinterMarkDao().markingText().isClosed());
  EXPECT_THROW(tableCount(local.database()), DatabaseClosedException);
}
