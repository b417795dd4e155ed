#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/data_protection.h"
#include "local_db/database_worker.h"
#include "local_db/delayed_connection.h"
#include "local_db/query_watch.h"
#include "local_db/schema.h"
#include "local_db/session.h"
#include "local_db/tables/database_tables.h"

namespace local_db {

template <typename T>
class QueryWatch;
class DatabaseManagers;

// The local database: the 41 table objects, the background connection and
// the schema steps that run before its first statement. Statements run one
// at a time, in the order they were issued, on the worker thread; callers
// await their results as tasks on the thread that made the database.
class AppDatabase : public QObject, public DatabaseTables {
  Q_OBJECT

 public:
  static constexpr int kSchemaVersion = schema::kSchemaVersion;

  explicit AppDatabase(std::shared_ptr<DelayedConnection> connection, QObject* parent = nullptr);
  // The database in use of this installation (`installation` its data
  // protection): at the opening, a database whose seal does not open here
  // takes an identity of its own (claimForInstallation, database_identity.h).
  AppDatabase(std::shared_ptr<DelayedConnection> connection, foundation::DataProtection& installation,
              QObject* parent = nullptr);
  // Runs what is queued, fails what cannot run and delivers every result
  // before it returns.
  ~AppDatabase() override;

  // Runs `job(Session&)` on the worker and gives its result. The job is
  // moved to the worker, never copied, so it may carry large batches.
  template <typename F>
  QCoro::Task<std::invoke_result_t<F&, Session&>> run(F job) {
    using R = std::invoke_result_t<F&, Session&>;
    if (_closed) throw DatabaseClosedException("The database is closed");
    auto pending = foundation::Pending<R>::make();
    submit<R>(shared(std::move(job)),
              [pending](foundation::Outcome<R>&& outcome) { pending->settle(std::move(outcome)); });
    auto waited = pending->consume();
    if constexpr (std::is_void_v<R>) {
      co_await waited;
    } else {
      R result = co_await waited;
      co_return result;
    }
  }

  // Runs `job(Session&)` inside one transaction ("BEGIN IMMEDIATE" ...).
  template <typename F>
  QCoro::Task<std::invoke_result_t<F&, Session&>> transaction(F job) {
    using R = std::invoke_result_t<F&, Session&>;
    auto body = std::make_shared<F>(std::move(job));
    auto task = run([body](Session& session) { return session.transaction([&] { return (*body)(session); }); });
    if constexpr (std::is_void_v<R>) {
      co_await std::move(task);
    } else {
      R result = co_await std::move(task);
      co_return result;
    }
  }

  // Watches `query` over `tables`: it runs now and after each committed
  // write to one of them.
  template <typename T>
  std::unique_ptr<QueryWatch<T>> watch(std::vector<std::string> tables, std::function<T(Session&)> query) {
    return std::unique_ptr<QueryWatch<T>>(new QueryWatch<T>(*this, std::move(tables), std::move(query)));
  }

  // Runs `job` on the worker and then `done` on this thread. After close,
  // `done` gets DatabaseClosedException.
  template <typename R>
  void submit(std::function<R(Session&)> job, std::function<void(foundation::Outcome<R>&&)> done);

  // A new holder of the query managers over this database
  // (local_db/managers.h).
  DatabaseManagers managers();

  // Closes the connection after the statements issued before; later
  // statements fail with DatabaseClosedException. closing() is emitted
  // first.
  QCoro::Task<> close();
  bool isClosed() const { return _closed; }

  // What the destructor does to the work still under way, done now, as the
  // program ends and before those who await it go: later statements fail
  // at once with DatabaseClosedException, what is queued runs (or fails when
  // the file was never opened), and every result, a close's too, is
  // delivered before this returns. Waits for a statement running on the
  // worker to end. A later call delivers only what failed since.
  void finishJobs();

 signals:
  // The database is about to close (close(), finishJobs()): what reads it
  // stops now; statements issued from here on fail.
  void closing();

 private:
  friend class QueryWatchBase;
  void post(std::function<void()> function);
  void deliver(const TableUpdates& updates);
  void addWatcher(QueryWatchBase* watcher);
  void removeWatcher(QueryWatchBase* watcher);

  // A callable that shares `job` instead of copying it.
  template <typename F>
  static std::function<std::invoke_result_t<F&, Session&>(Session&)> shared(F job) {
    auto held = std::make_shared<F>(std::move(job));
    return [held](Session& session) { return (*held)(session); };
  }

  std::unique_ptr<QObject> _deliveryContext;
  std::unique_ptr<DatabaseWorker> _worker;
  std::vector<QueryWatchBase*> _watchers;
  bool _closed = false;
  bool _destroying = false;
};

// A watched query with a result of type T.
template <typename T>
class QueryWatch final : public QueryWatchBase {
 public:
  // The latest result; empty until the first run has finished.
  const std::optional<T>& value() const { return _value; }

 protected:
  void runQuery(std::function<void(std::exception_ptr)> done) override {
    using Run = std::pair<T, std::set<std::string>>;
    QPointer<QueryWatch<T>> self(this);
    std::function<Run(Session&)> recorded = [query = _query](Session& session) {
      std::set<std::string> read;
      std::optional<T> value;
      {
        ReadRecording recording(session.connection(), read);
        value.emplace(query(session));
      }
      return Run(std::move(*value), std::move(read));
    };
    database()->template submit<Run>(std::move(recorded), [self, done](foundation::Outcome<Run>&& result) {
      if (!self) return;
      if (!result.failed()) {
        Run run = result.take();
        self->addReadTables(run.second);
        self->_value = std::move(run.first);
      }
      done(result.error());
    });
  }

 private:
  friend class AppDatabase;
  QueryWatch(AppDatabase& database, std::vector<std::string> tables, std::function<T(Session&)> query)
      : QueryWatchBase(database, std::move(tables)), _query(std::move(query)) {
    refresh();
  }

  std::function<T(Session&)> _query;
  std::optional<T> _value;
};

template <typename R>
void AppDatabase::submit(std::function<R(Session&)> job, std::function<void(foundation::Outcome<R>&&)> done) {
  if (_closed || _destroying) {
    auto failure = std::make_exception_ptr(DatabaseClosedException("The database is closed"));
    post([done, failure] { done(foundation::Outcome<R>::failure(failure)); });
    return;
  }
  _worker->enqueue([this, job = std::move(job), done = std::move(done)](Session* session,
                                                                         std::exception_ptr unavailable) {
    auto result = std::make_shared<foundation::Outcome<R>>(foundation::Outcome<R>::capture([&]() -> R {
      if (!session) std::rethrow_exception(unavailable);
      return job(*session);
    }));
    // Writes that committed count even when the job failed afterwards.
    TableUpdates committed = session ? session->takeCommittedUpdates() : TableUpdates{};
    post([this, done, result, committed] {
      deliver(committed);
      done(std::move(*result));
    });
  });
}

}  // namespace local_db
