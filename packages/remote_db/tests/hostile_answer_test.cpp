// Answers of a broken or hostile server on 127.0.0.1: nested too deeply,
// too large, truncated, or with huge error bodies. Each ends in a clear
// error without a crash, and no error text quotes the answer.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "fake_backend_fixture.h"
#include "remote_db/backend_availability.h"
#include "remote_db/dao/remote_organization_dao.h"

using fake_backend::Fault;
using remote_db::BackendError;
using remote_db::ResponseFormatError;
using remote_db::TransportError;
using namespace std::chrono_literals;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;

namespace {

// Each list holds the next one, so nested(3) is "[[[]]]": valid JSON of twice `levels` bytes,
// whose only unusual trait is its depth.
QByteArray nested(int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); }

// A test queues an answer with addFault and then makes the call that meets it. A raw answer serves
// one request: later calls in the same test get the fake's normal answer without clearFaults, so
// each bad answer has to be queued right before its call.
class HostileAnswerTest : public FakeBackendTest {
 protected:
  HostileAnswerTest() { fake.table("organization").push_back({{"id", 1}}); }

  // The error a read of the organizations ends in.
  template <typename Error>
  Error readError() {
    // Only `Error` is caught. An exception of another type leaves the helper and fails the test,
    // so the template argument checks the kind of error as well as the failure itself.
    try {
      run(client().from("organization").select().execute());
    } catch (const Error& e) {
      return e;
    }
    // Reached when the read returned normally. ADD_FAILURE records the failure but does not leave
    // the function, and there is no `Error` to return, so the throw below ends the test.
    ADD_FAILURE() << "the read did not fail as expected";
    throw std::logic_error("no error");
  }
};

TEST_F(HostileAnswerTest, AnswersNestedTooDeeplyAreFormatErrorsWhereverTheyArrive) {
  // A million levels (2 MB, decoded on the worker) and just one too many.
  for (int levels : {1000000, remote_db::kMaxAnswerDepth + 1}) {
    SCOPED_TRACE(levels);
    // The status is 200, so the depth of the body is all that can make this read fail.
    fake.addFault(Fault::rawAnswer("/rest/v1/organization", 200, nested(levels)));
    const auto error = readError<ResponseFormatError>();
    // The whole text is compared: it names the request and the limit and holds nothing of the
    // body. With the limit at 256, the second round sends 257 levels.
    EXPECT_EQ(std::string(error.what()),
              "the answer to GET /rest/v1/organization is nested deeper than 256 levels");
  }
  // Exactly 256 levels are still accepted. dump() without an indent writes no white space, so the
  // decoded value gives back the very text that was sent.
  fake.addFault(Fault::rawAnswer("/rest/v1/organization", 200, nested(remote_db::kMaxAnswerDepth)));
  EXPECT_EQ(run(client().from("organization").select().execute()).dump(),
            std::string(nested(remote_db::kMaxAnswerDepth).constData()));

  // An error body nested 100 000 levels (200 KB) is an error with a short
  // message.
  fake.addFault(Fault::rawAnswer("/rest/v1/organization", 500, nested(100000)));
  // The error status takes precedence here: the body is far over the depth limit, yet the read
  // ends in a BackendError with status 500 and not in a ResponseFormatError.
  const auto error = readError<BackendError>();
  EXPECT_EQ(error.status(), 500);
  EXPECT_LE(error.message().size(), 310u);
}

TEST_F(HostileAnswerTest, ErrorMessagesKeepAShortExcerptOfTheBody) {
  // 5,242,880 bytes. The cases below put them in three places: as the whole body, in `message`,
  // and in a field other than `message`.
  const std::string huge(5 * 1024 * 1024, 'x');
  struct Case {
    const char* name;
    QByteArray body;
  };
  for (const Case& c : std::vector<Case>{
           {"plain text", QByteArray::fromStdString(huge)},
           {"a JSON message", QByteArray::fromStdString(Json{{"code", "XX000"}, {"message", huge}}.dump())},
           {"JSON without a message", QByteArray::fromStdString(Json{{"detail", huge}}.dump())},
       }) {
    SCOPED_TRACE(c.name);
    fake.addFault(Fault::rawAnswer("/rest/v1/organization", 503, c.body));
    const auto error = readError<BackendError>();
    EXPECT_EQ(error.status(), 503);
    EXPECT_LE(error.message().size(), 310u);
    // what() may be somewhat longer than message(), hence the looser bound; both stay tiny beside
    // the 5 MB sent.
    EXPECT_LE(std::string(error.what()).size(), 400u);
    // Without this, an empty message would satisfy the upper bounds above.
    EXPECT_FALSE(error.message().empty());
  }
}

