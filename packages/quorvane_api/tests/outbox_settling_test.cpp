// When a marking that waits in the outbox counts as sent: only after the
// backend took it, and only in the file's committed content, which is what a
// program killed at that moment leaves behind. The uploads do not wait for
// the stamps: they go on while the database is busy.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>

#include <QScopeGuard>
#include <QTest>

#include "fake_backend/rest_tables.h"
#include "feature_fixture.h"
#include "quorvane_api/features/control_measurement/control_measurement_feature.h"

using namespace quorvane_api;
using quorvane_api_test::FeatureTest;
using quorvane_api_test::Json;
using shared_kernel::DateTime;
using shared_kernel::HarvestObjectId;

namespace {

// A connection of its own to a database file: what another process (or the
// program after a restart) finds in it.
class FileReader {
 public:
  explicit FileReader(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + file.string());
    }
    sqlite3_busy_timeout(_db, 10000);
  }
  ~FileReader() { sqlite3_close_v2(_db); }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // The ids of the markings whose synced_at is NULL.
  std::set<std::string> unsentMarkings() {
    std::set<std::string> ids;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(_db, "SELECT id FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ids.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return ids;
  }

  // Copies the committed content into a new file at `to`.
  void copyTo(const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    sqlite3* target = nullptr;
    sqlite3_open(to.c_str(), &target);
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", _db, "main");
    const int stepped = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
    sqlite3_backup_finish(backup);
    sqlite3_close_v2(target);
    if (stepped != SQLITE_DONE) throw std::runtime_error("the copy of the database failed");
  }

 private:
  sqlite3* _db = nullptr;
};

}  // namespace

class OutboxSettlingTest : public FeatureTest {
 protected:
  void SetUp() override {
    sql("INSERT INTO harvest_object (id, object_user_id, contract_number, object_name) VALUES (1, 'OBJ-1', 'K-1', 'N');");
    fake.onRpc("create_printer_marking", [this](const fake_backend::RpcRequest& call) {
      const std::string id = call.params.at("p_id").get<std::string>();
      taken.push_back(id);
      if (onTaken) return onTaken(id);
      return Json("marking stored");
    });
    signIn();
  }

  std::vector<std::string> recordMarkings(int count) {
    std::vector<std::string> ids;
    for (int n = 0; n < count; ++n) {
      const std::string tag{static_cast<char>('A' + n), 'Q', 'Z'};
      ids.push_back(run(feature.recordMarking({.organizationId = 3,
                                               .harvestObjectId = HarvestObjectId{1},
                                               .harvestSubObjectId = std::nullopt,
                                               .markingRow1 = "OBJ-1",
                                               .markingRow2 = tag,
                                               .location = {60.5, 15.25},
                                               .markingInitiatedAt = DateTime::utc(2025, 3, 1, 9, 30, n),
                                               .forwarderLoadId = std::nullopt,
                                               .assortmentKey = std::nullopt}))
                        .id);
    }
    return ids;
  }

  std::filesystem::path file() const { return dir.file("database") / "app.db"; }

  // Every marking id the backend was asked to take, as the requests came
  // (several are on their way at once, so not always in row order).
  std::vector<std::string> taken;

