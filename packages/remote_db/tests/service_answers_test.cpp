// The fake answers as the hosted service does where the client depends on
// it, and the client handles those answers: expired tokens, storage errors,
// reused refresh tokens, sign-out, single-object writes, and the user and
// object reads.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "fake_backend_fixture.h"

using remote_db::BackendClient;
using remote_db::BackendError;
using remote_db::BackendService;
using remote_db::Request;
using remote_db::Session;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;
using namespace std::chrono_literals;

namespace {

// Helpers for sending hand-built requests through client().send(), so that a test sees the
// service's answer to tokens and headers it chose itself. Most tests sign in, change the clock or
// the stored data, check such an answer, and several then check how the client's own methods deal
// with the same situation.
class ServiceAnswersTest : public FakeBackendTest {
 protected:
  // The error `request` ends in.
  BackendError errorOf(Request request) {
    try {
      run(client().send(std::move(request)));
    } catch (const BackendError& e) {
      return e;
    }
    // Reaching this point means no exception came. The failure is recorded, and the placeholder
    // error below lets the caller's checks finish.
    ADD_FAILURE() << "the request succeeded";
    return BackendError(BackendService::rest, 0, "", "");
  }

  // Builds the part that the token and sign-out requests share: a POST to the auth service with
  // one query parameter. The callers add the credentials.
  static Request authPost(std::string path, std::string queryKey, std::string queryValue) {
    Request request;
    request.method = "POST";
    request.path = std::move(path);
    request.query = {{std::move(queryKey), std::move(queryValue)}};
    request.service = BackendService::auth;
    return request;
  }

  // Asks for new tokens with a given refresh token, even one already spent. The request is sent
  // without the client's session, so the refresh token in the body is its credential.
  Request tokenGrant(const std::string& refreshToken) {
    Request request = authPost("/auth/v1/token", "grant_type", "refresh_token");
    request.withSession = false;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(Json{{"refresh_token", refreshToken}}.dump());
    return request;
  }