TEST_F(HostileAnswerTest, TruncatedOrBrokenAnswersNeverQuoteTheirContent) {
  fake.addUser("m1@machine.local", "secret", "u1");
  // The text stops inside the refresh token's string, with no closing quote or brace. Both tokens
  // contain SECRET, so one search for that word finds either of them in an error text.
  const QByteArray truncated = R"({"access_token":"AT-SECRET-123","token_type":"bearer","refresh_token":"RT-SECRET-456)";
  fake.addFault(Fault::rawAnswer("/auth/v1/token", 200, truncated));
  try {
    run(client().signInWithPassword("m1@machine.local", "secret"));
    // FAIL() records the failure and returns from the test, so control does not run on to the
    // checks after the try block.
    FAIL() << "a truncated token answer was accepted";
  } catch (const ResponseFormatError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    // The error still has to be useful: it gives the kind of fault and the byte where parsing
    // stopped, in place of the content.
    EXPECT_NE(text.find("is not JSON (syntax error at byte"), std::string::npos) << text;
  }
  EXPECT_FALSE(client().currentSession());

  // The refresh path, whose failures are logged.
  run(client().signInWithPassword("m1@machine.local", "secret"));
  // Queued after the good sign-in because both calls use /auth/v1/token; queued earlier, the
  // sign-in would have used it up.
  fake.addFault(Fault::rawAnswer("/auth/v1/token", 200, truncated));
  try {
    run(client().refreshSession());
    FAIL() << "a truncated refresh answer was accepted";
  } catch (const ResponseFormatError& e) {
    EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
  }
  // Unlike the failed sign-in above, which left no session, a failed refresh keeps the session
  // that was there before it.
  EXPECT_TRUE(client().currentSession()) << "a broken answer says nothing about the refresh token";

  // A stored session text that is not JSON is refused without quoting it.
  try {
    // This text comes from the caller and not from the server, so the error is
    // std::invalid_argument and not ResponseFormatError.
    run(client().recoverSession(R"({"access_token":"AT-SECRET-123","refresh_token":"RT-SECRET-456)"));
    FAIL() << "a broken session text was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()).find("SECRET"), std::string::npos) << e.what();
  }
}

