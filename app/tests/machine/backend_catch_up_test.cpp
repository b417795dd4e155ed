// What waits unsent goes out by itself once the backend can be reached
// again: tries after growing pauses while it cannot, a run at once when a
// request reaches it again, and none after a refusal of the backend.

#include <chrono>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "local_db/dao/dao_support.h"
#include "machine_fixture.h"
#include "services/backend/backend_catch_up.h"

namespace machine_test {
namespace {

using namespace std::chrono_literals;
using services::HarvestSyncPhase;

class BackendCatchUpTest : public MachineFixture {
 protected:
  BackendCatchUpTest() {
    addOrganization(1, 17, {1});
    pair();
    seedUnsentMarkings();
  }

  ~BackendCatchUpTest() override { catchUp.reset(); }

  void makeCatchUp(services::CatchUpPauses pauses = services::CatchUpPauses()) {
    catchUp = std::make_unique<services::BackendCatchUp>(*client, session, *sync, pauses, logs.logger());
  }

  // Until the run going now has ended (bounded).
  bool runEnded() {
    return waitFor([&] { return !catchUp->running() && sync->current().phase != HarvestSyncPhase::syncing; }, 30000);
  }

  std::int64_t unsentIn() {
    return run(local().database().run([](local_db::Session& s) {
      return local_db::readCount(s, "SELECT COUNT(*) FROM harvest_object_unique_printer_mark WHERE synced_at IS NULL");
    }));
  }

  std::unique_ptr<services::BackendCatchUp> catchUp;
};

// Without network the start's run fails; a try follows after each pause,
// the pause doubling from 5 s up to a minute, and the first try after the
// network is back sends what waited. The operator does nothing.
TEST_F(BackendCatchUpTest, TriesAfterGrowingPausesUntilTheBackendIsReachedThenSendsWhatWaits) {
  makeCatchUp();
  fake.refuseConnections();

  run(catchUp->run());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::failed) << sync->current().toString();
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(catchUp->waitingPause()) << "no try waits after try " << i;
    pauses.push_back(*catchUp->waitingPause());
    clock.advance(*catchUp->waitingPause());
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(sync->current().phase, HarvestSyncPhase::failed) << sync->current().toString();
  }
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{10s, 20s, 40s, 60s, 60s}));
  EXPECT_TRUE(sentMarkings.empty());

  fake.acceptConnections();
  ASSERT_TRUE(catchUp->waitingPause());
  clock.advance(*catchUp->waitingPause());
  ASSERT_TRUE(waitFor([&] { return sentMarkings.size() == 2; }, 30000)) << sentMarkings.size();
  ASSERT_TRUE(runEnded());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::done) << sync->current().toString();
  EXPECT_EQ(sentMarkings, (std::vector<std::string>{"ABC", "DEF"}));
  // Reached: nothing waits any more.
  EXPECT_FALSE(catchUp->waitingPause());
}

// A request that reaches the backend again (any guarded one, here the
// organizations' refresh) brings the run at once, long before the waiting
// try.
TEST_F(BackendCatchUpTest, ARequestThatReachesTheBackendAgainBringsTheRunAtOnce) {
  makeCatchUp({10min, 10min});
  fake.refuseConnections();
  run(catchUp->run());
  ASSERT_EQ(catchUp->waitingPause(), std::optional<std::chrono::milliseconds>(10min));

  fake.acceptConnections();
  // The availability's window has passed; nothing else moved the clock.
  clock.advance(client->backendAvailability.window());
  run(client->organization.refresh());
  ASSERT_TRUE(waitFor([&] { return sentMarkings.size() == 2; }, 30000)) << sentMarkings.size();
  ASSERT_TRUE(runEnded());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::done) << sync->current().toString();
  EXPECT_FALSE(catchUp->waitingPause());
  EXPECT_EQ(logs.count("BackendCatchUp: the backend answers again: the sync and the outbox passes run"), 1);
}

// The pairing revoked while the machine had no network: the backend
// refuses the session (its token and its refresh token). The sync says so
// as it always does, the unsent rows stay, and no try follows.
TEST_F(BackendCatchUpTest, ASessionTheBackendRefusesIsNotTriedAgain) {
  makeCatchUp();
  fake.refuseConnections();
  run(catchUp->run());
  ASSERT_TRUE(catchUp->waitingPause());

  fake.acceptConnections();
  auto expired = fake_backend::Fault::errorAnswer("/rest/", 401, "PGRST301", "JWT expired");
  expired.times = -1;
  fake.addFault(expired);
  auto unknown = fake_backend::Fault::errorAnswer("/auth/v1/token", 400, "refresh_token_not_found",
                                                  "Invalid Refresh Token: Refresh Token Not Found");
  unknown.times = -1;
  fake.addFault(unknown);
  fake.clearRequests();
  clock.advance(*catchUp->waitingPause());
  ASSERT_TRUE(waitFor([&] { return !fake.requests().empty(); }, 30000));
  ASSERT_TRUE(runEnded());

  EXPECT_TRUE(sync->current().signedOut()) << sync->current().toString();
  EXPECT_FALSE(catchUp->waitingPause());
  // Three hours of the program's time, a minute at a time: after each, what
  // a timer started has ended, and the backend has been asked nothing more.
  const std::size_t asked = fake.requests().size();
  for (int minute = 1; minute <= 180; ++minute) {
    clock.advance(1min);
    QCoreApplication::processEvents();
    ASSERT_TRUE(runEnded());
    ASSERT_EQ(fake.requests().size(), asked) << "asked again after " << minute << " min";
  }
  EXPECT_FALSE(catchUp->waitingPause());
  EXPECT_EQ(logs.count("HarvestSync: starting (automatic)"), 2) << logs.dump();
  EXPECT_TRUE(sentMarkings.empty());
  EXPECT_EQ(unsentIn(), 2);
}

}  // namespace
}  // namespace machine_test
