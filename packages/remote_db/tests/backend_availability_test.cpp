// The availability guard over real calls to the fake backend: which
// failures open the window, what a refused call looks like, and when the
// reachable listener runs.
#include <QDateTime>
#include <gtest/gtest.h>

#include "fake_backend_fixture.h"
#include "remote_db/backend_availability.h"

using fake_backend::Fault;
using remote_db::BackendAvailability;
using remote_db::BackendError;
using remote_db::BackendUnreachable;
using remote_db::TransportError;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;

namespace {

class BackendAvailabilityTest : public FakeBackendTest {
 protected:
  BackendAvailabilityTest() {
    fake.table("organization").push_back({{"id", 1}});
    guard.onReachable = [this]() -> QCoro::Task<> {
      ++reachableCalls;
      co_return;
    };
  }

  QCoro::Task<Json> guardedRead() {
    return guard.guard([this] { return client().from("organization").select("id").execute(); });
  }

  // Fails a guarded call on a refused connection: the window opens.
  void failOnTheNetwork() {
    fake.refuseConnections();
    EXPECT_THROW(run(guardedRead()), TransportError);
    fake.acceptConnections();
  }

  BackendAvailability guard{std::chrono::seconds(20), clock};
  int reachableCalls = 0;
};

TEST_F(BackendAvailabilityTest, CallSoonAfterARefusedConnectionIsSkippedWithoutReachingTheBackend) {
  failOnTheNetwork();
  clock.advance(std::chrono::seconds(5));
  const auto sent = fake.requests().size();
  try {
    run(guardedRead());
    FAIL() << "the call ran";
  } catch (const BackendUnreachable& e) {
    EXPECT_STREQ(e.what(), "BackendUnreachable: skipped, the backend was unreachable moments ago");
  }
  EXPECT_EQ(fake.requests().size(), sent);
  // The refusal did not renew the stamp: the window still closes 20 s after the failure.
  clock.advance(std::chrono::milliseconds(14999));
  EXPECT_TRUE(guard.isUnreachable());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(guard.isUnreachable());
}

TEST_F(BackendAvailabilityTest, StampExactlyTwentySecondsOldLetsTheNextCallThrough) {
  failOnTheNetwork();
  clock.advance(std::chrono::seconds(20));
  EXPECT_EQ(run(guardedRead()), Json::parse(R"([{"id": 1}])"));
  EXPECT_FALSE(guard.isUnreachable());
}

TEST_F(BackendAvailabilityTest, ErrorAnswerLeavesTheGuardOpen) {
  fake.addFault(Fault::errorAnswer("/rest/v1/organization", 409, "23505"));
  EXPECT_THROW(run(guardedRead()), BackendError);
  EXPECT_FALSE(guard.isUnreachable());
  EXPECT_EQ(reachableCalls, 0);
}

TEST_F(BackendAvailabilityTest, FirstSuccessAfterAFailureRunsTheListenerOnce) {
  failOnTheNetwork();
  clock.advance(std::chrono::seconds(30));
  run(guardedRead());
  EXPECT_EQ(reachableCalls, 1);
  run(guardedRead());
  EXPECT_EQ(reachableCalls, 1);
}

TEST_F(BackendAvailabilityTest, TimeOutsAndRefusedNestedCallsStamp) {
  auto options = testOptions();
  options.requestTimeout = std::chrono::milliseconds(100);
  auto slow = makeClient(options);
  fake.addFault(Fault::lateAnswer("", std::chrono::seconds(30)));
  EXPECT_THROW(run(guard.guard([&] { return slow->from("organization").select().execute(); })),
               foundation::TimeoutException);
  EXPECT_TRUE(guard.isUnreachable());

  BackendAvailability outer(std::chrono::seconds(20), clock);
  EXPECT_THROW(run(outer.guard([&] { return guardedRead(); })), BackendUnreachable);
  EXPECT_TRUE(outer.isUnreachable());
}

TEST_F(BackendAvailabilityTest, WallClockSetBackDoesNotHoldTheWindowOpen) {
  failOnTheNetwork();
  clock.setUtc(clock.nowUtc().addSeconds(-3600));  // GPS or NTP corrects the time
  clock.advance(std::chrono::seconds(20));
  EXPECT_FALSE(guard.isUnreachable());
  EXPECT_EQ(run(guardedRead()), Json::parse(R"([{"id": 1}])"));
}

TEST_F(BackendAvailabilityTest, ResetLetsTheNextCallTry) {
  failOnTheNetwork();
  clock.advance(std::chrono::seconds(1));
  guard.reset();
  EXPECT_EQ(run(guardedRead()), Json::parse(R"([{"id": 1}])"));
  EXPECT_EQ(reachableCalls, 0);  // no stamp when the call began
}

TEST_F(BackendAvailabilityTest, MarkUnreachableOpensTheWindow) {
  guard.markUnreachable();
  EXPECT_THROW(run(guardedRead()), BackendUnreachable);
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(BackendAvailabilityTest, SuccessWithoutAListenerJustClearsTheStamp) {
  guard.onReachable = nullptr;
  failOnTheNetwork();
  clock.advance(std::chrono::seconds(25));
  EXPECT_EQ(run(guardedRead()), Json::parse(R"([{"id": 1}])"));
  EXPECT_FALSE(guard.isUnreachable());
}

TEST_F(BackendAvailabilityTest, AListenerThatThrowsAtOnceDoesNotDisturbTheCall) {
  guard.onReachable = []() -> QCoro::Task<> { throw std::runtime_error("listener broke"); };
  failOnTheNetwork();
  clock.advance(std::chrono::seconds(25));
  EXPECT_EQ(run(guardedRead()), Json::parse(R"([{"id": 1}])"));
}

TEST_F(BackendAvailabilityTest, GuardedVoidCall) {
  run(guard.guard([this]() -> QCoro::Task<> {
    auto reading = client().from("organization").select().execute();
    co_await std::move(reading);
  }));
  EXPECT_EQ(fake.requests().size(), 1u);
}

// A real answer of 500, 502, 503, 504, 429 or 408 is a server failure: a
// failed try told to onFailedTry, without opening the window, so the next
// call still goes out. A refusal of the request (400, 404, 409) or of the
// session (403) is not one, and neither is a network failure.
TEST_F(BackendAvailabilityTest, AServerThatCannotServeIsAFailedTryWithoutOpeningTheWindow) {
  int failedTries = 0;
  guard.onFailedTry = [&failedTries] { ++failedTries; };
  struct Case {
    int status;
    bool serverFailure;
  };
  for (const Case& c : {Case{500, true}, Case{502, true}, Case{503, true}, Case{504, true}, Case{429, true},
                        Case{408, true}, Case{400, false}, Case{403, false}, Case{404, false}, Case{409, false}}) {
    SCOPED_TRACE(c.status);
    fake.addFault(Fault::errorAnswer("/rest/v1/organization", c.status, "", "injected"));
    std::exception_ptr failure;
    try {
      run(guardedRead());
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(remote_db::isServerFailure(failure), c.serverFailure);
    EXPECT_FALSE(remote_db::isNetworkFailure(failure));
    const int before = failedTries;
    EXPECT_EQ(guard.failedTry(failure), c.serverFailure);
    EXPECT_EQ(failedTries - before, c.serverFailure ? 1 : 0);
    // The next call goes out and is answered.
    const std::size_t asked = fake.requests().size();
    EXPECT_NO_THROW(run(guardedRead()));
    EXPECT_EQ(fake.requests().size(), asked + 1);
  }
  fake.refuseConnections();
  std::exception_ptr unreachable;
  try {
    run(guardedRead());
  } catch (...) {
    unreachable = std::current_exception();
  }
  fake.acceptConnections();
  EXPECT_FALSE(remote_db::isServerFailure(unreachable));
  EXPECT_FALSE(guard.failedTry(unreachable));
  EXPECT_FALSE(remote_db::isServerFailure(nullptr));
}

TEST(NetworkFailureTest, OnlyNetworkTypeFailuresCount) {
  auto of = [](auto error) { return std::make_exception_ptr(error); };
  EXPECT_TRUE(remote_db::isNetworkFailure(of(TransportError("refused"))));
  EXPECT_TRUE(remote_db::isNetworkFailure(of(foundation::TimeoutException("late"))));
  EXPECT_TRUE(remote_db::isNetworkFailure(of(BackendUnreachable())));
  EXPECT_FALSE(remote_db::isNetworkFailure(of(BackendError(remote_db::BackendService::rest, 409, "23505", "dup"))));
  EXPECT_FALSE(remote_db::isNetworkFailure(of(BackendError(remote_db::BackendService::auth, 401, "bad_jwt", "x"))));
  EXPECT_FALSE(remote_db::isNetworkFailure(of(remote_db::ResponseFormatError("not JSON"))));
  EXPECT_FALSE(remote_db::isNetworkFailure(of(std::logic_error("state"))));
  EXPECT_FALSE(remote_db::isNetworkFailure(nullptr));
}

}  // namespace

namespace {

// The backend's answer to any request tells the availability, once the
// client's answers are wired to it: after a network failure, the first
// answer that is not a server failure runs the listener, also after a
// drain's test of the window removed the stamp, and a later one does not.
TEST_F(BackendAvailabilityTest, AnyAnswerAfterANetworkFailureRunsTheListenerOnce) {
  QObject::connect(&client(), &remote_db::BackendClient::answered, &client(),
                   [this](int status) { guard.answered(status); });
  failOnTheNetwork();
  clock.advance(std::chrono::seconds(30));
  EXPECT_FALSE(guard.isUnreachable());
  // A server failure is an answer, but not the backend's return.
  fake.addFault(Fault::errorAnswer("/rest/v1/organization", 503, "", "busy"));
  EXPECT_THROW(run(client().from("organization").select("id").execute()), BackendError);
  EXPECT_EQ(reachableCalls, 0);
  // An unguarded request, refused for what it is: the backend is back.
  fake.addFault(Fault::errorAnswer("/rest/v1/organization", 404, "", "no such thing"));
  EXPECT_THROW(run(client().from("organization").select("id").execute()), BackendError);
  EXPECT_EQ(reachableCalls, 1);
  run(guardedRead());
  run(client().from("organization").select("id").execute());
  EXPECT_EQ(reachableCalls, 1);
}

// A 429 or 503 that names the time before the next try (seconds, or an
// HTTP date by the client's clock): the failed try holds guarded calls back
// until then, at most an hour; a reset (the operator's own sync) ends the
// pause. Other statuses' Retry-After, or one that is no time, hold nothing.
TEST_F(BackendAvailabilityTest, ARetryAfterHoldsGuardedCallsBackForItsTimeAtMostAnHour) {
  // As HTTP writes dates ("Fri, 18 Dec 2026 08:00:00 GMT").
  const auto date = [this](std::int64_t ahead) {
    return QDateTime::fromSecsSinceEpoch(clock.nowUtc().microsecondsSinceEpoch() / 1000000 + ahead, Qt::UTC)
        .toString("ddd, dd MMM yyyy hh:mm:ss 'GMT'")
        .toStdString();
  };
  struct Case {
    int status;
    // A date this many seconds ahead when none.
    std::optional<std::string> header;
    std::int64_t ahead;
    std::chrono::seconds held;
  };
  for (const Case& c : {Case{429, "120", 0, std::chrono::seconds(120)}, Case{503, " 7 ", 0, std::chrono::seconds(7)},
                        Case{503, std::nullopt, 90, std::chrono::seconds(90)},
                        Case{429, std::nullopt, -90, std::chrono::seconds(0)},
                        Case{429, "999999999999999999999", 0, std::chrono::hours(1)},
                        Case{503, std::nullopt, 86400 * 3, std::chrono::hours(1)},
                        Case{500, "120", 0, std::chrono::seconds(0)}, Case{429, "soon", 0, std::chrono::seconds(0)}}) {
    const std::string header = c.header ? *c.header : date(c.ahead);
    SCOPED_TRACE(std::to_string(c.status) + " Retry-After: " + header);
    auto busy = Fault::errorAnswer("/rest/v1/organization", c.status, "", "busy");
    busy.headers = {{"Retry-After", header}};
    fake.addFault(busy);
    std::exception_ptr failure;
    try {
      run(guardedRead());
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(guard.failedTry(failure));
    EXPECT_EQ(guard.heldFor(), std::chrono::milliseconds(c.held));
    const std::size_t asked = fake.requests().size();
    if (c.held > std::chrono::seconds(0)) {
      clock.advance(c.held - std::chrono::seconds(1));
      EXPECT_TRUE(guard.isUnreachable());
      EXPECT_THROW(run(guardedRead()), remote_db::BackendHeldBack);
      EXPECT_EQ(fake.requests().size(), asked);
      clock.advance(std::chrono::seconds(1));
    }
    EXPECT_NO_THROW(run(guardedRead()));
    EXPECT_EQ(fake.requests().size(), asked + 1);
  }
  // The operator's own request is tried at once.
  auto busy = Fault::errorAnswer("/rest/v1/organization", 429, "", "busy");
  busy.headers = {{"Retry-After", "600"}};
  fake.addFault(busy);
  std::exception_ptr failure;
  try {
    run(guardedRead());
  } catch (...) {
    failure = std::current_exception();
  }
  guard.failedTry(failure);
  EXPECT_THROW(run(guardedRead()), remote_db::BackendHeldBack);
  guard.reset();
  EXPECT_NO_THROW(run(guardedRead()));
  EXPECT_EQ(reachableCalls, 0);
}

}  // namespace