  // Signs out the session of the given access token. The token is set by hand, so it can be one
  // the client no longer holds.
  Request logout(const std::string& accessToken) {
    Request request = authPost("/auth/v1/logout", "scope", "local");
    request.bearerToken = accessToken;
    return request;
  }
};

TEST_F(ServiceAnswersTest, AnExpiredTokenIsRefusedWithTheCurrentCodeAndAnUnknownOneWithTheOld) {
  fake.table("organization");
  const Session session = signIn();
  // Moves the test's clock, without waiting, past the life of the access token.
  clock.advance(2h);
  Request read;
  read.path = "/rest/v1/organization";
  // The expired token is set on the request itself, so it goes to the service as it is.
  read.bearerToken = session.accessToken;
  const auto expired = errorOf(read);
  EXPECT_EQ(expired.status(), 401);
  EXPECT_EQ(expired.serviceCode(), "PGRST303");
  EXPECT_EQ(expired.message(), "JWT expired");
  // The same request with a text that is no token at all gets a different code, so a caller can
  // tell "expired" from "invalid".
  read.bearerToken = "not-a-token";
  EXPECT_EQ(errorOf(read).serviceCode(), "PGRST301");
}

TEST_F(ServiceAnswersTest, StorageErrorsArriveAs400AndCarryTheStatusAndCodeOfTheirBody) {
  fake.createBucket("db");
  fake.putObject("db", "u1/a.db", "one");
  signIn();
  // A case holds its call as a function, since an upload and a download return different things
  // and only the error matters here.
  struct Case {
    const char* name;
    std::function<void()> call;
    int status;
    std::string code;
  };
  for (const Case& c : std::vector<Case>{
           {"an object that exists", [&] { run(client().uploadObject("db", "u1/a.db", "two")); }, 409,
            "ResourceAlreadyExists"},
           {"no such object", [&] { run(client().downloadObject("db", "u1/none.db")); }, 404, "NoSuchKey"},
           {"no such bucket", [&] { run(client().downloadObject("nobucket", "a.db")); }, 404, "NoSuchBucket"},
       }) {
    SCOPED_TRACE(c.name);
    fake.clearRequests();
    // The error is caught by hand to compare its service, status and code together. FAIL ends the
    // test if the call succeeds.
    try {
      c.call();
      FAIL() << "the call succeeded";
    } catch (const BackendError& e) {
      EXPECT_EQ(e.service(), BackendService::storage);
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(e.serviceCode(), c.code);
    }
  }
  // The refused upload of "two" has left the stored content alone.
  EXPECT_EQ(fake.object("db", "u1/a.db"), QByteArray("one"));

  // An invalid token: 403 "Unauthorized" in the body.
  Request download;
  download.path = "/storage/v1/object/authenticated/db/u1/a.db";
  download.service = BackendService::storage;
  download.bearerToken = "not-a-token";
  const auto refused = errorOf(download);
  EXPECT_EQ(refused.status(), 403);
  EXPECT_EQ(refused.serviceCode(), "InvalidJWT");
}

TEST_F(ServiceAnswersTest, ASpentRefreshTokenGivesTheCurrentSessionForTenSecondsThenEndsIt) {
  const Session first = signIn();
  // Spends the first refresh token and gives the client a new pair.
  const Session renewed = run(client().refreshSession());

  // Reused within 10 s (two refreshes that crossed): the current session.
  clock.advance(5s);
  // Sent past the client's own refresh logic. The answer must carry the renewed pair and not a
  // third one, so both sides of a crossed refresh end up with the same session.
  const auto again = run(client().sendForJson(tokenGrant(*first.refreshToken)));
  EXPECT_EQ(again.at("access_token"), renewed.accessToken);
  EXPECT_EQ(again.at("refresh_token"), *renewed.refreshToken);

  // Later: refused, and the whole session is over.
  clock.advance(6s);
  const auto reused = errorOf(tokenGrant(*first.refreshToken));
  EXPECT_EQ(reused.status(), 400);
  EXPECT_EQ(reused.serviceCode(), "refresh_token_already_used");
  // The reuse also ends the access token from the renewal, although that one was not misused.
  EXPECT_FALSE(fake.userOfAccessToken(renewed.accessToken));
  // Even the newest refresh token, not yet spent, is now unknown.
  EXPECT_EQ(errorOf(tokenGrant(*renewed.refreshToken)).serviceCode(), "refresh_token_not_found");

  // The client, still holding that session, is signed out at its next refresh.
  QSignalSpy signedOut(&client(), &BackendClient::signedOut);
  EXPECT_THROW(run(client().refreshSession()), BackendError);
  EXPECT_EQ(signedOut.count(), 1);
  EXPECT_FALSE(client().currentSession());
}

TEST_F(ServiceAnswersTest, AfterASignOutTheRefreshTokenIsUnknownAndASecondSignOutIsRefused) {
  const Session session = signIn();
  run(client().signOut());
  EXPECT_EQ(errorOf(tokenGrant(*session.refreshToken)).serviceCode(), "refresh_token_not_found");
  // The clock has not moved, so the token is not out of date; the session behind it is gone. That
  // gives session_not_found, where an expired token gives bad_jwt.
  const auto second = errorOf(logout(session.accessToken));
  EXPECT_EQ(second.status(), 403);
  EXPECT_EQ(second.serviceCode(), "session_not_found");

  // The client takes the second refusal as "gone already".
  run(client().recoverSession(session.toJsonText()));
  EXPECT_NO_THROW(run(client().signOut()));
}

TEST_F(ServiceAnswersTest, ASingleObjectWriteOfOtherThanOneRowIsRefusedAndChangesNothing) {
  // Both rows have kind x, so the filter below matches two rows where the Accept header asks for a
  // single object.
  fake.table("machine") = {Json{{"id", 1}, {"name", "a"}, {"kind", "x"}}, Json{{"id", 2}, {"name", "b"}, {"kind", "x"}}};
  signIn();
  Request patch;
  patch.method = "PATCH";
  patch.path = "/rest/v1/machine";
  patch.query = {{"kind", "eq.x"}};
  patch.headers = {{"Content-Type", "application/json"},
                   {"Accept", "application/vnd.pgrst.object+json"},
                   {"Prefer", "return=representation"}};
  patch.body = R"({"name":"renamed"})";
  const auto refused = errorOf(patch);
  EXPECT_EQ(refused.status(), 406);
  EXPECT_EQ(refused.serviceCode(), "PGRST116");
  // Neither row was renamed: the count has to be checked before anything is written, not after.
  EXPECT_EQ(fake.table("machine")[0].at("name"), "a");
  EXPECT_EQ(fake.table("machine")[1].at("name"), "b");

  // Exactly one row: written and answered as an object.
  patch.query = {{"id", "eq.2"}};
  // The answer is the object itself, so name is read from it without an index.
  EXPECT_EQ(run(client().sendForJson(patch)).at("name"), "renamed");
  EXPECT_EQ(fake.table("machine")[1].at("name"), "renamed");
}

TEST_F(ServiceAnswersTest, TheUserAndAnObjectCanBeReadDirectly) {
  fake.createBucket("software");
  fake.putObject("software", "brannoc/notes.txt", "release notes");
  const Session session = signIn();

  Request user;
  user.path = "/auth/v1/user";
  user.service = BackendService::auth;
  const Json account = run(client().sendForJson(user));
  // The id and address of the account that the fixture signs in by default.
  EXPECT_EQ(account.at("id"), "u1");
  EXPECT_EQ(account.at("email"), "m1@machine.local");

  Request object;
  object.path = "/storage/v1/object/software/brannoc/notes.txt";
  object.service = BackendService::storage;
  // The content is plain text, so it is taken from the raw body with send(); sendForJson() is for
  // answers that are JSON.
  EXPECT_EQ(run(client().send(object)).body, QByteArray("release notes"));
}

TEST_F(ServiceAnswersTest, ASingleRowReadOfNoRowsAndAnUnknownProcedureAreAnsweredWithTheServiceTexts) {
  fake.table("machine") = {Json{{"id", 1}, {"name", "a"}}};
  signIn();
  Request single;
  single.path = "/rest/v1/machine";
  // Id 9 does not exist, so the request for a single object meets zero rows.
  single.query = {{"id", "eq.9"}};
  single.headers = {{"Accept", "application/vnd.pgrst.object+json"}};
  const auto none = errorOf(single);
  EXPECT_EQ(none.status(), 406);
  EXPECT_EQ(none.serviceCode(), "PGRST116");
  EXPECT_EQ(none.message(), "Cannot coerce the result to a single JSON object");
  // code() is the client's own name for the kind of error. It is the same for this 406 and for the
  // 404 of the unknown procedure below, so callers need not know the service's codes.
  EXPECT_EQ(none.code(), "backend.not_found");
  // The client's own single-row reads agree.
  EXPECT_EQ(run(client().from("machine").select().eq("id", 9).maybeSingle()), std::nullopt);
  EXPECT_THROW(run(client().from("machine").select().eq("id", 9).single()), BackendError);

  struct Case {
    Json params;
    std::string message;
  };
  // The parameters go out as p_b, p_a, but the message lists them sorted as p_a, p_b. Without
  // parameters the wording changes instead of showing empty parentheses.
  for (const Case& c : std::vector<Case>{
           {Json{{"p_b", 1}, {"p_a", "x"}}, "Could not find the function public.nothing(p_a, p_b) in the schema cache"},
           {Json::object(), "Could not find the function public.nothing without parameters in the schema cache"},
       }) {
    SCOPED_TRACE(c.message);
    try {
      run(client().rpc("nothing", c.params).execute());
      FAIL() << "an unknown procedure answered";
    } catch (const BackendError& e) {
      EXPECT_EQ(e.status(), 404);
      EXPECT_EQ(e.serviceCode(), "PGRST202");
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.code(), "backend.not_found");
    }
  }
}

TEST_F(ServiceAnswersTest, ASignOutWithAnExpiredTokenIsForbiddenAndTheClientLetsTheSessionGo) {
  const Session session = signIn();
  clock.advance(2h);
  // The token is past its time, so the sign-out is refused with 403, and the client files the
  // error under auth.session_refused.
  const auto expired = errorOf(logout(session.accessToken));
  EXPECT_EQ(expired.status(), 403);
  EXPECT_EQ(expired.serviceCode(), "bad_jwt");
  EXPECT_EQ(expired.code(), "auth.session_refused");

  // The client holding that session (its refresh token unused) signs out
  // without a refresh and without an error.
  fake.clearRequests();
  Session held = session;
  // Makes the client believe the token is good for another hour while the service sees it as
  // expired. With the true expiry, the client could tell that the token is out of date and renew
  // it first.
  held.expiresAt = client().nowSeconds() + 3600;
  run(client().recoverSession(held.toJsonText()));
  EXPECT_NO_THROW(run(client().signOut()));
  EXPECT_FALSE(client().currentSession());
  // One request proves that no refresh went before the sign-out and that the refused sign-out was
  // not tried again.
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].path, "/auth/v1/logout");
}

}  // namespace
