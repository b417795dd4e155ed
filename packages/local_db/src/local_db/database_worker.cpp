/*
 * Runs queued items in order on one thread, which alone touches the connection and session.
 * Callers share with it the queue, guarded by the mutex, and two atomic flags that can end its
 * wait for the file. The opening waits for the first job; a close item drops session and
 * connection, and later jobs get an error instead of a session.
 */
#include "local_db/database_worker.h"

namespace local_db {

// The thread is the last member, so run() starts with the others already built.
DatabaseWorker::DatabaseWorker(std::shared_ptr<DelayedConnection> target, Opener opener)
    : _target(std::move(target)), _opener(std::move(opener)), _thread([this] { run(); }) {}

DatabaseWorker::~DatabaseWorker() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _wake.notify_all();
  // The worker may be blocked on the file instead of the queue, so both waits are woken.
  _target->wake();
  _thread.join();
}

void DatabaseWorker::enqueue(Job job) {
  {
    std::lock_guard lock(_mutex);
    _queue.push_back({std::move(job), nullptr});
  }
  _wake.notify_one();
}

void DatabaseWorker::enqueueClose(std::function<void(std::exception_ptr)> done) {
  {
    std::lock_guard lock(_mutex);
    _queue.push_back({nullptr, std::move(done)});
    _closeRequested = true;
  }
  _wake.notify_one();
  // A worker still waiting for its file gives up: nothing will be opened.
  _target->wake();
}

void DatabaseWorker::ensureOpen() {
  if (_openAttempted) return;
  // Set before trying: a failed opening is not retried, and later jobs get the same error.
  _openAttempted = true;
  auto outcome = _target->wait([this] { return _stopping.load() || _closeRequested.load(); });
  if (!outcome) {
    _openError = std::make_exception_ptr(DatabaseClosedException("The database was closed before it was opened"));
    return;
  }
  if (outcome->failed()) {
    _openError = outcome->error();
    return;
  }
  try {
    _connection = Connection::open(outcome->take());
    _session = std::make_unique<Session>(*_connection);
    _opener(*_session);
    // Nobody watches before the first statement; the opening's own writes
    // are not news.
    _session->takeCommittedUpdates();
  } catch (...) {
    _openError = std::current_exception();
    // The session was built on the connection, so it goes first.
    _session.reset();
    _connection.reset();
  }
}

void DatabaseWorker::run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping.load() || !_queue.empty(); });
      // Stopping ends the loop only once the queue is drained.
      if (_queue.empty()) return;
      item = std::move(_queue.front());
      _queue.pop_front();
    }
    if (item.close) {
      std::exception_ptr failure;
      try {
        _session.reset();
        _connection.reset();
      } catch (...) {
        failure = std::current_exception();
      }
      _closed = true;
      item.close(failure);
      continue;
    }
    if (_closed) {
      item.job(nullptr, std::make_exception_ptr(DatabaseClosedException("The database is closed")));
      continue;
    }
    ensureOpen();
    if (_session) {
      item.job(_session.get(), nullptr);
    } else {
      item.job(nullptr, _openError);
    }
  }
}

}  // namespace local_db
