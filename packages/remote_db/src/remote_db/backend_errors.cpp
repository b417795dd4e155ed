/*
 * Sorts a backend failure into one of the stable codes from its service, HTTP status and service
 * code. The public BackendError constructor puts these in a temporary Facts, because the base
 * class needs the code before any member exists, and delegates to the private constructor. The
 * same Facts questions answer the public is…() calls later, so code and answers rest on one set of
 * rules.
 */
#include "remote_db/backend_errors.h"

#include "foundation/async.h"

namespace remote_db {
namespace {

std::string describe(BackendService service, int status, const std::string& serviceCode, const std::string& message) {
  return "BackendError(" + std::string(serviceName(service)) + ", status " + std::to_string(status) +
         (serviceCode.empty() ? std::string() : ", code " + serviceCode) + "): " + message;
}

}  // namespace

std::string_view serviceName(BackendService service) {
  switch (service) {
    case BackendService::rest: return "rest";
    case BackendService::auth: return "auth";
    case BackendService::storage: return "storage";
  }
  return "unknown";
}

// serviceCode is copied, not moved: the arguments are evaluated in no fixed order, and Facts reads
// the same string by reference.
BackendError::BackendError(BackendService service, int status, std::string serviceCode, std::string message)
    : BackendError(std::string(Facts{service, status, serviceCode}.stableCode()), service, status, serviceCode,
                   std::move(message)) {}

BackendError::BackendError(std::string code, BackendService service, int status, std::string serviceCode,
                           std::string message)
    : foundation::CodedError(std::move(code), describe(service, status, serviceCode, message)),
      _service(service),
      _status(status),
      _serviceCode(std::move(serviceCode)),
      _message(std::move(message)) {}

// Builds a new error because the code is set through the constructor; the pause is not a
// constructor argument and must be carried over by hand.
BackendError BackendError::withCode(std::string_view code) const {
  BackendError error(std::string(code), _service, _status, _serviceCode, _message);
  error._retryAfter = _retryAfter;
  return error;
}

BackendError BackendError::withRetryAfter(std::optional<std::chrono::seconds> pause) const {
  BackendError error = *this;
  error._retryAfter = pause;
  return error;
}

bool BackendError::Facts::isExpiredToken() const {
  return status == 401 && (serviceCode == "PGRST301" || serviceCode == "PGRST303");
}

bool BackendError::Facts::isAuthFailure() const {
  if (service == BackendService::auth) return true;
  return service == BackendService::rest && (serviceCode.starts_with("PGRST30") || serviceCode == "401");
}

bool BackendError::Facts::isInvalidCredentials() const {
  return service == BackendService::auth && (serviceCode == "invalid_credentials" || serviceCode == "invalid_grant");
}

bool BackendError::Facts::isNotFound() const { return status == 404 || serviceCode == "PGRST116"; }

bool BackendError::Facts::refusesRefreshToken() const {
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

// The order decides. An auth 400 with "invalid_credentials" is also an auth failure, so
// credentials are tested first. An auth 404 means a refused session, not a missing row, while an
// auth 429 or 503 falls through to "backend.rejected".
std::string_view BackendError::Facts::stableCode() const {
  if (isInvalidCredentials()) return error_codes::authRejected;
  if (isExpiredToken() || (isAuthFailure() && (service == BackendService::rest || refusesRefreshToken()))) {
    return error_codes::sessionRefused;
  }
  if (isNotFound()) return error_codes::notFound;
  return error_codes::rejected;
}

std::string errorCode(const std::exception_ptr& error) {
  // Rethrowing a null exception_ptr is undefined, so null is answered first.
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const foundation::TimeoutException&) {
    // A request that went silent: the backend did not answer.
    return std::string(error_codes::unreachable);
  } catch (const foundation::CodedError& e) {
    return e.code();
  } catch (...) {
    return {};
  }
}

}  // namespace remote_db
