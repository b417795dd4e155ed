#include "services/backend/backend_install.h"

#include <memory>
#include <optional>

#include "app_version/app_version.h"
#include "foundation/async.h"
#include "foundation/logger.h"
#include "local_db/database_files.h"
#include "local_db/session.h"
#include "services/process/failure_notices.h"
#include "services/backend/backend_catch_up.h"
#include "services/backend/harvest_sync.h"
#include "services/backend/machine_account_backend.h"
#include "services/backend/machine_session.h"

namespace services {
namespace {

using program::awaited;
using program::now;
using program::Program;
using program::started;

constexpr const char* kPairingUnusable = "notice.pairingUnusable";

// A local database that cannot be opened (a damaged file, or a folder that
// cannot be written) is told on screen once and left as it is; what needs
// no database, printing first, goes on. So is one that the opening set
// aside for what it held (triggers or views, tables of another form), and
// one that it could not set aside and so did not open.
QCoro::Task<> checkLocalDatabase(Program& program) {
  Program* p = &program;
  auto& database = p->get<quorvane_api::QuorvaneClient>().localDatabase().database();
  const auto alive = p->lifetime().token();
  std::optional<std::string> failure;
  std::string code;
  try {
    auto probing = database.run([](local_db::Session& s) { s.select("SELECT 1"); });
    co_await std::move(probing);
  } catch (const std::exception& e) {
    failure = e.what();
    if (const auto* coded = dynamic_cast<const foundation::CodedError*>(&e)) code = coded->code();
  }
  if (!alive) co_return;
  if (!failure) {
    // The file was set aside and a new one started: the machine is paired
    // no more, and the operator is told why.
    if (local_db::databaseSetAsideAtStart()) failureNotices(*p).tell("notice.databaseSetAside");
    co_return;
  }
  foundation::logger().e("local database: cannot be opened, left as it is", *failure);
  if (code == local_db::DatabaseNotSetAsideException::kCode) {
    failureNotices(*p).tell("notice.databaseNotSetAside");
    co_return;
  }
  // No later start changes it (the file could not be set aside, or the
  // opening found it damaged): told until the operator acts on it (the
  // database dialog's way forward).
  if (code == local_db::DatabaseNotSetAsideException::kLasting || local_db::databaseNotSetAsideAtStart()) {
    const auto cause = local_db::databaseNotSetAsideAtStart();
    const char* id = cause == local_db::NotSetAsideCause::rows      ? kDatabaseNotOpenedRows
                     : cause == local_db::NotSetAsideCause::missing ? kDatabaseNotOpenedMissing
                     : cause == local_db::NotSetAsideCause::module  ? kDatabaseNotOpenedModule
                     : cause == local_db::NotSetAsideCause::damaged ? kDatabaseNotOpenedDamaged
                                                                    : kDatabaseNotOpenedOther;
    failureNotices(*p).tell(id, FailureNotices::Life::lasting);
    co_return;
  }
  const auto folder = local_db::resolvedDatabaseFolder();
  failureNotices(*p).tell(folder && folderCanBeWritten(*folder) ? "notice.databaseDamaged" : "notice.homeNotWritable");
}

}  // namespace

void tellPairingUnusable(FailureNotices& notices, MachineSession& session) {
  // The state it tells of lasts until the machine is paired again.
  notices.tell(kPairingUnusable, FailureNotices::Life::lasting);
  QObject::connect(&session, &MachineSession::changed, &notices, [&notices](const MachineSession::Account& account) {
    if (account) notices.withdraw(kPairingUnusable);
  });
}

void tellStuckRows(FailureNotices& notices, quorvane_api::StuckRows& stuck) {
  const auto noticeOf = [](const quorvane_api::StuckRows::Row& row) {
    return std::string(kOutboxRowHeld) + "." + row.outbox + ":" + row.id;
  };
  stuck.onStuck = [&notices, noticeOf](const quorvane_api::StuckRows::Row& row) {
    notices.tell(noticeOf(row), {.textId = std::string(kOutboxRowHeld) + "." + row.outbox, .args = {row.label}},
                 FailureNotices::Life::lasting);
  };
  stuck.onTaken = [&notices, noticeOf](const quorvane_api::StuckRows::Row& row) { notices.withdraw(noticeOf(row)); };
}

void installBackend(Program& program, BackendConnection::Setup setup) {
  Program* p = &program;
  // The session first: what the client's work publishes outlives the client.
  auto& session = program.make<MachineSession>();
  program.provide(session);
  auto& connection = program.make<BackendConnection>(std::move(setup));
  program.provide(connection);
  // The client's work ends and its database closes before the parts go.
  program.addShutdown("backend client", [&connection] { return connection.dispose(); });
  // When that was cut short, the database jobs still queued or running end
  // before the parts made after the database, which await them, go (their
  // results were delivered only by the database's destruction, into parts
  // already gone). Added first, so it runs after the backend requests'
  // stop below: what those requests' callers still ask of the database is
  // delivered too.
  program.addFinalStop("database jobs", [&connection] { connection.finishDatabaseJobs(); });
  // Whatever still waits on a backend request when the parts go (a sync of
  // the setting proposals, of the harvest objects, a pairing) ends first:
  // the parts made after the connection, which those requests resume into,
  // go before it.
  program.addFinalStop("backend requests", [&connection] { connection.close(); });

  auto& plan = program.startup();
  plan.add(now("backend client", [p, &connection, &session] {
    quorvane_api::QuorvaneClient& client = connection.client();
    p->provide(client);
    p->provide(connection.backend());
    auto& sync = p->make<HarvestSync>(client, session);
    p->provide(sync);
    p->provide(p->make<BackendCatchUp>(client, session, sync));
    tellStuckRows(failureNotices(*p), client.outboxPasses().stuckRows());
    foundation::startDetached(checkLocalDatabase(*p), "local database check");
  }));
  plan.add(started("session restore", [p, &session]() -> QCoro::Task<> {
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    auto& catchUp = p->get<BackendCatchUp>();
    const auto alive = p->lifetime().token();
    auto restoring = program::restoreSessionThen<quorvane_api::SystemUser>(
        [&client] { return client.authentication.restoreSession(); },
        [&session, alive](const std::optional<quorvane_api::SystemUser>& user) {
          if (alive) session.set(machineAccountFrom(user));
        },
        [&client] { return client.machineEvents.drain(); },
        // The automatic sync, then what waits unsent (carried into a
        // replaced database, say) goes out with it, not with the next print;
        // when the backend cannot be reached, again once it can.
        [&catchUp] { return catchUp.run(); });
    co_await std::move(restoring);
    if (!alive || session.isPaired()) co_return;
    // Not paired: when the database holds a pairing made elsewhere (it was
    // brought from another installation), the operator is told why.
    bool unusable = false;
    try {
      auto checking = client.localDatabase().authenticationDao().holdsUnusableSession();
      unusable = co_await std::move(checking);
    } catch (const std::exception& e) {
      foundation::logger().w("session restore: the stored pairing could not be read", e.what());
    }
    if (alive && unusable) tellPairingUnusable(failureNotices(*p), session);
  }));
  plan.add(started("build number", [p]() -> QCoro::Task<> {
    const auto build = app_version::currentBuildNumber();
    p->get<quorvane_api::QuorvaneClient>().machineEvents.setBuild(build);
    co_return;
  }));
}

}  // namespace services
