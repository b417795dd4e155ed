#pragma once

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/async.h"

namespace local_db {

// The database file that a connection will open, known later than the
// connection is made: `connect` returns at once and resolves the folder and
// the seed file on the event loop afterwards. The database worker waits for
// it before its first statement.
class DelayedConnection {
 public:
  // Not resolved yet.
  static std::shared_ptr<DelayedConnection> pending();
  // Already known.
  static std::shared_ptr<DelayedConnection> forFile(std::filesystem::path file);

  void resolve(std::filesystem::path file);
  // Every statement of the database then fails with this error.
  void fail(std::exception_ptr error);

  using Outcome = foundation::Outcome<std::filesystem::path>;
  // Blocks until the file is known, the connection failed, or `cancelled`
  // returns true after a wake(). Returns nothing when cancelled.
  std::optional<Outcome> wait(const std::function<bool()>& cancelled);
  // Wakes a waiter so that it checks its cancel condition again.
  void wake();

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::optional<Outcome> _outcome;
};

}  // namespace local_db
