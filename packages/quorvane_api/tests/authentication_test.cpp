// Sign-in, start-up restore (online and offline), renewal, refreshed
// sessions and sign-out of the machine account, against the fake backend
// and a real database file.

#include <algorithm>

#include <QSignalSpy>

#include "client_fixture.h"
#include "foundation/error.h"
#include "remote_db/client_logger.h"
#include "testing/log_capture.h"

namespace quorvane_api_test {
namespace {

using namespace std::chrono_literals;
using quorvane_api::SystemUser;

class AuthenticationTest : public ClientTest {
 protected:
  // A session row as an earlier run left it, with its user row.
  void cacheSession(Json session, const std::string& userId = "user-7") {
    run(local().authenticationDao().upsertUser(local_db::SystemUserCompanion::insert(
        {.id = userId, .createdAt = shared_kernel::DateTime::utc(2025, 1, 2), .email = "m7@machines.test",
         .type = "harvester"})));
    run(local().authenticationDao().saveSession(session.dump(), userId));
  }

  // A session of the fake, signed in by another client and let go.
  Json issuedSession() {
    auto other = makeBackendClient();
    return run(other->signInWithPassword("m7@machines.test", "key-7")).toJson();
  }

  std::int64_t nowSeconds() const { return clock.nowUtc().microsecondsSinceEpoch() / 1000000; }

  std::optional<SystemUser> restore() { return run(client->authentication.restoreSession()); }

  // An expired cached session restored without a network: the machine then
  // runs on the stored identity.
  void restoreOnStoredIdentity() {
    addAccount();
    Json session = issuedSession();
    session["expires_at"] = nowSeconds() - 10;
    cacheSession(session);
    fake.refuseConnections();
    ASSERT_EQ(restore(), (SystemUser{"m7@machines.test", "harvester"}));
    ASSERT_TRUE(client->authentication.isRunningOnStoredIdentity());
  }
};

TEST(MachineAccountFor, TrimsLowerCasesAndAddsTheDomainUnlessOneIsGiven) {
  struct Case {
    std::string number;
    std::string login;
  };
  for (const Case& c : {Case{"  AB12 ", "ab12@machines.test"}, Case{"Ops@X.SE ", "ops@x.se"}, Case{"", ""},
                        Case{" \t ", ""}}) {
    EXPECT_EQ(quorvane_api::machineAccountFor(c.number, "machines.test"), c.login) << c.number;
  }
  EXPECT_EQ(quorvane_api::machineAccountFor("AB12"), "ab12@" + std::string(quorvane_api::kDefaultMachineAccountDomain));
}

TEST_F(AuthenticationTest, MachineAccountUsesTheConfiguredDomain) {
  EXPECT_EQ(client->authentication.machineAccount("  AB12 "), "ab12@machines.test");
}

TEST_F(AuthenticationTest, SignInStoresUserAndSessionAndRefusalGivesNone) {
  addAccount();
  EXPECT_EQ(signIn(), (SystemUser{"m7@machines.test", "harvester"}));
  auto cached = cachedSession();
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->systemUserId, "user-7");
  EXPECT_EQ(Json::parse(cached->session)["access_token"], backend->currentSession()->accessToken);
  EXPECT_EQ(run(local().authenticationDao().loadUsersByIds({"user-7"})).size(), 1u);

