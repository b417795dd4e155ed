// Password sign-in, session recovery, single-flight refresh and sign-out
// against the fake backend's token authentication.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "fake_backend_fixture.h"

using fake_backend::Fault;
using remote_db::BackendError;
using remote_db::Session;
using remote_db::TransportError;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;

namespace {

// Drives a client through password sign-in, recovery of a saved session, refresh and sign-out, and
// checks both ends of each exchange: the requests the fake recorded, and the session, signals or
// exceptions the client gives back. Time comes from a manual clock, so a token runs out only when
// a test advances it. Password sign-in and refresh post to the same path and differ only in their
// query, which is why refreshes are counted by query text. Recovery tests hand a session over as
// JSON text, either one issued to another client or a made-up one the fake has never seen.
class SessionAuthTest : public FakeBackendTest {
 protected:
  int refreshRequests() const {
    int count = 0;
    // The comparison adds 1 or 0. Counting by path alone would also take in the password sign-in
    // most tests begin with.
    for (const auto& r : fake.requestsTo("/auth/v1/token")) count += r.queryText() == "grant_type=refresh_token";
    return count;
  }

  // A session text for the fake's account `id` that the fake never issued.
  std::string foreignSession(std::int64_t expiresAt, std::string refreshToken) {
    // The expiry decides what recovery does with this text: a future one is accepted as it stands,
    // a past one needs a refresh with `refreshToken`.
    Session session;
    session.accessToken = "not-a-token-of-this-backend";
    session.expiresAt = expiresAt;
    session.refreshToken = std::move(refreshToken);
    session.user = {{"id", "u1"}};
    return session.toJsonText();
  }
};

TEST_F(SessionAuthTest, PasswordSignInSendsTheGrantAndKeepsTheSession) {
  const std::string id = fake.addUser("m1@machine.local", "secret", "u1");

  const Session session = run(client().signInWithPassword("m1@machine.local", "secret"));

  const auto& sent = fake.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/auth/v1/token");
  EXPECT_EQ(sent.queryText(), "grant_type=password");
  EXPECT_EQ(sent.body.toStdString(), R"({"email":"m1@machine.local","password":"secret"})");
  EXPECT_EQ(sent.header("apikey"), fake.key());
  // Without a session the key doubles as the bearer token; once signed in, requests carry the
  // access token there instead.
  EXPECT_EQ(sent.header("Authorization"), std::string("Bearer ") + fake.key());
  ASSERT_TRUE(client().currentSession());
  EXPECT_EQ(*client().currentSession(), session);
  EXPECT_EQ(session.userId(), id);
  // Exact equality is possible because the clock stands still between the sign-in and this line.
  EXPECT_EQ(session.expiresAt, client().nowSeconds() + 3600);
  EXPECT_EQ(fake.userOfAccessToken(session.accessToken), id);
}

TEST_F(SessionAuthTest, SessionJsonHasTheServiceKeysInOrderAndReadsBack) {
  const Session session = signIn();
  const Json json = session.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // This order is not alphabetical, so the check also fails if the JSON type sorts its keys
  // instead of keeping them as inserted.
  EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "expires_in", "expires_at", "refresh_token", "token_type",
                                            "provider_token", "provider_refresh_token", "user"}));
  EXPECT_EQ(Session::fromJson(Json::parse(session.toJsonText()), 0), session);
}

TEST_F(SessionAuthTest, RefusedSignInIsAnAuthErrorAndKeepsNoSession) {
  fake.addUser("m1@machine.local", "secret", "u1");
  try {
    run(client().signInWithPassword("m1@machine.local", "wrong"));
    FAIL() << "sign-in succeeded";
  } catch (const BackendError& e) {
    EXPECT_EQ(e.service(), remote_db::BackendService::auth);
    EXPECT_EQ(e.status(), 400);
    EXPECT_EQ(e.serviceCode(), "invalid_credentials");
    EXPECT_EQ(e.message(), "Invalid login credentials");
  }
  EXPECT_FALSE(client().currentSession());
}

