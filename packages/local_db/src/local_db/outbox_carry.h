#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <qcoro/qcorotask.h>

#include "local_db/dao/sign_out_cache_dao.h"
#include "local_db/session.h"

namespace local_db {

// What a database file holds that the backend has not had yet: the outbox
// rows a sign-out keeps and the machine events.
struct UnsentOutboxRows {
  KeptOutboxRows outboxes;
  std::int64_t machineEvents = 0;
  // Of what carryUnsentRows finds: the unsent setting values that cannot go
  // over into the other database (not in total()). A value cannot when its
  // definition is missing from its own file, or when the other file has a
  // definition of the same name under another path of the same application.
  std::int64_t settingsLeftBehind = 0;

  std::int64_t total() const { return outboxes.total() + machineEvents; }
  // "UnsentOutboxRows(outboxes: KeptOutboxRows(...), machineEvents: N)".
  std::string toString() const;
  friend bool operator==(const UnsentOutboxRows&, const UnsentOutboxRows&) = default;
};

// The unsent rows of the open database.
UnsentOutboxRows countUnsentRows(Session& session);
// The unsent rows of the database file, read through a connection of its
// own on the calling thread (also while the program has the file open);
// nothing when there is no such file.
UnsentOutboxRows countUnsentRowsOfFile(const std::filesystem::path& file);
// countUnsentRowsOfFile of folder/fileName on a worker thread.
QCoro::Task<UnsentOutboxRows> unsentRowsOfDatabase(std::string fileName);

// Copies the unsent rows of the database file `from` into the database file
// `into`, in one transaction, so that the outbox passes of `into` send them
// as they would have been sent from `from`: unsent criteria, markings,
// control measurements (with the criteria, policy and marking they refer
// to), landings, loads with anything unsent (whole: the load, its claims,
// drops and track, and the landings they name), the assortment groups of
// every object waiting to be saved, the setting values and the machine
// events. Rows of `into` with the same keys give way to them. Setting
// definitions are numbered apart in each file: a value goes over to the
// definition of `into` with the same path under the application of the same
// name; what `into` lacks of them (application, release, definition) is made
// there as the program makes it, numbered after the highest id, and the
// value's user goes with it. Neither file may be in use. When there is
// something to carry, `into` is first brought to this program's schema.
// Gives what was carried (and the setting values left behind); a failed copy
// changes no row of `into`.
UnsentOutboxRows carryUnsentRows(const std::filesystem::path& from, const std::filesystem::path& into);

// What carryUnsentRows(from, into) would carry now, counted the same way,
// without writing to either file (also while `from` is in use).
UnsentOutboxRows unsentRowsToCarry(const std::filesystem::path& from, const std::filesystem::path& into);

// The unsent rows `into` holds itself that carryUnsentRows(from, into)
// would leave as they are (those no carried row of the same key takes the
// place of), counted as countUnsentRows counts them, without writing to
// either file (also while `from` is in use). After the carry, what waits in
// `into` is these and what was carried.
UnsentOutboxRows unsentRowsStaying(const std::filesystem::path& from, const std::filesystem::path& into);

}  // namespace local_db