  EXPECT_EQ(run(client->authentication.signInWithCredentials("m7@machines.test", "wrong")), std::nullopt);
  // An account the backend knows without a system_user row.
  fake.addUser("lost@machines.test", "key-7", "user-lost");
  EXPECT_EQ(run(client->authentication.signInWithCredentials("lost@machines.test", "key-7")), std::nullopt);
}

TEST_F(AuthenticationTest, SignInFailuresCarryTheCodeThePairingPageTellsApartAndStoreNothing) {
  addAccount();
  struct Case {
    const char* name;
    const char* key;
    bool serverStopped;
    const char* code;
  };
  for (const Case& c : {Case{"a wrong key", "wrong", false, "auth.rejected"},
                        Case{"an unknown account", "key-7", false, "auth.rejected"},
                        Case{"a stopped server", "key-7", true, "backend.unreachable"}}) {
    SCOPED_TRACE(c.name);
    if (c.serverStopped) fake.refuseConnections();
    const std::string account = std::string(c.name) == "an unknown account" ? "m8@machines.test" : "m7@machines.test";
    try {
      run(client->authentication.signIn(account, c.key));
      FAIL() << "signed in";
    } catch (const foundation::CodedError& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
      EXPECT_EQ(std::string(e.what()).find(c.key), std::string::npos) << "the key shows in " << e.what();
    }
    EXPECT_FALSE(cachedSession());
    EXPECT_EQ(client->authentication.currentUserId(), std::nullopt);
  }
}

TEST_F(AuthenticationTest, ASignInWhoseTokenLivesAMinuteOrLessStoresTheUserBeforeTheRefreshedSession) {
  testing_support::LogCapture logs;
  client->authentication.setLogger(logs.logger());
  addAccount();
  // Within the refresh margin: the user row's read refreshes the token first.
  fake.setAccessTokenLifetime(30s);
  EXPECT_EQ(run(client->authentication.signIn("m7@machines.test", "key-7")),
            (SystemUser{"m7@machines.test", "harvester"}));
  EXPECT_GE(fake.requestsTo("/auth/v1/token").size(), 2u) << "no refresh ran inside the sign-in";

  // The stored session is the refreshed one, and no write was refused.
  ASSERT_TRUE(waitFor([&] {
    const auto cached = cachedSession();
    return cached && Json::parse(cached->session)["access_token"] == backend->currentSession()->accessToken;
  }));
  EXPECT_EQ(cachedSession()->systemUserId, "user-7");
  EXPECT_EQ(run(local().authenticationDao().loadUsersByIds({"user-7"})).size(), 1u);
  EXPECT_EQ(logs.count("FOREIGN KEY"), 0) << logs.dump();
  EXPECT_EQ(logs.count("persist failed"), 0) << logs.dump();
}

TEST_F(AuthenticationTest, RestoreWithoutCachedSessionIsNoneWithItsInfoLine) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(restore(), std::nullopt);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("AuthenticationFeature: no cached session (or local_db timed out)"),
            std::string::npos);
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(AuthenticationTest, CachedSessionWithoutAnIntegerExpiryIsNotUsable) {
  addAccount();
  Json session = issuedSession();
  fake.refuseConnections();
  for (Json expiry : {Json(static_cast<double>(nowSeconds()) + 3600.5), Json()}) {
    Json cached = session;
    if (expiry.is_null()) {
      cached.erase("expires_at");
    } else {
      cached["expires_at"] = expiry;
    }
    cacheSession(cached);
    testing::internal::CaptureStdout();
    EXPECT_EQ(restore(), std::nullopt);
    remote_db::clientLogger().flush();  // a repeat of the last round's line is held back until then
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cached session has no usable expiry"), std::string::npos);
    EXPECT_TRUE(cachedSession()) << "the cached rows stay";
  }
}

TEST_F(AuthenticationTest, OnlineRestoreTakesTheSessionOverAndRewritesTheRow) {
  addAccount();
  cacheSession(issuedSession());
  EXPECT_EQ(restore(), (SystemUser{"m7@machines.test", "harvester"}));
  EXPECT_TRUE(backend->currentSession());
  EXPECT_FALSE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_EQ(client->authentication.currentUserId(), "user-7");
}

TEST_F(AuthenticationTest, ExpiredSessionWithoutNetworkRunsOnTheStoredIdentity) {
  addAccount();
  Json session = issuedSession();
  session["expires_at"] = nowSeconds() - 10;
  cacheSession(session);
  fake.refuseConnections();

  EXPECT_EQ(restore(), (SystemUser{"m7@machines.test", "harvester"}));
  EXPECT_TRUE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_EQ(client->authentication.currentUserId(), "user-7");
  EXPECT_FALSE(backend->currentSession());
}