TEST_F(SessionAuthTest, ThreeRequestsNeedingARefreshShareOne) {
  // Must come before signIn(), since the lifetime goes into the token issued there. At 120 s the
  // token starts outside the 60 s margin and enters it only when the clock moves.
  fake.setAccessTokenLifetime(std::chrono::seconds(120));
  const Session first = signIn();
  fake.table("organization").push_back({{"id", 1}});
  QSignalSpy refreshed(&client(), &remote_db::BackendClient::tokenRefreshed);
  clock.advance(std::chrono::seconds(61));  // 59 s left: inside the 60 s margin
  fake.clearRequests();

  std::vector<QCoro::Task<Json>> tasks;
  // A QCoro task starts running when it is called, so all three reads are under way, and all find
  // the token due, before collect() waits for the first.
  for (int i = 0; i < 3; ++i) tasks.push_back(client().from("organization").select("id").execute());
  const auto answers = run(remote_db_test::collect(std::move(tasks)));

  EXPECT_EQ(answers, std::vector<Json>(3, Json::parse(R"([{"id": 1}])")));
  EXPECT_EQ(refreshRequests(), 1);
  ASSERT_EQ(refreshed.count(), 1);
  // A copy, not a reference: the second refresh below replaces the client's session, and the old
  // refresh token is still needed to compare with.
  const Session renewed = *client().currentSession();
  EXPECT_NE(renewed.accessToken, first.accessToken);
  EXPECT_NE(renewed.refreshToken, first.refreshToken);
  EXPECT_EQ(refreshed.at(0).at(0).value<Session>(), renewed);
  const auto grant = fake.requestsTo("/auth/v1/token").at(0);
  EXPECT_EQ(grant.body.toStdString(), R"({"refresh_token":")" + *first.refreshToken + R"("})");
  // The refresh is authorised with the key, not with the access token that is about to expire.
  EXPECT_EQ(grant.header("Authorization"), std::string("Bearer ") + fake.key());
  // None of the three reads may have gone out with the old token; each had to wait for the shared
  // refresh.
  for (const auto& sent : fake.requestsTo("/rest/v1/organization")) {
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + renewed.accessToken);
  }

  // The next refresh uses the new refresh token; the old one is spent.
  clock.advance(std::chrono::seconds(3600));
  run(client().from("organization").select("id").execute());
  // The record has not been cleared since the first refresh, so the count goes from 1 to 2 and
  // back() is the newer grant.
  EXPECT_EQ(refreshRequests(), 2);
  EXPECT_EQ(fake.requestsTo("/auth/v1/token").back().json().at("refresh_token"), *renewed.refreshToken);
}

TEST_F(SessionAuthTest, ExpiryCheckRefreshesWithoutARequest) {
  auto options = testOptions();
  options.refreshCheckInterval = std::chrono::milliseconds(10);
  // The local name hides the fixture's client(), so everything below talks to this client with its
  // 10 ms check.
  auto client = makeClient(options);
  fake.addUser("m1@machine.local", "secret", "u1");
  fake.setAccessTokenLifetime(std::chrono::seconds(120));
  run(client->signInWithPassword("m1@machine.local", "secret"));
  QSignalSpy refreshed(client.get(), &remote_db::BackendClient::tokenRefreshed);
  clock.advance(std::chrono::seconds(61));
  // wait() runs the event loop and returns as soon as the signal comes; 30 s is only the upper
  // limit. The test sends nothing after the sign-in, so only the periodic check can cause this
  // refresh.
  ASSERT_TRUE(refreshed.wait(30000));
  EXPECT_EQ(refreshRequests(), 1);
  // The new token runs 120 s from the advanced clock. An expiry within 60 s would put it inside
  // the margin again, and the next check would refresh once more.
  EXPECT_GT(client->currentSession()->expiresAt, client->nowSeconds() + 60);
}

TEST_F(SessionAuthTest, UnauthorisedTokenErrorReachesTheCallerWithItsCode) {
  fake.table("organization");
  // The expiry an hour ahead makes the client accept the made-up token, so it is the service that
  // refuses it.
  run(client().recoverSession(foreignSession(client().nowSeconds() + 3600, "r")));
  try {
    run(client().from("organization").select().execute());
    FAIL() << "the request succeeded";
  } catch (const BackendError& e) {
    EXPECT_EQ(e.status(), 401);
    EXPECT_EQ(e.serviceCode(), "PGRST301");
    EXPECT_EQ(e.service(), remote_db::BackendService::rest);
  }
}

