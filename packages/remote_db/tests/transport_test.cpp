// How failures of the transport reach the caller: no backend configured,
// refused connections, answers that come too late or break off, error
// answers of each service, and answers too large to decode on the UI thread.
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/async.h"

#include "fake_backend/paced_transfer.h"
#include "fake_backend_fixture.h"
#include "remote_db/backend_availability.h"

using fake_backend::Fault;
using remote_db::BackendClient;
using remote_db::BackendError;
using remote_db::BackendService;
using remote_db::TransportError;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;

namespace {

// Provokes failures between client and service, mostly with faults queued on the fake, and checks
// which exception type reaches the caller and whether it counts as a network failure. The dividing
// line is whether a complete answer came: an error status becomes a BackendError, while refused,
// broken or cut-off exchanges become a TransportError and late ones a TimeoutException. A queued
// fault is used up by one request, so a following call on the same client can show that it works
// again. The last tests destroy a client while a request is running and expect the waiting caller
// to be released.
class TransportTest : public FakeBackendTest {
 protected:
  TransportTest() { fake.table("organization").push_back({{"id", 1}}); }

  // Hands back the started task, not its answer, so a test can run it, pass it to failureOf() or
  // destroy the client in the meantime.
  QCoro::Task<Json> readOrganizations(BackendClient& c) { return c.from("organization").select("id").execute(); }

