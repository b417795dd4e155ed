/*
 * Turns uncaught errors into JSON rows and sends them one at a time through an exchangeable
 * sender. The process-wide hooks call report(), which clips the texts, skips a fingerprint it has
 * already seen and queues a row; flush() then starts runFlush(), which sends from the front of the
 * queue until it is empty or a delivery fails. Attaching a sender, and each session change of an
 * attached client, also starts a flush. The hooks and a suspended flush can outlive the reporter,
 * so both check a lifetime token before touching its members.
 */
#include "app_version/error_reporter.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <QtGlobal>

#include "app_version/app_version.h"
#include "foundation/async.h"
#include "foundation/error_hooks.h"
#include "remote_db/backend_client.h"
#include "remote_db/backend_errors.h"
#include "shared_kernel/text.h"

namespace app_version {
namespace {

// Not owned; the destructor clears it when the reporter being destroyed is still the installed
// one.
ErrorReporter* gInstalled = nullptr;

}  // namespace

ErrorReporter::ErrorReporter(foundation::Clock& clock, std::optional<std::int64_t> build)
    : _clock(clock), _build(build) {}

ErrorReporter::~ErrorReporter() {
  _lifetime.end();
  // The session handler captures this, so it must be cut before the members go away.
  QObject::disconnect(_authSubscription);
  if (gInstalled == this) gInstalled = nullptr;
}

ErrorReporter* installErrorReporter(ErrorReporter* reporter) { return std::exchange(gInstalled, reporter); }

void ErrorReporter::hookIntoProcess() {
  // Chaining a second time would wrap this reporter's own hooks and call report() twice for one
  // error.
  if (!_chained) {
    _chained = true;
    chainIntoHooks();
    setBuild(currentBuildNumber());
  }
}

ErrorReporter* ErrorReporter::instance() {
  if (!gInstalled) qFatal("ErrorReporter: none installed by the program");
  return gInstalled;
}

void ErrorReporter::chainIntoHooks() {
  const auto alive = _lifetime.token();
  // The hook found here runs after report() and its return value becomes the answer of the chain,
  // even once the reporter is gone.
  auto previousFramework = foundation::frameworkErrorHook();
  foundation::setFrameworkErrorHook(
      [this, alive, previousFramework](std::exception_ptr error, const std::string& stack) {
        if (alive) report(error, stack, kToolkitContext);
        if (previousFramework) return previousFramework(error, stack);
        foundation::writeErrorToConsole("", error, stack);
        return true;
      });
  auto previousAsync = foundation::asyncErrorHook();
  foundation::setAsyncErrorHook([this, alive, previousAsync](std::exception_ptr error, const std::string& stack) {
    if (alive) report(error, stack, "async");
    if (previousAsync) return previousAsync(error, stack);
    foundation::writeErrorToConsole("Uncaught error: ", error, stack);
    return true;
  });
}

std::string ErrorReporter::clip(const std::string& text, std::size_t limit) {
  return text.size() > limit ? text.substr(0, limit) : text;
}

std::string ErrorReporter::fingerprintOf(std::exception_ptr error, const std::string& stack) {
  std::string where;
  std::istringstream lines(stack);
  int kept = 0;
  // Takes the first three non-blank lines, trimmed and joined with " | ". The message plays no
  // part then, so errors of one type from the same place count as one even when their texts
  // differ.
  for (std::string line; kept < 3 && std::getline(lines, line);) {
    line = std::string(shared_kernel::trimmed(line));
    if (line.empty()) continue;
    if (kept++ > 0) where += " | ";
    where += line;
  }
  // Without any stack line the first line of the message tells errors apart, as in
  // "std::runtime_error: first".
  if (where.empty()) {
    const std::string message = foundation::errorText(error);
    where = message.substr(0, message.find('\n'));
  }
  return clip(foundation::errorTypeName(error) + ": " + where, kFingerprintLimit);
}

void ErrorReporter::report(std::exception_ptr error, const std::string& stack, const std::string& context) {
  // A sender may raise an error that comes back here through the hooks while the first report is
  // still running; dropping it prevents endless recursion.
  if (_reporting) return;
  _reporting = true;
  try {
    const std::string message = clip(foundation::errorText(error), kMessageLimit);
    const std::string stackText = clip(stack, kStackLimit);
    const std::string fingerprint = fingerprintOf(error, stackText);
    // The fingerprint is recorded before sending, so a refused row is not queued again by a repeat
    // of its error. After kMaxFingerprints distinct errors, new ones are ignored.
    if (!_seen.contains(fingerprint) && _seen.size() < kMaxFingerprints) {
      _seen.insert(fingerprint);
      remote_db::Json row = remote_db::Json::object();
      row["application"] = kApplicationId;
      row["build"] = _build ? remote_db::Json(*_build) : remote_db::Json(nullptr);
      row["platform"] = kPlatform;
      row["context"] = context;
      row["occurred_at"] = _clock.nowUtc().toIso8601();
      row["fingerprint"] = fingerprint;
      row["message"] = message;
      row["stack"] = stackText;
      _queue.push_back(std::move(row));
      flush();
    }
  } catch (...) {
  }
  _reporting = false;
}

void ErrorReporter::attach(remote_db::BackendClient& client) {
  QPointer<remote_db::BackendClient> guarded(&client);
  QObject::disconnect(_authSubscription);
  _sender = [guarded](remote_db::Json row) -> QCoro::Task<> {
    // A destroyed client leaves the QPointer null and is treated like a missing session: the throw
    // keeps the row queued.
    if (!guarded || !guarded->currentSession()) throw remote_db::StateError("nobody is signed in");
    auto inserting = guarded->from("client_error").insert(std::move(row)).execute();
    co_await std::move(inserting);
  };
  _authSubscription = QObject::connect(&client, &remote_db::BackendClient::sessionChanged, [this] { flush(); });
  flush();
}

void ErrorReporter::attach(Sender sender) {
  // This sender has no session to watch, so a failed row waits for the next report or an explicit
  // flush.
  QObject::disconnect(_authSubscription);
  _sender = std::move(sender);
  flush();
}

void ErrorReporter::flush() {
  // Two loops at once would send the same front row twice and remove one too many.
  if (!_sender || _flushing) return;
  _flushing = true;
  // Failures are handled inside; nothing may escape into the error hooks.
  runFlush();
}

QCoro::Task<> ErrorReporter::runFlush() {
  const auto alive = _lifetime.token();
  while (!_queue.empty()) {
    remote_db::Json& head = _queue.front();
    // Rows queued before setBuild() carry a null build; it is filled in just before sending.
    if (head["build"].is_null() && _build) head["build"] = *_build;
    // The sender gets a copy, because the queued row must survive a failed delivery.
    remote_db::Json row = head;
    try {
      auto sending = _sender(std::move(row));
      co_await std::move(sending);
    } catch (const remote_db::BackendError&) {
      // Refused by the backend: dropped for good, like a sent row.
    } catch (...) {
      // Not delivered: it and the rows behind it wait for the next flush.
      if (alive) _flushing = false;
      co_return;
    }
    // The reporter may have been destroyed during the wait; its queue must not be touched then.
    if (!alive) co_return;
    _queue.pop_front();
  }
  _flushing = false;
}

}  // namespace app_version
