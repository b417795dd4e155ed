#include "remote_db/backend_errors.h"

#include "foundation/error_hooks.h"

namespace remote_db {

std::string_view serviceName(BackendService service) {
  switch (service) {
    case BackendService::rest: return "rest";
    case BackendService::auth: return "auth";
    case BackendService::storage: return "storage";
  }
  return "unknown";
}

BackendError::BackendError(BackendService service, int status, std::string code, std::string message)
    : std::runtime_error("BackendError(" + std::string(serviceName(service)) + ", status " + std::to_string(status) +
                         (code.empty() ? std::string() : ", code " + code) + "): " + message),
      _service(service),
      _status(status),
      _code(std::move(code)),
      _message(std::move(message)) {}

std::string errorMessage(const std::exception_ptr& error) { return foundation::errorText(error); }

}  // namespace remote_db