  // The failure of a task, checked to be of type E.
  template <typename E, typename T>
  std::exception_ptr failureOf(QCoro::Task<T> task) {
    // The handler for E has to stand before the one for std::exception, which would otherwise
    // catch E as well and report it as unexpected. A task that succeeds is recorded as a failure
    // and gives nullptr.
    try {
      run(std::move(task));
    } catch (const E&) {
      return std::current_exception();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected failure: " << e.what();
      return std::current_exception();
    }
    ADD_FAILURE() << "no failure";
    return nullptr;
  }
};

TEST_F(TransportTest, WithoutAUrlEveryCallFailsAtOnceAsUnreachable) {
  BackendClient offline(remote_db::BackendConfig("", "key"), clock, testOptions(), &network);
  // Collects one failure each from a table read, a function call, a sign-in, a listing and a
  // download, as every kind of call has to fail in the same way.
  std::vector<std::exception_ptr> failures;
  failures.push_back(failureOf<TransportError>(offline.from("organization").select().execute()));
  failures.push_back(failureOf<TransportError>(offline.rpc("f").execute()));
  failures.push_back(failureOf<TransportError>(offline.signInWithPassword("a@b", "c")));
  failures.push_back(failureOf<TransportError>(offline.listObjects("db", "")));
  failures.push_back(failureOf<TransportError>(offline.downloadObject("db", "a")));
  for (const auto& failure : failures) EXPECT_TRUE(remote_db::isNetworkFailure(failure));
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(TransportTest, RefusedConnectionIsATransportError) {
  fake.refuseConnections();
  // The result can be dropped, because failureOf() itself fails the test on any other outcome.
  failureOf<TransportError>(readOrganizations(client()));
  fake.acceptConnections();
  // The same client succeeds once connections are accepted, so the refusal leaves nothing behind
  // in it.
  EXPECT_EQ(run(readOrganizations(client())), Json::parse(R"([{"id": 1}])"));
}

TEST_F(TransportTest, AnswerLaterThanTheTimeOutIsATimeOut) {
  auto options = testOptions();
  options.requestTimeout = std::chrono::milliseconds(200);
  auto quick = makeClient(options);
  // The answer is due after 30 s against a limit of 200 ms, so only the time-out can end this
  // request.
  fake.addFault(Fault::lateAnswer("/rest/v1/organization", std::chrono::seconds(30)));
  auto failure = failureOf<foundation::TimeoutException>(readOrganizations(*quick));
  // A time-out has its own exception type, but callers that ask isNetworkFailure() see it like a
  // refused connection.
  EXPECT_TRUE(remote_db::isNetworkFailure(failure));
  // The next request is answered in time.
  EXPECT_EQ(run(readOrganizations(*quick)), Json::parse(R"([{"id": 1}])"));
}

TEST_F(TransportTest, SlowAnswerThatKeepsComingIsNotCutOffByTheTimeOut) {
  auto options = testOptions();
  options.requestTimeout = std::chrono::milliseconds(1000);
  // The time-out and the answer's pace both on the test's clock, which
  // moves on only once the client has the part sent before.
  BackendClient patient(remote_db::BackendConfig(fake.url(), fake.key()), clock, clock, options, &network);
  fake.setTimers(clock);
  const QByteArray installer(256 * 1024, 'x');
  fake.putObject("software", "brannoc/setup.exe", installer);
  // Eight parts 200 ms apart: 1.4 s in all, never a second without bytes.
  const std::string path = "/storage/v1/object/authenticated/software/brannoc/setup.exe";
  // Eight parts have seven gaps, and 7 × 200 ms = 1.4 s. That is longer than the 1 s time-out, so
  // a limit on the whole request would cut the download off.
  fake.addFault(Fault::pacedAnswer(path, std::chrono::milliseconds(200), 8));
  const auto started = clock.monotonic();
  EXPECT_EQ(fake_backend::runPacedTransfer(clock, network, path, patient.downloadObject("software", "brannoc/setup.exe"),
                                           std::chrono::milliseconds(200)),
            installer);
  // Confirms that the answer really was spread over the clock; one sent in a single piece would
  // pass the content check without testing anything.
  EXPECT_GE(clock.monotonic() - started, std::chrono::milliseconds(1400));
}

TEST_F(TransportTest, AnswerBrokenOffMidwayIsATransportErrorNotAShortSuccess) {
  fake.addFault(Fault::brokenAnswer("/rest/v1/organization"));
  failureOf<TransportError>(readOrganizations(client()));
}

TEST_F(TransportTest, AnAnswerShorterThanItsAnnouncedLengthIsUnreachableNotABadAnswer) {
  Json rows = Json::array();
  for (int i = 0; i < 2000; ++i) rows.push_back({{"id", i}, {"name", "row " + std::to_string(i)}});
  // The length of the compact JSON text, needed to cut exactly one byte off in the third case.
  const auto size = static_cast<qsizetype>(rows.dump().size());
  fake.onRpc("list", [rows](const fake_backend::RpcRequest&) { return rows; });
  struct Case {
    const char* name;
    // How much of the body is sent before the cut, in bytes; -1 stands for half of it.
    qsizetype keep;
    bool reset;
  };
  for (const Case& c : std::vector<Case>{{"headers only", 0, false},
                                         {"half the body", -1, false},
                                         {"all but the last byte", size - 1, false},
                                         {"half the body, then a reset", -1, true}}) {
    SCOPED_TRACE(c.name);
    // A new object for each case, or the unreachable state left by one case would let the next one
    // pass.
    remote_db::BackendAvailability availability(std::chrono::seconds(20), clock);
    fake.addFault(Fault::truncatedAnswer("/rest/v1/rpc/list", c.keep, c.reset));
    // guard() takes a callable and starts the request itself, so it sees the failure, notes it and
    // passes it on to the caller.
    auto failure = failureOf<TransportError>(availability.guard([&] { return client().rpc("list").execute(); }));
    EXPECT_EQ(remote_db::errorCode(failure), "backend.unreachable");
    EXPECT_TRUE(availability.isUnreachable());
  }
  // With all four faults used up, the same call returns every row, so the client has kept nothing
  // from the cut answers.
  EXPECT_EQ(run(client().rpc("list").execute()), rows);
}

TEST_F(TransportTest, ErrorAnswersCarryStatusCodeAndMessageOfEachService) {
  struct Case {
    std::string path;
    std::function<QCoro::Task<Json>()> call;
    BackendService service;
  };
  std::vector<Case> cases = {
      {"/rest/v1/organization", [&] { return readOrganizations(client()); }, BackendService::rest},
      {"/rest/v1/rpc/f", [&] { return client().rpc("f").execute(); }, BackendService::rest},
      {"/storage/v1/object/list/db", [&] { return client().listObjects("db", ""); }, BackendService::storage},
      {"/auth/v1/token",
       [&]() -> QCoro::Task<Json> {
         // Turns the session into JSON so that sign-in fits the call type of the other cases. The
         // coroutine reaches its captures through the lambda, which stays alive in `cases` while
         // the task runs.
         std::string email = "a@b";
         std::string password = "c";
         auto signingIn = client().signInWithPassword(std::move(email), std::move(password));
         auto session = co_await std::move(signingIn);
         co_return session.toJson();
       },
       BackendService::auth},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    fake.addFault(Fault::errorAnswer(c.path, 503, "overloaded", "try later"));
    auto failure = failureOf<BackendError>(c.call());
    try {
      // Rethrowing is the way to the members behind an exception_ptr. A failure of another type
      // was already recorded by failureOf(), so the last handler has nothing to add.
      std::rethrow_exception(failure);
    } catch (const BackendError& e) {
      EXPECT_EQ(e.service(), c.service);
      EXPECT_EQ(e.status(), 503);
      EXPECT_EQ(e.serviceCode(), "overloaded");
      EXPECT_EQ(e.message(), "try later");
    } catch (...) {
    }
    // The service did answer, even if with a 503, so this must not be reported as a lost
    // connection.
    EXPECT_FALSE(remote_db::isNetworkFailure(failure));
  }
}

TEST_F(TransportTest, AWrongKeyIsRefusedAndNoMessageHoldsTheKey) {
  const std::string wrongKey = "sb_publishable_wrongKey000000000000000000";
  BackendClient wrong(remote_db::BackendConfig(fake.url(), wrongKey), clock, testOptions(), &network);
  auto failure = failureOf<BackendError>(readOrganizations(wrong));
  try {
    std::rethrow_exception(failure);
  } catch (const BackendError& e) {
    EXPECT_EQ(e.status(), 401);
    EXPECT_EQ(e.message(), "Invalid API key");
    // what() is the text likely to end up in logs or on screen, so the key must not appear in it.
    EXPECT_EQ(std::string(e.what()).find(wrongKey), std::string::npos);
  }
  // Neither do transport failures and time-outs.
  fake.refuseConnections();
  try {
    run(readOrganizations(wrong));
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).find(wrongKey), std::string::npos) << e.what();
  }
}

