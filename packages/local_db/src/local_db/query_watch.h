#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "local_db/job_result.h"
#include "local_db/session.h"
#include "local_db/sqlite.h"

namespace local_db {

class AppDatabase;

// A watched query: it runs once when it is made and again after each
// committed write to a table it reads, and says so with changed(). The
// tables it reads are the ones SQLite reports for its statements as they are
// prepared (joins, sub-queries and views included), together with any named
// when it was made. A new
// listener reads value() first, then follows changed(). Re-runs that pile up
// while one is under way collapse into one.
class QueryWatchBase : public QObject {
  Q_OBJECT

 public:
  ~QueryWatchBase() override;

  // The tables whose writes re-run the query (those read so far).
  const std::vector<std::string>& tables() const { return _tables; }
  // How many results have been delivered so far.
  int emissions() const { return _emissions; }
  bool hasValue() const { return _emissions > 0; }

 signals:
  // A new result is in value().
  void changed();
  // The query failed; the previous value stays.
  void failed(const QString& message);

 protected:
  QueryWatchBase(AppDatabase& database, std::vector<std::string> tables);
  // Runs the query on the database worker; the derived class keeps the value.
  virtual void runQuery(std::function<void(std::exception_ptr)> done) = 0;
  void refresh();
  AppDatabase* database() const { return _database.data(); }
  // Adds tables the query was seen to read.
  void addReadTables(const std::set<std::string>& read);

 private:
  friend class AppDatabase;
  // Called by the database after a commit that changed `updates`.
  void tablesChanged(const TableUpdates& updates);

  QPointer<AppDatabase> _database;
  std::vector<std::string> _tables;
  bool _running = false;
  bool _dirty = false;
  int _emissions = 0;
};

// Records, for its lifetime, the tables read by the statements a connection
// prepares or takes from its cache.
class ReadRecording {
 public:
  ReadRecording(Connection& connection, std::set<std::string>& into) : _connection(connection) {
    _connection.recordReads(&into);
  }
  ~ReadRecording() { _connection.recordReads(nullptr); }
  ReadRecording(const ReadRecording&) = delete;
  ReadRecording& operator=(const ReadRecording&) = delete;

 private:
  Connection& _connection;
};

}  // namespace local_db