TEST_F(SessionAuthTest, RecoveringAValidSessionMakesNoRequest) {
  const Session issued = signIn();
  auto other = makeClient();
  // Drops the sign-in from the record, so the emptiness check below sees the recovery alone.
  fake.clearRequests();
  const Session recovered = run(other->recoverSession(issued.toJsonText()));
  EXPECT_EQ(recovered, issued);
  EXPECT_EQ(*other->currentSession(), issued);
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(SessionAuthTest, RecoveringAnExpiredSessionRefreshesIt) {
  const Session issued = signIn();
  auto other = makeClient();
  // Two hours are past the 3600 s lifetime a token has by default.
  clock.advance(std::chrono::hours(2));
  const Session recovered = run(other->recoverSession(issued.toJsonText()));
  EXPECT_NE(recovered.accessToken, issued.accessToken);
  EXPECT_EQ(recovered.userId(), "u1");
  EXPECT_EQ(*other->currentSession(), recovered);
  EXPECT_EQ(refreshRequests(), 1);
}

TEST_F(SessionAuthTest, FailedRecoveryLeavesNoSession) {
  const std::int64_t past = client().nowSeconds() - 10;
  EXPECT_THROW(run(client().recoverSession(foreignSession(past, ""))), std::invalid_argument);
  EXPECT_THROW(run(client().recoverSession("{not json")), std::invalid_argument);
  // This refusal has to come from the service, so it is tried before connections are refused;
  // afterwards the same text would end in a TransportError.
  EXPECT_THROW(run(client().recoverSession(foreignSession(past, "unknown-refresh-token"))), BackendError);
  fake.refuseConnections();
  EXPECT_THROW(run(client().recoverSession(foreignSession(past, "r"))), TransportError);
  EXPECT_FALSE(client().currentSession());
}

TEST_F(SessionAuthTest, RefusedRefreshEndsTheSession) {
  const Session session = signIn();
  // Another program takes the same session over once it has expired and
  // refreshes it first: this client's refresh token is spent.
  auto other = makeClient();
  clock.advance(std::chrono::hours(2));
  run(other->recoverSession(session.toJsonText()));
  // Past the service's 10 s grace for a spent token.
  clock.advance(std::chrono::seconds(11));
  QSignalSpy signedOut(&client(), &remote_db::BackendClient::signedOut);

  try {
    run(client().refreshSession());
    FAIL() << "refresh succeeded";
  } catch (const BackendError& e) {
    EXPECT_EQ(e.serviceCode(), "refresh_token_already_used");
  }
  // The service's refusal of the token is final, so the session goes and signedOut is emitted
  // once. A time-out, rate limit or lost network leaves it in place, as the tests below show.
  EXPECT_FALSE(client().currentSession());
  EXPECT_EQ(signedOut.count(), 1);
}

TEST_F(SessionAuthTest, RefreshAnsweredWithATimeOutOrARateLimitKeepsTheSession) {
  const Session session = signIn();
  QSignalSpy signedOut(&client(), &remote_db::BackendClient::signedOut);
  for (int status : {408, 429, 503}) {
    SCOPED_TRACE(status);
    // The fault answers one request, so each round needs its own. Code and message stay the same
    // for the three statuses, which leaves the status to decide that the session is kept.
    fake.addFault(Fault::errorAnswer("/auth/v1/token", status, "over_request_rate_limit", "slow down"));
    try {
      run(client().refreshSession());
      FAIL() << "refresh succeeded";
    } catch (const BackendError& e) {
      EXPECT_EQ(e.status(), status);
    }
    ASSERT_TRUE(client().currentSession());
    EXPECT_EQ(*client().currentSession(), session);
  }
  EXPECT_EQ(signedOut.count(), 0);
  // The refresh token is still good.
  EXPECT_NE(run(client().refreshSession()).accessToken, session.accessToken);
}

TEST_F(SessionAuthTest, SignOutOrSignInWhileARefreshRunsIsNotUndoneByIt) {
  fake.addUser("m2@machine.local", "secret", "u2");
  // `during` runs after the service has taken the refresh and before it answers. `userAfter` is
  // the account expected at the end, or nullopt when nobody may be signed in.
  struct Case {
    const char* what;
    std::function<void()> during;
    std::optional<std::string> userAfter;
  };
  const std::vector<Case> cases = {
      {"sign-out", [&] { run(client().signOut()); }, std::nullopt},
      {"sign-in", [&] { run(client().signInWithPassword("m2@machine.local", "secret")); }, "u2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    signIn();
    QSignalSpy refreshed(&client(), &remote_db::BackendClient::tokenRefreshed);
    // The refresh's answer goes out once the test's clock has moved on.
    fake.setTimers(clock);
    // Added only after signIn(), which posts to the same path and would otherwise use the fault
    // up. The sign-in of the second case is not delayed either, because the refresh has taken the
    // fault by then.
    fake.addFault(Fault::lateAnswer("/auth/v1/token", std::chrono::milliseconds(500)));
    QSignalSpy arrived(&fake, &fake_backend::FakeBackend::requestReceived);
    // The refresh starts here and stays unfinished in `refreshing`. The spy has to exist already,
    // or the request's arrival could be missed.
    auto refreshing = client().refreshSession();
    ASSERT_TRUE(arrived.wait(30000));  // the service has taken the refresh; its answer is on the way
    c.during();
    // Releases the held answer only now, when the session it belongs to has been ended or
    // replaced.
    clock.advance(std::chrono::milliseconds(500));
    try {
      run(std::move(refreshing));
      ADD_FAILURE() << "the late refresh succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("session ended"), std::string::npos) << e.what();
    }
    // The late answer must neither be announced as a refresh nor touch the session: after a
    // sign-in, u2 stays the current user.
    EXPECT_EQ(refreshed.count(), 0);
    if (c.userAfter) {
      ASSERT_TRUE(client().currentSession());
      EXPECT_EQ(client().currentSession()->userId(), *c.userAfter);
    } else {
      EXPECT_FALSE(client().currentSession());
    }
  }
}

TEST_F(SessionAuthTest, RefreshFailingOnTheNetworkKeepsTheSession) {
  const Session session = signIn();
  fake.refuseConnections();
  // An attempt that never reached the service says nothing about the refresh token, so the session
  // can be tried again later.
  EXPECT_THROW(run(client().refreshSession()), TransportError);
  ASSERT_TRUE(client().currentSession());
  EXPECT_EQ(*client().currentSession(), session);
}

TEST_F(SessionAuthTest, SignOutLetsGoOfTheSessionAndTellsTheService) {
  const Session session = signIn();
  auto elsewhere = makeClient();
  // A second session of the same account, there to show that scope=local ends one session and not
  // the account's others.
  run(elsewhere->signInWithPassword("m1@machine.local", "secret"));
  run(client().signOut());
  EXPECT_FALSE(client().currentSession());
  const auto& sent = fake.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/auth/v1/logout");
  EXPECT_EQ(sent.queryText(), "scope=local");
  EXPECT_EQ(sent.header("apikey"), fake.key());
  // The request needs the token of the session being ended, even though the client no longer holds
  // that session afterwards.
  EXPECT_EQ(sent.header("Authorization"), "Bearer " + session.accessToken);
  // Only this session ended: the same account signed in elsewhere goes on.
  EXPECT_NO_THROW(run(elsewhere->refreshSession()));
  // The refresh token is dead on the service.
  auto other = makeClient();
  EXPECT_THROW(run(other->recoverSession(
                   [&] {
                     Session expired = session;
                     // Setting the expiry one second back forces recovery to use the refresh
                     // token. With the original expiry the text would be accepted without asking
                     // the service.
                     expired.expiresAt = other->nowSeconds() - 1;
                     return expired.toJsonText();
                   }())),
               BackendError);
}

TEST_F(SessionAuthTest, SignOutIgnoresAnExpiredTokenAndSendsNothingWithoutASession) {
  signIn();
  clock.advance(std::chrono::hours(2));
  run(client().signOut());  // 401 from the service: already gone there
  EXPECT_EQ(fake.requests().back().path, "/auth/v1/logout");
  // Baseline for the second sign-out: an unchanged count proves that nothing was sent.
  const auto sent = fake.requests().size();
  run(client().signOut());
  EXPECT_EQ(fake.requests().size(), sent);
}

TEST_F(SessionAuthTest, SignOutWithoutNetworkFailsButTheSessionIsGone) {
  signIn();
  fake.refuseConnections();
  // The caller learns that the service was not told, yet must not take the exception to mean that
  // the user is still signed in.
  EXPECT_THROW(run(client().signOut()), TransportError);
  EXPECT_FALSE(client().currentSession());
}

}  // namespace
