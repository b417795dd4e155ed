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
// every object waiting to be saved, and the machine events. Rows of `into`
// with the same keys give way to them. Unsent setting values are not carried
// (their definitions are numbered apart in each file). Neither file may be in
// use. When there is something to carry, `into` is first brought to this
// program's schema. Gives what was carried; a failed copy changes no row of
// `into`.
UnsentOutboxRows carryUnsentRows(const std::filesystem::path& from, const std::filesystem::path& into);

}  // namespace local_db