TEST_F(AuthenticationTest, ExpiredSessionWithoutRefreshTokenIsNone) {
  addAccount();
  Json session = issuedSession();
  session["expires_at"] = nowSeconds() - 10;
  session["refresh_token"] = "";
  cacheSession(session);
  EXPECT_EQ(restore(), std::nullopt);
  EXPECT_FALSE(client->authentication.currentUserId());
  EXPECT_TRUE(cachedSession());
}

TEST_F(AuthenticationTest, BackendMarkedUnreachableSkipsTheOnlineRestore) {
  addAccount();
  cacheSession(issuedSession());
  fake.clearRequests();
  client->backendAvailability.markUnreachable();
  EXPECT_EQ(restore(), (SystemUser{"m7@machines.test", "harvester"}));
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_TRUE(backend->currentSession()) << "the valid session was taken over locally";
}

TEST_F(AuthenticationTest, OnlineRestoreSlowerThanTwoSecondsStampsTheGuardAndRestoresOffline) {
  addAccount();
  cacheSession(issuedSession());
  fake.clearRequests();
  fake.addFault(fake_backend::Fault::lateAnswer("/rest/v1/system_user", 60s));

  auto restoring = client->authentication.restoreSession();
  ASSERT_TRUE(waitFor([&] { return !fake.requestsTo("/rest/v1/system_user").empty(); }));
  clock.advance(2s);
  EXPECT_EQ(run(std::move(restoring)), (SystemUser{"m7@machines.test", "harvester"}));
  EXPECT_TRUE(client->backendAvailability.isUnreachable());
}

TEST_F(AuthenticationTest, EveryTokenRefreshRewritesTheSessionRow) {
  addAccount();
  signIn();
  const auto before = cachedSession();
  clock.advance(10min);
  run(backend->refreshSession());
  ASSERT_TRUE(waitFor([&] {
    auto now = cachedSession();
    return now && now->session != before->session;
  }));
  const auto after = cachedSession();
  EXPECT_EQ(Json::parse(after->session)["access_token"], backend->currentSession()->accessToken);
  EXPECT_EQ(after->createdAt, before->createdAt);
  EXPECT_NE(after->updatedAt, before->updatedAt);
}

TEST_F(AuthenticationTest, RenewalLeavesTheStoredIdentityOnceTheBackendTakesTheSession) {
  restoreOnStoredIdentity();

  fake.acceptConnections();
  run(client->authentication.renewSessionIfNeeded());
  EXPECT_FALSE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_TRUE(backend->currentSession());
  EXPECT_EQ(Json::parse(cachedSession()->session)["access_token"], backend->currentSession()->accessToken);
}

// A renewal that cannot reach the backend counts as any request that could
// not: the guard is stamped, so what waits goes out again once the backend
// answers. One the backend refuses stamps nothing: the backend answered.
TEST_F(AuthenticationTest, ARenewalWithoutNetworkStampsTheGuardARefusedOneDoesNot) {
  restoreOnStoredIdentity();
  client->backendAvailability.reset();
  run(client->authentication.renewSessionIfNeeded());
  EXPECT_TRUE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_TRUE(client->backendAvailability.isUnreachable());

  client->backendAvailability.reset();
  fake.acceptConnections();
  fake.addFault(fake_backend::Fault::errorAnswer("/auth/v1/token", 400, "refresh_token_not_found",
                                                 "Invalid Refresh Token: Refresh Token Not Found"));
  fake.clearRequests();
  run(client->authentication.renewSessionIfNeeded());
  EXPECT_TRUE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_FALSE(client->backendAvailability.isUnreachable());
  EXPECT_EQ(fake.requestsTo("/auth/v1/token").size(), 1u);
}

