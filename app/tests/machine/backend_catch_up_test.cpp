// What waits unsent goes out by itself once the backend can be reached
// again: tries after growing pauses while it cannot, a run at once when a
// request reaches it again, and none after a refusal of the backend.

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>

#include "foundation/async.h"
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

  // A machine event waiting in its outbox (and the backend's table for it).
  void seedWaitingEvent(const std::string& id) {
    fake.table("machine_event");
    run(local().database().run([id](local_db::Session& s) {
      s.executeScript("INSERT INTO machine_event_outbox (id, type, severity, source, occurred_at, last_occurred_at, "
                      "details, merge_key) VALUES ('" + id + "', 'ink_pressure_high', 'warning', 'module', "
                      "'2026-11-25T08:00:00Z', '2026-11-25T08:00:00Z', '{}', '" + id + "')");
    }));
  }

  // Outbox rows of machine events, and the refusals counted against them.
  std::int64_t waitingEvents() { return count("SELECT COUNT(*) FROM machine_event_outbox"); }
  std::int64_t eventRefusals() { return count("SELECT COALESCE(SUM(refusals), 0) FROM machine_event_outbox"); }

  std::int64_t count(const std::string& sql) {
    return run(local().database().run([sql](local_db::Session& s) { return local_db::readCount(s, sql); }));
  }

  std::unique_ptr<services::BackendCatchUp> catchUp;
};

// Without network the start's run fails; a try follows after each pause,
// the pause doubling from 5 s up to a minute (the start's run is the first
// failure: the first try comes 5 s after it), and the first try after the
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
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{5s, 10s, 20s, 40s, 60s}));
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

// Any answer of the backend tells it can be reached again, not only a
// guarded call's: the program's own requests (here the telemetry's
// readings, which no guard watches) bring the run at once, though the try
// waits a minute and the availability's window has long passed (a print's
// pass tested it and so removed the stamp).
TEST_F(BackendCatchUpTest, AnyAnswerOfTheBackendBringsTheRunAtOnce) {
  makeCatchUp();
  fake.table("machine_status");
  fake.refuseConnections();
  run(catchUp->run());
  while (catchUp->waitingPause() && *catchUp->waitingPause() < 60s) {
    clock.advance(*catchUp->waitingPause());
    ASSERT_TRUE(runEnded());
  }
  ASSERT_EQ(catchUp->waitingPause(), std::optional<std::chrono::milliseconds>(60s));

  fake.acceptConnections();
  clock.advance(client->backendAvailability.window());
  EXPECT_FALSE(client->backendAvailability.isUnreachable());
  run(client->machineTelemetry.reportReadings(Json{{"ink_level", 0.5}}));
  ASSERT_TRUE(waitFor([&] { return sentMarkings.size() == 2; }, 30000))
      << "the passes waited for the try; " << sentMarkings.size() << " marking(s) sent";
  ASSERT_TRUE(runEnded());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::done) << sync->current().toString();
  EXPECT_FALSE(catchUp->waitingPause());
  EXPECT_EQ(logs.count("BackendCatchUp: the backend answers again: the sync and the outbox passes run"), 1);
}

// The backend answers "too many requests" (or "unavailable") and names the
// time before the next try (Retry-After, in seconds or as a date): nothing
// waiting is tried before it, a print's pass included, and the try at that
// time sends what waited. A time of days is held to an hour.
struct RetryAfter {
  int status;
  const char* header;
  std::chrono::seconds pause;
};

void PrintTo(const RetryAfter& answer, std::ostream* out) {
  *out << "HTTP " << answer.status << ", Retry-After: " << answer.header;
}

class BackendCatchUpRetryAfterTest : public BackendCatchUpTest, public ::testing::WithParamInterface<RetryAfter> {
 protected:
  // Requests of waiting work (the sync and the uploads), not the session's.
  std::size_t tries() {
    std::size_t count = 0;
    for (const auto& request : fake.requests()) count += request.path.starts_with("/rest/") ? 1 : 0;
    return count;
  }
};

TEST_P(BackendCatchUpRetryAfterTest, NothingWaitingIsTriedBeforeThePauseTheServiceAskedFor) {
  const RetryAfter answer = GetParam();
  makeCatchUp();
  std::string header = answer.header;
  if (header == "date") {
    // Two minutes ahead of the program's clock, as an HTTP date.
    header = QDateTime::fromSecsSinceEpoch(clock.nowUtc().microsecondsSinceEpoch() / 1000000 + 120, Qt::UTC)
                 .toString(Qt::RFC2822Date)
                 .toStdString();
  }
  auto busy = fake_backend::Fault::errorAnswer("/rest/", answer.status, "", "slow down");
  busy.times = -1;
  busy.headers = {{"Retry-After", header}};
  fake.addFault(busy);

  run(catchUp->run());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::failed) << sync->current().toString();
  ASSERT_EQ(catchUp->waitingPause(), std::optional<std::chrono::milliseconds>(answer.pause));
  fake.clearFaults();
  const std::size_t asked = tries();
  std::chrono::seconds waited{0};
  for (; waited + 10s < answer.pause; waited += 10s) {
    clock.advance(10s);
    QCoreApplication::processEvents();
    if (waited == 60s) run(client->controlMeasurement.drainOutbox());
    ASSERT_EQ(tries(), asked) << "tried after " << (waited + 10s).count() << " s";
  }
  EXPECT_TRUE(sentMarkings.empty());
  clock.advance(answer.pause - waited);
  ASSERT_TRUE(waitFor([&] { return sentMarkings.size() == 2; }, 30000)) << sentMarkings.size();
  ASSERT_TRUE(runEnded());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::done) << sync->current().toString();
  EXPECT_FALSE(catchUp->waitingPause());
}

