/*
 * Gives a caller two ways to put a job among an AppDatabase's statements: one queues it now and
 * awaits it, the other waits for the closing signal and queues it then.
 */
#include "local_db/own_connection.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "foundation/logger.h"
#include "local_db/app_database.h"

namespace local_db {

OwnConnection ownConnectionOf(AppDatabase& database) {
  OwnConnection own;
  own.run = [&database](std::function<void(Session&)> job) -> QCoro::Task<> {
    // The captured reference is read before the first suspension, so awaiting does not depend on
    // this closure still existing.
    auto running = database.run([job = std::move(job)](Session& s) { job(s); });
    co_await std::move(running);
  };
  own.beforeClose = [&database](std::function<void(Session&)> job) {
    // Queued as the close begins (closing() comes before the close's own
    // turn), so that it runs after every statement issued before.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        &database, &AppDatabase::closing, &database,
        [&database, connection, job = std::move(job)] {
          // The handle is shared because connect returns it only after this lambda is built;
          // disconnecting first keeps a repeated signal from queuing the job twice.
          QObject::disconnect(*connection);
          database.submit<void>([job](Session& s) { job(s); }, [](foundation::Outcome<void>&& outcome) {
            if (!outcome.failed()) return;
            try {
              // Rethrown just to read its message, as nobody awaits this statement.
              std::rethrow_exception(outcome.error());
            } catch (const std::exception& e) {
              foundation::logger().w("local_db: the last statement before the close failed", std::string(e.what()));
            }
          });
        },
        Qt::DirectConnection);
  };
  return own;
}

}  // namespace local_db