// A renewal the backend cannot serve now (a server error) stamps nothing
// either, but it is a failed try: told to the guard's onFailedTry so it is
// tried again, and kept as the renewal's failure.
TEST_F(AuthenticationTest, ARenewalTheBackendCannotServeIsAFailedTry) {
  restoreOnStoredIdentity();
  client->backendAvailability.reset();
  int failedTries = 0;
  client->backendAvailability.onFailedTry = [&failedTries] { ++failedTries; };
  fake.acceptConnections();
  fake.addFault(fake_backend::Fault::errorAnswer("/auth/v1/token", 503, "", "unavailable"));
  run(client->authentication.renewSessionIfNeeded());
  EXPECT_TRUE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_FALSE(client->backendAvailability.isUnreachable());
  EXPECT_EQ(failedTries, 1);
  EXPECT_TRUE(remote_db::isServerFailure(client->authentication.lastRenewalFailure()));

  run(client->authentication.renewSessionIfNeeded());
  EXPECT_FALSE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_FALSE(client->authentication.lastRenewalFailure());
  EXPECT_EQ(failedTries, 1);
  client->backendAvailability.onFailedTry = nullptr;
}

// The backend refused the live session (its refresh token) and it was
// dropped. Nothing tries it again by itself (renewSessionIfNeeded asks
// nothing); renewSession, the try an operator asks for, confirms the stored
// session again: refused, the machine stays without a session; accepted, it
// runs on it again.
TEST_F(AuthenticationTest, ARefusedSessionIsTriedAgainOnlyWhenAsked) {
  addAccount();
  signIn();
  refuseSession(false);
  EXPECT_THROW(run(backend->refreshSession()), remote_db::BackendError);
  ASSERT_FALSE(client->authentication.hasLiveSession());
  // The machine goes on as its stored identity.
  EXPECT_TRUE(client->authentication.isRunningOnStoredIdentity());
  EXPECT_TRUE(client->authentication.sessionWasRefused());

  fake.clearRequests();
  run(client->authentication.renewSessionIfNeeded());
  EXPECT_TRUE(fake.requests().empty());
  EXPECT_FALSE(client->authentication.hasLiveSession());

  clock.advance(2h);  // the stored access token has expired: the refresh token is asked
  run(client->authentication.renewSession());
  EXPECT_EQ(fake.requestsTo("/auth/v1/token").size(), 1u);
  EXPECT_FALSE(client->authentication.hasLiveSession());

  fake.clearFaults();
  run(client->authentication.renewSession());
  EXPECT_TRUE(client->authentication.hasLiveSession());
  EXPECT_EQ(client->authentication.currentUserId(), "user-7");
  EXPECT_EQ(Json::parse(cachedSession()->session)["access_token"], backend->currentSession()->accessToken);
  // With a live session it asks nothing.
  fake.clearRequests();
  run(client->authentication.renewSession());
  EXPECT_TRUE(fake.requests().empty());
}

// The backend refuses the machine's session outright (its token and its
// refresh token). The machine goes on as its stored identity: markings are
// recorded and wait, nothing is sent without a session, also after a
// restart; once the backend takes the session again (the renewal an
// operator asks for), every marking goes out once.
TEST_F(AuthenticationTest, ARefusedSessionLeavesTheMachineRecordingAlsoAfterARestart) {
  addAccount();
  signIn();
  mirrorTwoObjects(1, 1);
  std::vector<std::string> taken;
  fake.onRpc("create_printer_marking", [&taken](const fake_backend::RpcRequest& call) {
    taken.push_back(call.params.at("p_marking_row_2").get<std::string>());
    return Json("marking stored");
  });
  refuseSession(true);
  QSignalSpy refused(&client->authentication, &quorvane_api::AuthenticationFeature::sessionRefused);
  const auto print = [&](const char* tag) {
    run(client->controlMeasurement.recordMarking(r1Marking(170, tag, clock.nowUtc())));
    EXPECT_EQ(client->authentication.currentUserId(), "user-7") << tag;
    run(client->controlMeasurement.drainOutbox());
  };

  print("A");  // its upload meets the refusal
  EXPECT_EQ(refused.count(), 1);
  EXPECT_TRUE(client->authentication.isRunningOnStoredIdentity());
  print("B");
  EXPECT_EQ(run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced()).size(), 2u);

  // The next start, the session still refused.
  run(client->dispose());
  client.reset();
  backend = makeBackendClient();
  client = makeClient(*backend);
  EXPECT_EQ(restore(), (SystemUser{"m7@machines.test", "harvester"}));
  print("C");
  print("D");
  EXPECT_EQ(run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced()).size(), 4u);
  EXPECT_TRUE(taken.empty());
  // Not tried again by itself.
  fake.clearRequests();
  run(client->authentication.renewSessionIfNeeded());
  EXPECT_TRUE(fake.requests().empty());

  fake.clearFaults();
  run(client->authentication.renewSession());
  ASSERT_TRUE(client->authentication.hasLiveSession());
  EXPECT_FALSE(client->authentication.sessionWasRefused());
  run(client->controlMeasurement.drainOutbox());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_TRUE(run(local().harvestObjectUniquePrinterMarkDao().loadUnsynced()).empty());
}

