#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace remote_db {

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
class BackendError : public std::runtime_error {
 public:
  BackendError(BackendService service, int status, std::string code, std::string message);

  BackendService service() const { return _service; }
  int status() const { return _status; }
  const std::string& code() const { return _code; }
  const std::string& message() const { return _message; }

 private:
  BackendService _service;
  int _status;
  std::string _code;
  std::string _message;
};

// The request could not be carried out: connection refused, host not found,
// connection dropped mid-answer, TLS failure, or no backend configured.
class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The backend answered with success but the body is not what was asked for
// (not JSON, or not an object where one row was asked for).
class ResponseFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace remote_db

namespace remote_db {

// A call made in a state that does not allow it (signed out, not yet set up).
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The message of a caught failure, for log lines ("unknown failure" for a
// failure that is not a std::exception).
std::string errorMessage(const std::exception_ptr& error);

}  // namespace remote_db