INSTANTIATE_TEST_SUITE_P(Answers, BackendCatchUpRetryAfterTest,
                         ::testing::Values(RetryAfter{429, "120", 120s}, RetryAfter{503, "date", 120s},
                                           RetryAfter{429, "864000", 1h}),
                         [](const ::testing::TestParamInfo<RetryAfter>& info) {
                           return "Status" + std::to_string(info.param.status) + "Case" + std::to_string(info.index);
                         });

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

// The backend answers, but cannot serve: every request gets a server error
// (a backend being deployed, a gateway's 502 or 503) or "too many
// requests". The start's run fails; the uploads are not counted as refused;
// a try waits, the program's other requests still go out, and once the
// backend serves again the next try sends what waited. A request refused
// for what it is (400) is not tried again.
struct ServerAnswer {
  int status;
  const char* code;
  bool triedAgain;
};

void PrintTo(const ServerAnswer& answer, std::ostream* out) {
  *out << "HTTP " << answer.status << (answer.triedAgain ? ", tried again" : ", not tried again");
}

class BackendCatchUpServerAnswerTest : public BackendCatchUpTest,
                                       public ::testing::WithParamInterface<ServerAnswer> {};

TEST_P(BackendCatchUpServerAnswerTest, AServerThatCannotServeIsTriedAgainUntilWhatWaitsIsSent) {
  const ServerAnswer answer = GetParam();
  seedWaitingEvent("event-1");
  makeCatchUp();
  auto every = fake_backend::Fault::errorAnswer("", answer.status, answer.code, "injected server error");
  every.times = -1;
  fake.addFault(every);

  run(catchUp->run());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::failed) << sync->current().toString();
  EXPECT_TRUE(sentMarkings.empty());
  EXPECT_EQ(unsentIn(), 2);
  EXPECT_EQ(waitingEvents(), 1);
  if (!answer.triedAgain) {
    EXPECT_FALSE(catchUp->waitingPause());
    const std::size_t asked = fake.requests().size();
    clock.advance(10min);
    // A try would have begun as the clock passed its pause.
    EXPECT_FALSE(catchUp->running());
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.requests().size(), asked);
    return;
  }
  EXPECT_EQ(eventRefusals(), 0) << "an answer that says \"not now\" is no refusal of the event";
  ASSERT_EQ(catchUp->waitingPause(), std::optional<std::chrono::milliseconds>(5s));

  // The program's other requests are not held back meanwhile.
  const std::size_t asked = fake.requests().size();
  EXPECT_ANY_THROW(run(client->organization.refresh()));
  EXPECT_GT(fake.requests().size(), asked) << "a request was skipped as if the backend could not be reached";

  // Still failing: the next try waits longer.
  clock.advance(5s);
  ASSERT_TRUE(runEnded());
  ASSERT_EQ(catchUp->waitingPause(), std::optional<std::chrono::milliseconds>(10s));
  EXPECT_TRUE(sentMarkings.empty());

  fake.clearFaults();
  clock.advance(10s);
  ASSERT_TRUE(waitFor([&] { return sentMarkings.size() == 2 && waitingEvents() == 0; }, 30000))
      << sentMarkings.size() << " markings sent, " << waitingEvents() << " event(s) waiting";
  ASSERT_TRUE(runEnded());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::done) << sync->current().toString();
  EXPECT_EQ(sentMarkings, (std::vector<std::string>{"ABC", "DEF"}));
  EXPECT_EQ(fake.table("machine_event").size(), 1u);
  EXPECT_FALSE(catchUp->waitingPause());
}

INSTANTIATE_TEST_SUITE_P(Answers, BackendCatchUpServerAnswerTest,
                         ::testing::Values(ServerAnswer{500, "XX000", true}, ServerAnswer{502, "", true},
                                           ServerAnswer{503, "", true}, ServerAnswer{429, "", true},
                                           ServerAnswer{400, "23502", false}),
                         [](const ::testing::TestParamInfo<ServerAnswer>& info) {
                           return "Status" + std::to_string(info.param.status);
                         });

