/*
 * Puts a worker behind the database object and brings its results back to the thread that made it.
 * Completions are queued to a delivery context, where committed table changes reach the watchers
 * before the caller's own callback runs. Watches rerun their query when a table they read has
 * changed. Shutting down follows an order: mark closed, end the worker, hand over what it posted,
 * and only then drop the context and detach the watchers.
 */
#include "local_db/app_database.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>

#include <sqlite3.h>

#include "foundation/logger.h"
#include "local_db/database_files.h"
#include "local_db/database_identity.h"

namespace local_db {
namespace {

// Opens the schema; a file its integrity check finds damaged is noted as
// such before the failure goes on, so the start can tell it.
void openNotingDamage(Session& session) {
  try {
    schema::open(session);
  } catch (const schema::DamagedDatabaseException&) {
    const char* file = sqlite3_db_filename(session.connection().handle(), "main");
    // The name is empty for a database without a file, such as one in memory, and then there is
    // nothing to note.
    if (file && *file) noteDamagedAtOpening(file);
    throw;
  }
}

}  // namespace

AppDatabase::AppDatabase(std::shared_ptr<DelayedConnection> connection, QObject* parent)
    : QObject(parent),
      DatabaseTables(*this),
      _deliveryContext(std::make_unique<QObject>()),
      _worker(std::make_unique<DatabaseWorker>(std::move(connection), openNotingDamage)) {}

// `installation` is captured by reference and used on the worker at the opening, so it must live
// until then. A failure to open goes on to the worker, while a failed claim is only logged.
AppDatabase::AppDatabase(std::shared_ptr<DelayedConnection> connection, foundation::DataProtection& installation,
                         QObject* parent)
    : QObject(parent),
      DatabaseTables(*this),
      _deliveryContext(std::make_unique<QObject>()),
      _worker(std::make_unique<DatabaseWorker>(std::move(connection), [&installation](Session& session) {
        openNotingDamage(session);
        try {
          claimForInstallation(session, installation);
        } catch (const std::exception& e) {
          // The database works all the same; the next opening tries again.
          foundation::logger().w(std::string("local_db: the database's identity could not be claimed: ") + e.what());
        }
      })) {}

AppDatabase::~AppDatabase() {
  // Set first, so that finishJobs emits no closing() from a dying object and deliver() leaves the
  // watchers alone, while awaiting tasks still get their results.
  _destroying = true;
  finishJobs();
  _deliveryContext.reset();
  // Watches may outlive the database; without the pointer their refresh returns and their
  // destructor skips removeWatcher.
  for (QueryWatchBase* watcher : _watchers) watcher->_database = nullptr;
}

void AppDatabase::finishJobs() {
  if (!_closed && !_destroying) emit closing();
  _closed = true;
  // The worker runs or fails what is queued; their completions are posted
  // to the delivery context and handed over here, so no awaiting task is
  // left hanging.
  _worker.reset();
  QCoreApplication::sendPostedEvents(_deliveryContext.get(), QEvent::MetaCall);
}

// Queued even when called on the receiving thread, so a callback never runs inside the call that
// posted it.
void AppDatabase::post(std::function<void()> function) {
  QMetaObject::invokeMethod(_deliveryContext.get(), std::move(function), Qt::QueuedConnection);
}

void AppDatabase::deliver(const TableUpdates& updates) {
  if (updates.empty() || _destroying) return;
  // A watcher may be removed (or add another) while we call them.
  const std::vector<QueryWatchBase*> watchers = _watchers;
  // Goes over a copy and looks each watcher up again first: one removed by an earlier call is
  // skipped without being touched, one added waits for the next update.
  for (QueryWatchBase* watcher : watchers) {
    if (std::find(_watchers.begin(), _watchers.end(), watcher) != _watchers.end()) watcher->tablesChanged(updates);
  }
}

void AppDatabase::addWatcher(QueryWatchBase* watcher) { _watchers.push_back(watcher); }

void AppDatabase::removeWatcher(QueryWatchBase* watcher) {
  _watchers.erase(std::remove(_watchers.begin(), _watchers.end(), watcher), _watchers.end());
}

QCoro::Task<> AppDatabase::close() {
  if (_closed) co_return;
  emit closing();
  // Set before the close is queued, so nothing can be issued behind it.
  _closed = true;
  auto closed = foundation::Pending<void>::make();
  _worker->enqueueClose([this, closed](std::exception_ptr failure) {
    post([closed, failure] {
      if (failure) {
        closed->fail(failure);
      } else {
        closed->complete();
      }
    });
  });
  auto waited = closed->wait();
  co_await waited;
}

// ---------------------------------------------------------------- QueryWatchBase

QueryWatchBase::QueryWatchBase(AppDatabase& database, std::vector<std::string> tables)
    : _database(&database), _tables(std::move(tables)) {
  database.addWatcher(this);
}

QueryWatchBase::~QueryWatchBase() {
  if (_database) _database->removeWatcher(this);
}

void QueryWatchBase::addReadTables(const std::set<std::string>& read) {
  for (const std::string& table : read) {
    if (std::find(_tables.begin(), _tables.end(), table) == _tables.end()) _tables.push_back(table);
  }
}

void QueryWatchBase::tablesChanged(const TableUpdates& updates) {
  for (const TableUpdate& update : updates) {
    if (std::find(_tables.begin(), _tables.end(), update.table) != _tables.end()) {
      refresh();
      return;
    }
  }
}

// Runs one query at a time: three writes during a run only set _dirty, and one more run follows
// for them all.
void QueryWatchBase::refresh() {
  if (!_database || _database->isClosed()) return;
  if (_running) {
    _dirty = true;
    return;
  }
  _running = true;
  _dirty = false;
  QPointer<QueryWatchBase> self(this);
  runQuery([self](std::exception_ptr error) {
    if (!self) return;
    self->_running = false;
    if (error) {
      QString message;
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        message = QString::fromStdString(e.what());
      } catch (...) {
        message = QStringLiteral("unknown failure");
      }
      emit self->failed(message);
    } else {
      ++self->_emissions;
      emit self->changed();
    }
    // A slot of changed() or failed() may have deleted the watch, so the pointer is tested again.
    if (self && self->_dirty) self->refresh();
  });
}

}  // namespace local_db
