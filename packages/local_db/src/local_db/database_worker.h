#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "foundation/error.h"
#include "local_db/delayed_connection.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"

namespace local_db {

// A statement or operation on a database that is closed (or was closed
// before it could be opened).
class DatabaseClosedException : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "db.closed";
  explicit DatabaseClosedException(const std::string& message) : CodedError(kCode, message) {}
};

// The one background thread that owns the SQLite connection. Jobs run one at
// a time in the order they were queued. The file is opened, and brought to
// the current schema by the opener, before the first job runs; until the
// delayed connection is resolved, jobs wait.
class DatabaseWorker {
 public:
  // Runs on the worker thread with the session, or with none and the reason
  // the database cannot be used.
  using Job = std::function<void(Session* session, std::exception_ptr unavailable)>;
  using Opener = std::function<void(Session&)>;

  DatabaseWorker(std::shared_ptr<DelayedConnection> target, Opener opener);
  // Runs what is queued (without a connection when it was never opened) and
  // joins the thread.
  ~DatabaseWorker();
  DatabaseWorker(const DatabaseWorker&) = delete;
  DatabaseWorker& operator=(const DatabaseWorker&) = delete;

  void enqueue(Job job);
  // After the jobs queued before it, closes the connection and calls `done`
  // (on the worker thread) with the failure of closing, if any. Jobs queued
  // later fail with DatabaseClosedException.
  void enqueueClose(std::function<void(std::exception_ptr)> done);

 private:
  struct Item {
    Job job;
    std::function<void(std::exception_ptr)> close;
  };

  void run();
  void ensureOpen();

  std::shared_ptr<DelayedConnection> _target;
  Opener _opener;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Item> _queue;
  std::atomic<bool> _stopping{false};
  std::atomic<bool> _closeRequested{false};
  // Worker thread only:
  bool _openAttempted = false;
  bool _closed = false;
  std::exception_ptr _openError;
  std::unique_ptr<Connection> _connection;
  std::unique_ptr<Session> _session;
  std::thread _thread;
};

}  // namespace local_db