  // The ids the backend was asked to take, in row order: each once.
  std::vector<std::string> takenOnce() const {
    std::vector<std::string> sorted = taken;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  static std::vector<std::string> sortedIds(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Answers the backend's taking of a marking (a text by default).
  std::function<Json(const std::string&)> onTaken;
  ControlMeasurementFeature feature{remote, local, availability, currentUser, clock, clock, [](const std::string&) {}};
};

// The database worker held by a job that waits until the test opens the
// gate (also when the test fails first).
class HeldDatabase {
 public:
  explicit HeldDatabase(local_db::AppDatabase& database) {
    _job = foundation::startPending(
        database.run([gate = _gate.get_future().share()](local_db::Session&) { gate.wait(); }));
  }
  ~HeldDatabase() { open(); }
  HeldDatabase(const HeldDatabase&) = delete;
  HeldDatabase& operator=(const HeldDatabase&) = delete;

  void open() {
    if (_opened) return;
    _opened = true;
    _gate.set_value();
    QTRY_VERIFY_WITH_TIMEOUT(_job->done(), 10000);
  }

 private:
  std::promise<void> _gate;
  bool _opened = false;
  std::shared_ptr<foundation::Pending<void>> _job;
};

TEST_F(OutboxSettlingTest, UploadsGoOnWhileStampsWaitAndAKillBeforeTheStampLosesNothing) {
  const auto ids = recordMarkings(5);
  std::optional<HeldDatabase> held;
  // The database is held from the moment the backend has the first marking:
  // no stamp can be written until the gate opens.
  onTaken = [&](const std::string&) {
    if (!held) held.emplace(local.database());
    return Json("marking stored");
  };
  auto draining = foundation::startPending(feature.drainOutbox());
  // Whatever fails below, the gate opens and the pass ends before the
  // feature goes.
  const auto ending = qScopeGuard([&] {
    if (held) held->open();
    QTRY_VERIFY_WITH_TIMEOUT(draining->done(), 10000);
  });

  // Every upload goes out although not one stamp could be written.
  QTRY_COMPARE_WITH_TIMEOUT(taken.size(), ids.size(), 10000);
  EXPECT_EQ(takenOnce(), sortedIds(ids));
  EXPECT_FALSE(draining->done()) << "the pass waits for its stamps";

  // Killed now, the file holds every marking as unsent.
  FileReader reader(file());
  EXPECT_EQ(reader.unsentMarkings(), std::set<std::string>(ids.begin(), ids.end()));
  const auto killed = dir.file("after_kill") / "app.db";
  reader.copyTo(killed);

  held->open();
  QTRY_VERIFY_WITH_TIMEOUT(draining->done(), 10000);
  EXPECT_TRUE(reader.unsentMarkings().empty()) << "every marking the backend took is stamped";

  // The program started again on what the kill left sends them all again.
  local_db::LocalDatabase restarted{options(killed.parent_path()), clock, protection};
  ControlMeasurementFeature again{remote, restarted, availability, currentUser, clock, clock,
                                  [](const std::string&) {}};
  taken.clear();
  onTaken = nullptr;
  run(again.drainOutbox());
  EXPECT_EQ(takenOnce(), sortedIds(ids));
  EXPECT_TRUE(FileReader(killed).unsentMarkings().empty());
  run(restarted.close());
}

TEST_F(OutboxSettlingTest, AMarkingIsStampedOnlyAfterTheBackendTookIt) {
  struct Case {
    std::string what;
    // How the backend answers the second marking.
    std::function<Json()> answer;
    // Whether the pass goes on with the third marking.
    bool goesOn;
  };
  const std::vector<Case> cases = {
      {"refused", [] () -> Json { throw fake_backend::ErrorAnswer{400, "P0001", "refused", ""}; }, true},
      {"answered with no text", [] { return Json(42); }, true},
      {"answered with a text", [] { return Json("marking stored"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run(local.database().run([](local_db::Session& s) {
      s.execute("DELETE FROM harvest_object_unique_printer_mark");
    }));
    const auto ids = recordMarkings(3);
    taken.clear();
    FileReader reader(file());
    std::vector<bool> unsentWhenTaken;
    onTaken = [&](const std::string& id) {
      // What the file holds while the backend handles the request.
      unsentWhenTaken.push_back(reader.unsentMarkings().contains(id));
      if (id == ids[1]) return c.answer();
      return Json("marking stored");
    };
    run(feature.drainOutbox());

    EXPECT_EQ(takenOnce(), sortedIds(ids));
    EXPECT_EQ(unsentWhenTaken, std::vector<bool>(3, true)) << "no marking is stamped before the backend has it";
    const auto unsent = reader.unsentMarkings();
    EXPECT_FALSE(unsent.contains(ids[0]));
    EXPECT_EQ(unsent.contains(ids[1]), c.what != "answered with a text");
    EXPECT_NE(unsent.contains(ids[2]), c.goesOn);
  }
}

TEST_F(OutboxSettlingTest, AConnectionLostWithTheAnswerLeavesTheMarkingUnsentForTheNextPass) {
  const auto ids = recordMarkings(3);
  // The backend takes the second marking but its answer is cut off.
  fake_backend::Fault broken = fake_backend::Fault::brokenAnswer("/rest/v1/rpc/create_printer_marking");
  broken.bodyContains = ids[1];
  fake.addFault(broken);
  run(feature.drainOutbox());
  EXPECT_EQ(std::count(taken.begin(), taken.end(), ids[1]), 1) << "a lost connection ends the pass";
  // The third was on its way with the second: taken, it is stamped.
  FileReader reader(file());
  EXPECT_EQ(reader.unsentMarkings(), (std::set<std::string>{ids[1]}));

  taken.clear();
  clock.advance(std::chrono::seconds(21));
  run(feature.drainOutbox());
  EXPECT_EQ(taken, (std::vector<std::string>{ids[1]})) << "sent again under the same id";
  EXPECT_TRUE(reader.unsentMarkings().empty());
}