TEST_F(AuthenticationTest, ReachableAgainRenewsTheSessionThenDrainsMachineEvents) {
  restoreOnStoredIdentity();
  std::vector<std::string> steps;
  client->drainMachineEvents = [&]() -> QCoro::Task<> {
    steps.push_back(client->authentication.isRunningOnStoredIdentity() ? "drain on stored identity" : "drain live");
    co_return;
  };
  // A socket error stamps the guard; after the window the next success runs the listener.
  EXPECT_THROW(run(client->organization.getOrgHarvestObjects(1)), remote_db::TransportError);
  fake.acceptConnections();
  fake.onRpc("list_org_harvest_objects", [](const fake_backend::RpcRequest&) { return Json::array(); });
  clock.advance(30s);
  run(client->organization.getOrgHarvestObjects(1));
  ASSERT_TRUE(waitFor([&] { return !steps.empty(); }));
  EXPECT_EQ(steps, std::vector<std::string>{"drain live"});
}

TEST_F(AuthenticationTest, SignOutWithoutNetworkFailsAndLeavesWhatTheNextStartRestores) {
  addAccount();
  signIn();
  fake.refuseConnections();
  EXPECT_THROW(run(client->authentication.signOut()), remote_db::TransportError);
  EXPECT_FALSE(client->authentication.currentUserId());
  ASSERT_TRUE(cachedSession()) << "the session row stays";

  // The next start: the cached session is taken over again.
  fake.acceptConnections();
  run(client->dispose());
  client.reset();
  backend = makeBackendClient();
  client = makeClient(*backend);
  EXPECT_EQ(restore(), (SystemUser{"m7@machines.test", "harvester"}));
}

TEST_F(AuthenticationTest, SignOutOnTheStoredIdentityCompletesOfflineAndClearsTheAccount) {
  restoreOnStoredIdentity();
  run(client->authentication.signOut());
  EXPECT_FALSE(client->authentication.currentUserId());
  EXPECT_FALSE(cachedSession());
  EXPECT_TRUE(run(local().authenticationDao().loadUsersByIds({"user-7"})).empty());
}

TEST_F(AuthenticationTest, SignOutRunsItsHooksInOrderAndAHangingOneEndsAfterTenSeconds) {
  addAccount();
  signIn();
  std::vector<std::string> steps;
  client->drainControlMeasurements = [&]() -> QCoro::Task<> {
    steps.push_back("control measurements");
    co_return;
  };
  client->drainAssortmentGroups = [&]() -> QCoro::Task<> {
    steps.push_back("assortment groups");
    co_await foundation::delay(clock, 1h);  // hangs
  };
  client->drainForwarding = [&]() -> QCoro::Task<> {
    steps.push_back("forwarding");
    co_return;
  };
  client->forgetOrthophotoTiles = [&]() -> QCoro::Task<> {
    steps.push_back(backend->currentSession() ? "tiles before sign-out" : "tiles");
    co_return;
  };
  auto signingOut = client->authentication.signOut();
  ASSERT_TRUE(waitFor([&] { return steps.size() == 2; }));
  clock.advance(10s);
  run(std::move(signingOut));
  EXPECT_EQ(steps, (std::vector<std::string>{"control measurements", "assortment groups", "tiles"}));
  EXPECT_FALSE(cachedSession());
  // The abandoned drain ends too (it is only no longer waited for).
  clock.advance(1h);
  EXPECT_TRUE(waitFor([&] { return steps.size() == 4; }));
}

}  // namespace
}  // namespace quorvane_api_test