TEST_F(HostileAnswerTest, ObjectDetailPagesDecodedOnTheWorkerHaveTheSameBounds) {
  remote_db::RemoteOrganizationDao dao(client());
  const std::string path = "/rest/v1/rpc/get_org_object_detail";
  // Gives the error text of one detail read. After ADD_FAILURE it returns an empty string, which
  // also fails the comparisons below; both returns are std::string so that the lambda's return
  // type can be deduced.
  const auto detailError = [&] {
    try {
      run(dao.getObjectDetail(17, 4, 0));
    } catch (const ResponseFormatError& e) {
      return std::string(e.what());
    }
    ADD_FAILURE() << "the page was accepted";
    return std::string();
  };
  // A detail page should be an object and this is a list, but the error is about depth: the depth
  // limit is reported ahead of the shape.
  fake.addFault(Fault::rawAnswer(path, 200, nested(remote_db::kMaxAnswerDepth + 1)));
  EXPECT_EQ(detailError(), "the answer to POST " + path + " is nested deeper than 256 levels");
  // Cut inside the value of machine_key, so a quoted piece of the answer would show the word
  // SECRET.
  fake.addFault(Fault::rawAnswer(path, 200, R"({"machine":{"machine_key":"SECRET-KEY)"));
  const std::string broken = detailError();
  EXPECT_EQ(broken.find("SECRET"), std::string::npos) << broken;
  EXPECT_NE(broken.find("is not JSON (syntax error at byte"), std::string::npos) << broken;
}

TEST_F(HostileAnswerTest, AnswersLargerThanTheBoundFailWhetherAnnouncedOrNot) {
  auto options = testOptions();
  options.maxAnswerBytes = 4096;
  // This local hides the fixture's client() for the rest of the test; the fixture's client would
  // not have the 4096-byte bound.
  auto client = makeClient(options);
  // 4097 spaces and "[]" make 4099 bytes. JSON allows leading white space, so the answer is valid
  // and only its size is wrong.
  fake.addFault(Fault::rawAnswer("/rest/v1/organization", 200, QByteArray(4097, ' ') + "[]"));
  try {
    run(client->from("organization").select().execute());
    FAIL() << "an answer over the bound was accepted";
  } catch (const ResponseFormatError& e) {
    EXPECT_EQ(std::string(e.what()), "the answer to GET /rest/v1/organization is larger than 4096 bytes");
  }
  // Error answers too.
  fake.addFault(Fault::rawAnswer("/rest/v1/organization", 500, QByteArray(100000, 'x')));
  // Size takes precedence over status: a 500 with 100,000 bytes ends in a ResponseFormatError, not
  // in a BackendError as a smaller error body does.
  EXPECT_THROW(run(client->from("organization").select().execute()), ResponseFormatError);
  // One at the bound passes.
  fake.addFault(Fault::rawAnswer("/rest/v1/organization", 200, QByteArray(4094, ' ') + "[]"));
  // 4094 spaces and "[]" are exactly 4096 bytes, so the bound itself is allowed and the answer
  // decodes to an empty list.
  EXPECT_EQ(run(client->from("organization").select().execute()), Json::array());
}

TEST_F(HostileAnswerTest, AnAnswerThatTricklesForeverEndsAtTheDeadlineAndMarksTheBackendUnreachable) {
  // One byte every 50 ms never lets the silence time-out (5 s) run out; the
  // overall deadline ends the request all the same.
  auto options = testOptions();
  options.requestDeadline = 400ms;
  auto client = makeClient(options);
  fake.addUser("m1@machine.local", "secret", "u1");
  struct Case {
    const char* name;
    std::string path;
    std::function<QCoro::Task<>()> call;
  };
  // Each lambda is a coroutine, and its captures live in the closure and not in the coroutine
  // frame. `cases` keeps the closures alive until run() returns. Dropping the results gives both
  // calls the same Task<> type.
  const std::vector<Case> cases = {
      {"a listing", "/rest/v1/organization",
       [&]() -> QCoro::Task<> {
         auto listing = client->from("organization").select().execute();
         co_await std::move(listing);
       }},
      {"a sign-in", "/auth/v1/token",
       [&]() -> QCoro::Task<> {
         auto signingIn = client->signInWithPassword("m1@machine.local", "secret");
         co_await std::move(signingIn);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearFaults();
    fake.addFault(Fault::endlessAnswer(c.path, 50ms));
    // New for each case, so an unreachable mark left by the listing cannot make the sign-in's
    // check pass.
    remote_db::BackendAvailability availability;
    QElapsedTimer elapsed;
    elapsed.start();
    try {
      // guard() passes the TransportError on to the caller and also marks the backend unreachable;
      // both effects are checked.
      run(availability.guard(c.call));
      FAIL() << "an endless answer was accepted";
    } catch (const TransportError& e) {
      EXPECT_EQ(e.code(), "backend.unreachable");
      // Ended by the 400-ms limit on a whole answer, not by a later deadline.
      EXPECT_NE(std::string(e.what()).find("did not finish within 400 ms"), std::string::npos) << e.what();
    }
    // Shows that the call really waited. The 50 ms below the limit leave room for a timer that
    // fires early; at one byte every 50 ms, about eight bytes arrive in 400 ms.
    EXPECT_GE(elapsed.elapsed(), 350);
    EXPECT_TRUE(availability.isUnreachable());
  }
  EXPECT_FALSE(client->currentSession());
}

TEST_F(HostileAnswerTest, ATokenAnswerWithAnExpiryOutOfRangeIsRefusedAndKeepsNoSession) {
  fake.addUser("m1@machine.local", "secret", "u1");
  // 1e30 is beyond a 64-bit integer. 9223372036854775807 is 2^63 - 1: it fits one, but adding it
  // to a current time would overflow. -5 would put the expiry in the past.
  for (const char* expiresIn : {"1e30", "9223372036854775807", "-5"}) {
    SCOPED_TRACE(expiresIn);
    const std::string answer = std::string(R"({"access_token":"AT","token_type":"bearer","expires_in":)") + expiresIn +
                               R"(,"refresh_token":"RT","user":{"id":"u1"}})";
    fake.addFault(Fault::rawAnswer("/auth/v1/token", 200, QByteArray::fromStdString(answer)));
    try {
      run(client().signInWithPassword("m1@machine.local", "secret"));
      FAIL() << "the answer was taken as a session";
    } catch (const ResponseFormatError& e) {
      EXPECT_EQ(e.code(), "backend.bad_answer");
      EXPECT_NE(std::string(e.what()).find("no usable expiry"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(client().currentSession());
  }
  // A saved session of that kind is not taken over either.
  EXPECT_THROW(run(client().recoverSession(R"({"access_token":"AT","expires_in":9223372036854775807})")),
               std::invalid_argument);
  EXPECT_FALSE(client().currentSession());
}

TEST_F(HostileAnswerTest, AStorageErrorTakesOnlyAnErrorStatusFromItsBody) {
  fake.createBucket("db");
  struct Case {
    const char* statusCode;
    int status;
  };
  // The first value is the body's statusCode, the second the status expected. 404 counts as a
  // number or a string. Everything else falls back to the HTTP status 400: 4294967700 would turn
  // into 404 if cut to 32 bits, 404.5 if its fraction were dropped, and 200 is not an error.
  const std::vector<Case> cases = {
      {"404", 404},         {R"("404")", 404},       {"4294967700", 400},  // 2^32 + 404
      {"-4294966892", 400},  // -2^32 + 404
      {"18446744073709551615", 400}, {"200", 400}, {R"("200")", 400}, {"404.5", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statusCode);
    // statusCode is inserted as it stands, so 404 becomes a JSON number and "404", with its
    // quotes, a JSON string.
    const std::string body =
        std::string(R"({"statusCode":)") + c.statusCode + R"(,"error":"not_found","message":"Object not found"})";
    fake.addFault(Fault::rawAnswer("/storage/v1/object/authenticated/db/a.db", 400, QByteArray::fromStdString(body)));
    try {
      run(client().downloadObject("db", "a.db"));
      FAIL() << "the download succeeded";
    } catch (const BackendError& e) {
      EXPECT_EQ(e.status(), c.status);
    }
  }
}

}  // namespace