TEST_F(TransportTest, LargeAnswersDecodeIntact) {
  fake.onRpc("big", [](const fake_backend::RpcRequest&) {
    Json rows = Json::array();
    // The names alone come to 5000 × 80 = 400,000 bytes, which makes the answer a large one.
    for (int i = 0; i < 5000; ++i) rows.push_back({{"id", i}, {"name", std::string(80, 'x')}, {"value", i * 0.5}});
    return rows;
  });
  const Json rows = run(client().rpc("big").execute());
  ASSERT_EQ(rows.size(), 5000u);
  // The last row shows that nothing was lost at the end; 4999 × 0.5 = 2499.5 has an exact binary
  // form, so comparing for equality is sound.
  EXPECT_EQ(rows[4999], Json({{"id", 4999}, {"name", std::string(80, 'x')}, {"value", 2499.5}}));
  // Needed besides the comparison above, because the JSON library treats 4999 and 4999.0 as equal.
  EXPECT_TRUE(rows[4999]["id"].is_number_integer());
}

}  // namespace

namespace {

TEST_F(TransportTest, ClientGoingAwayEndsItsRunningRequests) {
  auto doomed = makeClient();
  fake.addFault(Fault::lateAnswer("/rest/v1/organization", std::chrono::seconds(30)));
  auto pending = readOrganizations(*doomed);
  // The read has already started and its answer is 30 s away. Destroying the client has to end it
  // with an error, or whoever awaits the task would wait on.
  doomed.reset();
  failureOf<TransportError>(std::move(pending));
}

// Without a manager of the caller's, the client carries its requests on
// network managers in threads of their own: many at once are answered, an
// error answer keeps its status and Retry-After, and a request still on its
// way ends, before the client is gone, when the client goes.
TEST_F(TransportTest, TheClientsOwnNetworkThreadsAnswerAndEndWithTheClient) {
  auto own = std::make_unique<BackendClient>(remote_db::BackendConfig(fake.url(), fake.key()), clock, testOptions());
  std::vector<QCoro::Task<Json>> reads;
  // All 24 reads are started before the first is awaited, so they overlap.
  for (int n = 0; n < 24; ++n) reads.push_back(readOrganizations(*own));
  for (const Json& rows : run(remote_db_test::collect(std::move(reads)))) {
    EXPECT_EQ(rows, Json::parse(R"([{"id": 1}])"));
  }

  Fault busy = Fault::errorAnswer("/rest/v1/organization", 429, "too_many");
  busy.headers = {{"Retry-After", "120"}};
  fake.addFault(busy);
  try {
    std::rethrow_exception(failureOf<BackendError>(readOrganizations(*own)));
  } catch (const BackendError& e) {
    EXPECT_EQ(e.status(), 429);
    // The header's text "120" is read as a number of seconds.
    EXPECT_EQ(e.retryAfter(), std::optional(std::chrono::seconds(120)));
  }

  fake.addFault(Fault::lateAnswer("/rest/v1/organization", std::chrono::seconds(30)));
  // Taken before the read starts, so the wait below ends only when this request has reached the
  // fake. The client is then destroyed with the request truly on its way.
  const std::size_t before = fake.requests().size();
  auto pending = foundation::startPending(readOrganizations(*own));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.requests().size() > before; }, 10000));
  own.reset();
  // No event loop runs between reset() and this check, so the client's destructor itself must have
  // resumed the caller.
  ASSERT_TRUE(pending->done()) << "the caller resumed as the client went";
  EXPECT_THROW(pending->take(), TransportError);
}

}  // namespace