// In a running program: an upload (the drain after a print) that meets a
// server error brings a try after the first pause, which sends it once the
// backend serves again.
TEST_F(BackendCatchUpTest, AnUploadThatMeetsAServerErrorInARunningProgramBringsATry) {
  makeCatchUp();
  run(catchUp->run());
  ASSERT_EQ(sentMarkings.size(), 2u);
  ASSERT_FALSE(catchUp->waitingPause());

  auto busy = fake_backend::Fault::errorAnswer("/rest/v1/rpc/create_printer_marking", 503, "", "busy");
  busy.times = -1;
  fake.addFault(busy);
  run(local().harvestObjectUniquePrinterMarkDao().insertHarvestObjectUniquePrinterMark(
      r1Marking(171, "GHI", clock.nowUtc()), "user-7"));
  run(client->controlMeasurement.drainOutbox());
  EXPECT_EQ(unsentIn(), 1);
  ASSERT_EQ(catchUp->waitingPause(), std::optional<std::chrono::milliseconds>(5s));

  fake.clearFaults();
  clock.advance(5s);
  ASSERT_TRUE(waitFor([&] { return sentMarkings.size() == 3; }, 30000)) << sentMarkings.size();
  ASSERT_TRUE(runEnded());
  EXPECT_EQ(sentMarkings.back(), "GHI");
  EXPECT_EQ(unsentIn(), 0);
  EXPECT_FALSE(catchUp->waitingPause());
}

// The link fails and comes back while a run's sync is going (the client
// tells the backend answers again): the outbox passes run once more after
// it, but there is no second whole harvest sync.
TEST_F(BackendCatchUpTest, ALinkThatFailsAndComesBackDuringARunBringsNoSecondWholeSync) {
  makeCatchUp();
  bool flapped = false;
  fake.onRpc("list_shared_harvest_objects", [&](const fake_backend::RpcRequest&) {
    if (!flapped) {
      flapped = true;
      // A request of the program failed on the link; the answer to this one
      // then tells the backend is reached again.
      client->backendAvailability.markUnreachable();
    }
    return Json::array();
  });

  run(catchUp->run());
  ASSERT_TRUE(runEnded());
  EXPECT_TRUE(flapped);
  EXPECT_EQ(logs.count("BackendCatchUp: the backend answers again: the sync and the outbox passes run"), 1);
  EXPECT_EQ(logs.count("HarvestSync: starting (automatic)"), 1) << logs.dump();
  EXPECT_EQ(fake.requestsTo("/rest/v1/rpc/list_org_harvest_objects").size(), 1u);
  EXPECT_EQ(sentMarkings, (std::vector<std::string>{"ABC", "DEF"}));
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::done) << sync->current().toString();
  EXPECT_FALSE(catchUp->waitingPause());
}

// A start without network on a session whose token has expired: the
// machine runs on its stored identity. The backend then answers the
// session's renewal with a server error: that is no sign-out, and the sync
// is tried again after the pause; once the backend serves, the renewal
// passes and the sync with it.
TEST_F(BackendCatchUpTest, ARenewalTheBackendCannotServeIsTriedAgainNotToldAsASignOut) {
  auto cached = cachedSession();
  ASSERT_TRUE(cached);
  Json stored = Json::parse(cached->session);
  stored["expires_at"] = clock.nowUtc().microsecondsSinceEpoch() / 1000000 - 10;
  run(local().authenticationDao().saveSession(stored.dump(), cached->systemUserId));
  // The next start, without network.
  pairing.reset();
  sync.reset();
  run(client->dispose());
  client.reset();
  backend = makeBackendClient();
  client = makeClient(*backend);
  sync = std::make_unique<services::HarvestSync>(*client, session, logs.logger());
  fake.refuseConnections();
  ASSERT_TRUE(run(client->authentication.restoreSession()));
  ASSERT_TRUE(client->authentication.isRunningOnStoredIdentity());
  fake.acceptConnections();
  client->backendAvailability.reset();

  auto unavailable = fake_backend::Fault::errorAnswer("/auth/v1/token", 503, "", "unavailable");
  unavailable.times = -1;
  fake.addFault(unavailable);
  makeCatchUp();
  run(catchUp->run());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::failed) << sync->current().toString();
  EXPECT_FALSE(sync->current().signedOut()) << sync->current().toString();
  EXPECT_EQ(sync->current().failure, std::optional<std::string>(services::sync_failures::serverError));
  ASSERT_EQ(catchUp->waitingPause(), std::optional<std::chrono::milliseconds>(5s));

  fake.clearFaults();
  clock.advance(5s);
  ASSERT_TRUE(waitFor([&] { return catchUp->running(); }, 30000));
  ASSERT_TRUE(runEnded());
  EXPECT_EQ(sync->current().phase, HarvestSyncPhase::done) << sync->current().toString();
  EXPECT_FALSE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_EQ(unsentIn(), 0);
  EXPECT_FALSE(catchUp->waitingPause());
}

}  // namespace
}  // namespace machine_test
