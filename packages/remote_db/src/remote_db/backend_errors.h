#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error.h"

namespace remote_db {

// The stable codes of the errors that leave the backend packages. Callers
// branch on these (a page maps them to its texts), never on a message.
namespace error_codes {
// No answer: no backend configured, connection refused, host not found, a
// dropped connection, a request that ran past its deadline, or a call
// skipped because the backend was unreachable moments ago.
inline constexpr std::string_view unreachable = "backend.unreachable";
// An answer that is not what was asked for (not JSON, too large, too deep,
// missing fields).
inline constexpr std::string_view badAnswer = "backend.bad_answer";
// A call made in a state that does not allow it (signed out, not set up).
inline constexpr std::string_view state = "backend.state";
// An error answer of the service not told apart below.
inline constexpr std::string_view rejected = "backend.rejected";
// The row or object asked for does not exist.
inline constexpr std::string_view notFound = "backend.not_found";
// A sign-in whose account or key was not accepted.
inline constexpr std::string_view authRejected = "auth.rejected";
// The service no longer accepts the session (expired or revoked token, or a
// refresh token it refused).
inline constexpr std::string_view sessionRefused = "auth.session_refused";
// A storage upload or download whose bytes stopped moving after they had
// begun: the backend was reached, the transfer did not go through.
inline constexpr std::string_view transferStalled = "backend.transfer_stalled";
// A storage upload or download ended by its caller (TransferControl::cancel).
inline constexpr std::string_view transferCancelled = "backend.transfer_cancelled";
}  // namespace error_codes

// Which of the backend's services answered.
enum class BackendService { rest, auth, storage };

std::string_view serviceName(BackendService service);

// The backend answered with an error status: the HTTP status and the
// service's own error code and message (a PostgREST code such as "PGRST116"
// or "23505", an authentication code such as "invalid_credentials", a
// storage code such as "ResourceAlreadyExists", or its error name such as
// "Duplicate" when it gives no code). Storage errors carry the status the
// service names in the body ("statusCode"), not the HTTP status 400 they
// arrive with. The backend was reached, so this never
// counts as the backend being unreachable.
//
// code() is the stable code: "auth.rejected" for refused credentials,
// "auth.session_refused" for a session the service no longer accepts,
// "backend.not_found" for a missing row or object, "backend.rejected" for
// the rest. The classification lives here, in the is…() questions; a
// request whose context says more (a refused password sign-in) names its own
// code with withCode().
class BackendError : public foundation::CodedError {
 public:
  BackendError(BackendService service, int status, std::string serviceCode, std::string message);

  BackendService service() const { return _service; }
  int status() const { return _status; }
  // The service's own code ("PGRST301", "invalid_credentials", …; may be
  // empty).
  const std::string& serviceCode() const { return _serviceCode; }
  const std::string& message() const { return _message; }

  // The same error under another stable code (a refusal whose meaning only
  // the request that met it knows, such as a refused password sign-in).
  BackendError withCode(std::string_view code) const;

  // How long the service asked to be left alone before the next try (the
  // Retry-After of a 429 or 503, as seconds or as a date, counted from when
  // the answer came); none when it named no time.
  std::optional<std::chrono::seconds> retryAfter() const { return _retryAfter; }
  BackendError withRetryAfter(std::optional<std::chrono::seconds> pause) const;

  // A 401 of the REST interface for an access token that has expired (or
  // that it cannot use): a fresh token may pass.
  bool isExpiredToken() const { return facts().isExpiredToken(); }
  // A failure of the sign-in or of the session: any error answer of the
  // authentication service, or a REST refusal of the token (the PGRST30x
  // family, or a bare "401"). Work that needs the session stops on it.
  bool isAuthFailure() const { return facts().isAuthFailure(); }
  // The authentication service refused an account or key.
  bool isInvalidCredentials() const { return facts().isInvalidCredentials(); }
  // The row or object does not exist: 404, or PostgREST's "no row" for a
  // single-row read.
  bool isNotFound() const { return facts().isNotFound(); }
  // Whether the answer to a refresh says the refresh token is no good. Every
  // client error does, except a time-out of the request (408) and a rate
  // limit (429), which say nothing about the token; server errors never do.
  bool refusesRefreshToken() const { return facts().refusesRefreshToken(); }

 private:
  struct Facts {
    BackendService service;
    int status;
    const std::string& serviceCode;
    bool isExpiredToken() const;
    bool isAuthFailure() const;
    bool isInvalidCredentials() const;
    bool isNotFound() const;
    bool refusesRefreshToken() const;
    std::string_view stableCode() const;
  };
  Facts facts() const { return {_service, _status, _serviceCode}; }
  BackendError(std::string code, BackendService service, int status, std::string serviceCode, std::string message);

  BackendService _service;
  int _status;
  std::string _serviceCode;
  std::string _message;
  std::optional<std::chrono::seconds> _retryAfter;
};

// The request could not be carried out: connection refused, host not found,
// connection dropped mid-answer, TLS failure, no backend configured, or the
// request ran past its overall deadline. Code "backend.unreachable".
class TransportError : public foundation::CodedError {
 public:
  explicit TransportError(const std::string& message)
      : foundation::CodedError(std::string(error_codes::unreachable), message) {}
};

// The request ran past its overall deadline and was aborted.
class RequestDeadlineError : public TransportError {
 public:
  using TransportError::TransportError;
};

// A transfer (storage upload or download) whose bytes had begun to move and
// then stopped for the stall time-out; it was aborted. The backend was
// reached, so this never counts as the backend being unreachable. Code
// "backend.transfer_stalled".
class TransferStalledError : public foundation::CodedError {
 public:
  explicit TransferStalledError(const std::string& message)
      : foundation::CodedError(std::string(error_codes::transferStalled), message) {}
};

// A transfer its caller cancelled: the backend was not found wanting, so
// this never counts as the backend being unreachable.
class TransferCancelledError : public foundation::CodedError {
 public:
  explicit TransferCancelledError(const std::string& message)
      : foundation::CodedError(std::string(error_codes::transferCancelled), message) {}
};

// The backend answered with success but the body is not what was asked for
// (not JSON, or not an object where one row was asked for). Code
// "backend.bad_answer".
class ResponseFormatError : public foundation::CodedError {
 public:
  explicit ResponseFormatError(const std::string& message)
      : foundation::CodedError(std::string(error_codes::badAnswer), message) {}
};

// A call made in a state that does not allow it (signed out, not yet set up).
// Code "backend.state".
class StateError : public foundation::CodedError {
 public:
  explicit StateError(const std::string& message) : foundation::CodedError(std::string(error_codes::state), message) {}
};

// The stable code of any caught failure: the code of a CodedError,
// "backend.unreachable" for a wait that timed out, "" for anything else.
std::string errorCode(const std::exception_ptr& error);

}  // namespace remote_db
