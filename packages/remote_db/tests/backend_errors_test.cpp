// The stable codes callers branch on, for each kind of failure the backend
// packages raise, and the questions a BackendError answers.
#include <gtest/gtest.h>

#include "foundation/async.h"
#include "remote_db/backend_availability.h"
#include "remote_db/backend_errors.h"

namespace {

using remote_db::BackendError;
using remote_db::BackendService;

template <typename E>
std::exception_ptr of(E error) {
  return std::make_exception_ptr(std::move(error));
}

TEST(BackendErrors, ServiceAnswersGetTheStableCodeOfWhatTheyMean) {
  struct Case {
    BackendService service;
    int status;
    const char* serviceCode;
    const char* code;
    bool expiredToken;
    bool authFailure;
  };
  const std::vector<Case> cases = {
      {BackendService::auth, 400, "invalid_credentials", "auth.rejected", false, true},
      {BackendService::auth, 400, "invalid_grant", "auth.rejected", false, true},
      {BackendService::auth, 400, "refresh_token_not_found", "auth.session_refused", false, true},
      {BackendService::auth, 403, "session_not_found", "auth.session_refused", false, true},
      {BackendService::auth, 429, "over_request_rate_limit", "backend.rejected", false, true},
      {BackendService::auth, 500, "", "backend.rejected", false, true},
      {BackendService::rest, 401, "PGRST301", "auth.session_refused", true, true},
      {BackendService::rest, 401, "PGRST303", "auth.session_refused", true, true},
      {BackendService::rest, 401, "PGRST302", "auth.session_refused", false, true},
      {BackendService::rest, 406, "PGRST116", "backend.not_found", false, false},
      {BackendService::storage, 404, "NoSuchKey", "backend.not_found", false, false},
      {BackendService::rest, 409, "23505", "backend.rejected", false, false},
      {BackendService::rest, 500, "XX000", "backend.rejected", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(remote_db::serviceName(c.service)) + " " + std::to_string(c.status) + " " +
                 c.serviceCode);
    const BackendError error(c.service, c.status, c.serviceCode, "message");
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.serviceCode(), c.serviceCode);
    EXPECT_EQ(error.isExpiredToken(), c.expiredToken);
    EXPECT_EQ(error.isAuthFailure(), c.authFailure);
    EXPECT_EQ(remote_db::errorCode(of(error)), c.code);
  }
  // A refusal whose meaning the request knows keeps everything but the code.
  const BackendError refused =
      BackendError(BackendService::auth, 400, "validation_failed", "bad").withCode("auth.rejected");
  EXPECT_EQ(refused.code(), "auth.rejected");
  EXPECT_EQ(refused.serviceCode(), "validation_failed");
  EXPECT_EQ(refused.status(), 400);
  EXPECT_STREQ(refused.what(), "BackendError(auth, status 400, code validation_failed): bad");
}

TEST(BackendErrors, EveryOtherFailureOfTheClientHasItsCode) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    const char* code;
  };
  const std::vector<Case> cases = {
      {"transport", of(remote_db::TransportError("refused")), "backend.unreachable"},
      {"deadline", of(remote_db::RequestDeadlineError("late")), "backend.unreachable"},
      {"skipped", of(remote_db::BackendUnreachable()), "backend.unreachable"},
      {"silence time-out", of(foundation::TimeoutException("silent")), "backend.unreachable"},
      {"bad answer", of(remote_db::ResponseFormatError("not JSON")), "backend.bad_answer"},
      {"stalled transfer", of(remote_db::TransferStalledError("stalled")), "backend.transfer_stalled"},
      {"state", of(remote_db::StateError("signed out")), "backend.state"},
      {"anything else", of(std::runtime_error("other")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remote_db::errorCode(c.error), c.code);
  }
  EXPECT_EQ(remote_db::errorCode(nullptr), "");
  EXPECT_TRUE(remote_db::isNetworkFailure(of(remote_db::RequestDeadlineError("late"))));
  EXPECT_FALSE(remote_db::isNetworkFailure(of(remote_db::TransferStalledError("stalled"))))
      << "the backend was reached";
}

}  // namespace
