// When the access token is refreshed: planned from "expires_in" on the
// monotonic clock whatever the wall clock says, and once more when the
// service refuses a token as expired. The expiry check and the request
// time-out run on the injected timers.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "fake_backend_fixture.h"

using fake_backend::Fault;
using remote_db::BackendClient;
using remote_db::BackendError;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;
using namespace std::chrono_literals;

namespace {

class TokenExpiryTest : public FakeBackendTest {
 protected:
  TokenExpiryTest() { fake.table("organization").push_back({{"id", 1}}); }

  int refreshRequests() const {
    int count = 0;
    for (const auto& r : fake.requestsTo("/auth/v1/token")) count += r.queryText() == "grant_type=refresh_token";
    return count;
  }

  Json readOrganizations(BackendClient& on) { return run(on.from("organization").select("id").execute()); }
};

TEST_F(TokenExpiryTest, TheRefreshFollowsTheTokensLifetimeWhateverTheCabClockSays) {
  fake.addUser("m1@machine.local", "secret", "u1");
  fake.setAccessTokenLifetime(120s);
  for (auto skew : {-2h, 2h}) {
    SCOPED_TRACE(skew.count());
    fake.clearRequests();
    // The cab computer's wall clock is off by `skew`; the service's is right.
    testing_support::ManualClock cab(clock.nowUtc().addSeconds(std::chrono::seconds(skew).count()));
    BackendClient client(remote_db::BackendConfig(fake.url(), fake.key()), cab, cab, testOptions(), &network);
    run(client.signInWithPassword("m1@machine.local", "secret"));

    // Ahead: no refresh while the token has time left.
    readOrganizations(client);
    EXPECT_EQ(refreshRequests(), 0);

    // Behind: 59 s left by the token's own lifetime, inside the margin.
    clock.advance(61s);
    cab.advance(61s);
    readOrganizations(client);
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_EQ(fake.requestsTo("/rest/v1/organization").size(), 2u) << "no request was refused";
  }
}

TEST_F(TokenExpiryTest, ATokenTheServiceFindsExpiredIsRefreshedOnceAndTheRequestSentAgain) {
  signIn();
  // The service's clock is an hour ahead: the token is expired there.
  clock.setUtc(clock.nowUtc().addSeconds(3600));
  fake.clearRequests();
  EXPECT_EQ(readOrganizations(client()), Json::parse(R"([{"id": 1}])"));
  EXPECT_EQ(refreshRequests(), 1);
  ASSERT_EQ(fake.requestsTo("/rest/v1/organization").size(), 2u);

  // Both codes of an expired token; a refusal that stays is passed on after
  // one refresh and one more attempt.
  for (const char* code : {"PGRST301", "PGRST303"}) {
    SCOPED_TRACE(code);
    fake.clearRequests();
    fake.addFault(Fault::errorAnswer("/rest/v1/organization", 401, code, "JWT expired"));
    EXPECT_EQ(readOrganizations(client()), Json::parse(R"([{"id": 1}])"));
    EXPECT_EQ(refreshRequests(), 1);

    fake.clearRequests();
    auto always = Fault::errorAnswer("/rest/v1/organization", 401, code, "JWT expired");
    always.times = -1;
    fake.addFault(always);
    try {
      readOrganizations(client());
      FAIL() << "the request succeeded";
    } catch (const BackendError& e) {
      EXPECT_EQ(e.status(), 401);
      EXPECT_EQ(e.serviceCode(), code);
    }
    EXPECT_EQ(refreshRequests(), 1);
    EXPECT_EQ(fake.requestsTo("/rest/v1/organization").size(), 2u);
    fake.clearFaults();
  }

  // Other refusals are not retried.
  fake.clearRequests();
  fake.addFault(Fault::errorAnswer("/rest/v1/organization", 401, "PGRST302", "Anonymous access is disabled"));
  EXPECT_THROW(readOrganizations(client()), BackendError);
  EXPECT_EQ(refreshRequests(), 0);
  EXPECT_EQ(fake.requestsTo("/rest/v1/organization").size(), 1u);
}

TEST_F(TokenExpiryTest, TheExpiryCheckAndTheRequestTimeOutRunOnTheInjectedTimers) {
  fake.addUser("m1@machine.local", "secret", "u1");
  fake.setAccessTokenLifetime(120s);
  auto options = testOptions();
  options.refreshCheckInterval = 10s;
  options.requestTimeout = 30s;
  BackendClient client(remote_db::BackendConfig(fake.url(), fake.key()), clock, clock, options, &network);
  run(client.signInWithPassword("m1@machine.local", "secret"));
  EXPECT_EQ(clock.activeTimers(), 1) << "the expiry check";

  QSignalSpy refreshed(&client, &BackendClient::tokenRefreshed);
  clock.advance(61s);
  ASSERT_TRUE(refreshed.wait(30000));
  EXPECT_EQ(refreshRequests(), 1);

  // A request the service leaves unanswered ends when the manual clock has
  // moved past the time-out.
  fake.addFault(Fault::lateAnswer("/rest/v1/organization", 1h));
  QSignalSpy received(&fake, &fake_backend::FakeBackend::requestReceived);
  auto reading = client.from("organization").select("id").execute();
  ASSERT_TRUE(received.wait(30000));
  clock.advance(29s);
  QCoreApplication::processEvents();
  clock.advance(1s);
  EXPECT_THROW(run(std::move(reading)), foundation::TimeoutException);
}

}  // namespace
