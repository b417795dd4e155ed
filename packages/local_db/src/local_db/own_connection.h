#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

#include "local_db/session.h"

namespace local_db {

class AppDatabase;

// The program's own connection to the database in use, for a replace that
// keeps that database from every other connection from its last check to
// the close (PreparedCarry::holdAndRefresh).
struct OwnConnection {
  // Runs `job` among the connection's statements, on its thread, and
  // awaits it; fails as the job fails (DatabaseClosedException when the
  // connection is closed).
  std::function<QCoro::Task<>(std::function<void(Session&)>)> run;
  // Has `job` run once as the connection's last statement before it
  // closes (its failure is logged).
  std::function<void(std::function<void(Session&)>)> beforeClose;
};

// The OwnConnection of `database`, which outlives what is done with it.
OwnConnection ownConnectionOf(AppDatabase& database);

}  // namespace local_db
