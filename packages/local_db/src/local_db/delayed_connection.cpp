/*
 * Hands one outcome, a path or an error, to threads blocked in wait(). The first resolve() or
 * fail() settles it for good; later calls change nothing.
 */
#include "local_db/delayed_connection.h"

namespace local_db {

std::shared_ptr<DelayedConnection> DelayedConnection::pending() { return std::make_shared<DelayedConnection>(); }

std::shared_ptr<DelayedConnection> DelayedConnection::forFile(std::filesystem::path file) {
  auto connection = pending();
  connection->resolve(std::move(file));
  return connection;
}

void DelayedConnection::resolve(std::filesystem::path file) {
  {
    std::lock_guard lock(_mutex);
    if (_outcome) return;
    _outcome.emplace();
    _outcome->setValue(std::move(file));
  }
  _changed.notify_all();
}

void DelayedConnection::fail(std::exception_ptr error) {
  {
    std::lock_guard lock(_mutex);
    if (_outcome) return;
    _outcome = Outcome::failure(std::move(error));
  }
  _changed.notify_all();
}

std::optional<DelayedConnection::Outcome> DelayedConnection::wait(const std::function<bool()>& cancelled) {
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [&] { return _outcome.has_value() || cancelled(); });
  // An outcome already set is returned even when cancelled() is true.
  return _outcome;
}

// Passing through the lock keeps the notification from falling between a waiter's check and its
// sleep; set the cancel flag before calling.
void DelayedConnection::wake() {
  { std::lock_guard lock(_mutex); }
  _changed.notify_all();
}

}  // namespace local_db
