#pragma once

#include "program/program.h"
#include "quorvane_api/common/stuck_rows.h"
#include "services/backend/backend_connection.h"

namespace services {

// The backend client and what lives on it: the backend connection (client
// and local database), the machine session and the harvest sync. Steps:
// "backend client" (the client built), "session restore" (started: the
// session published, then the machine events drained and an automatic
// harvest sync started, followed by every outbox pass, when a user is signed
// in), "build number" (started: the build stored with every machine event).
void installBackend(program::Program& program, BackendConnection::Setup setup = {});

class FailureNotices;
class MachineSession;

// The text ids of the lasting notice of a record the backend keeps
// answering with a server failure while it takes the others: this prefix,
// a dot and the record's outbox (quorvane_api::StuckRows::Row).
inline constexpr const char* kOutboxRowHeld = "notice.outboxRowHeld";

// Tells each record that `stuck` finds held pass after pass on a lasting
// notice that names it, until the backend takes it.
void tellStuckRows(FailureNotices& notices, quorvane_api::StuckRows& stuck);

// The lasting notices of a database in use that the start did not open for
// a reason no later start changes, one for each reason; the way forward is
// on the database dialog's Disk tab.
inline constexpr const char* kDatabaseNotOpenedRows = "notice.databaseCannotBeSetAsideRows";
inline constexpr const char* kDatabaseNotOpenedMissing = "notice.databaseCannotBeSetAsideMissing";
inline constexpr const char* kDatabaseNotOpenedModule = "notice.databaseCannotBeSetAsideModule";
inline constexpr const char* kDatabaseNotOpenedDamaged = "notice.databaseCannotBeSetAsideDamaged";
inline constexpr const char* kDatabaseNotOpenedOther = "notice.databaseCannotBeSetAsideOther";

// Tells the operator that the machine is not paired because its database
// holds a pairing made elsewhere. The notice lasts until the machine is
// paired (or the operator closes it).
void tellPairingUnusable(FailureNotices& notices, MachineSession& session);

}  // namespace services
