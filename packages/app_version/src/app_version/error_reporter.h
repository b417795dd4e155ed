#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <QMetaObject>
#include <QPointer>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/clock.h"

namespace remote_db {
class BackendClient;
}

namespace app_version {

// Collects the errors nothing else caught and sends each distinct one once
// per run to the backend table "client_error". Rows queue in memory until a
// backend client is attached and someone is signed in; a row the backend
// refuses is dropped, any other failure keeps it (and those behind it) for
// the next sign-in change or report. Never throws, never shows anything.
class ErrorReporter {
 public:
  static constexpr std::size_t kMaxFingerprints = 20;
  static constexpr std::size_t kMessageLimit = 2000;
  static constexpr std::size_t kStackLimit = 8000;
  static constexpr std::size_t kFingerprintLimit = 300;
  // The context of errors the UI toolkit reports.
  static constexpr const char* kToolkitContext = "qt";
  static constexpr const char* kPlatform = "linux";

  // Sends one row; throws on failure (a remote_db::BackendError when the
  // backend refused it).
  using Sender = std::function<QCoro::Task<>(nlohmann::ordered_json row)>;

  explicit ErrorReporter(foundation::Clock& clock = foundation::Clock::system(),
                         std::optional<std::int64_t> build = std::nullopt);
  ~ErrorReporter();
  ErrorReporter(const ErrorReporter&) = delete;
  ErrorReporter& operator=(const ErrorReporter&) = delete;

  // Chains this reporter (the process's, the one the composition root
  // installed) in front of the toolkit and asynchronous error hooks and
  // reads the build number; later calls do nothing.
  void hookIntoProcess();
  // The process's reporter, as the composition root installed it (never
  // null); with none installed it stops the program with a message.
  static ErrorReporter* instance();

  // Chains this reporter into the two process-wide hooks.
  void chainIntoHooks();

  // Sends through `client` from now on: what is queued now, and again on
  // every change of its session.
  void attach(remote_db::BackendClient& client);
  // Sends through `sender` (tests, or another transport).
  void attach(Sender sender);

  void report(std::exception_ptr error, const std::string& stack, const std::string& context);

  void setBuild(std::optional<std::int64_t> build) { _build = build; }
  std::size_t queued() const { return _queue.size(); }

  static std::string fingerprintOf(std::exception_ptr error, const std::string& stack);
  static std::string clip(const std::string& text, std::size_t limit);

  // Starts sending queued rows (single-flight; nobody waits for it).
  void flush();

 private:
  QCoro::Task<> runFlush();

  foundation::Clock& _clock;
  std::optional<std::int64_t> _build;
  Sender _sender;
  std::set<std::string> _seen;
  std::deque<nlohmann::ordered_json> _queue;
  bool _flushing = false;
  bool _reporting = false;
  bool _chained = false;
  QMetaObject::Connection _authSubscription;
  foundation::Lifetime _lifetime;
};

// Makes `reporter` (may be none) the one ErrorReporter::instance() returns
// and returns the one it replaces. Only the composition root calls this
// (services::ProcessWide).
ErrorReporter* installErrorReporter(ErrorReporter* reporter);

}  // namespace app_version
