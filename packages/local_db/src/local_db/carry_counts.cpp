#include "local_db/outbox_carry.h"

#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/async.h"
#include "foundation/worker.h"
#include "local_db/carry_support.h"
#include "local_db/dao/dao_support.h"
#include "local_db/database_folder.h"
#include "local_db/incoming_database.h"
#include "local_db/row_readability.h"

namespace fs = std::filesystem;

namespace local_db {
namespace {

// The records of the rows each counted table of carriedTables() gives
// (`rowsOf`: FROM and WHERE over a row "r" of it), counted as
// countUnsentRows counts them: one record a row, a load once for all its
// rows (a track counts with its load's other work, not by itself).
UnsentOutboxRows countRecords(Session& s, const std::function<std::string(const CarriedTable&)>& rowsOf) {
  UnsentOutboxRows counted;
  std::string loads;
  for (const CarriedTable& carried : carriedTables()) {
    if (!carried.counted || (carried.load && !carried.countsLoad)) continue;
    const std::string rows = rowsOf(carried);
    if (carried.load) {
      loads += (loads.empty() ? "" : " UNION ") + ("SELECT r." + quoteIdentifier(carried.load) + " " + rows);
    } else if (carried.records) {
      counted.outboxes.*carried.records = readCount(s, "SELECT COUNT(*) " + rows);
    } else {
      counted.machineEvents = readCount(s, "SELECT COUNT(*) " + rows);
    }
  }
  counted.outboxes.forwarderLoads = loads.empty() ? 0 : readCount(s, "SELECT COUNT(*) FROM (" + loads + ")");
  return counted;
}

// The unsent rows of the open database (main) that the target does not
// hold, by identity, whether sent there or not (unsentRowsNotHeld): a load
// counts when the target lacks it or one of its unsent claims and drops.
UnsentOutboxRows countUnsentRowsNotHeld(Session& s) {
  return countRecords(s, [&](const CarriedTable& carried) {
    const std::string table = quoteIdentifier(carried.table);
    return "FROM main." + table + " r WHERE " + waitingRow(carried.table, "r", "main") + " AND NOT EXISTS (SELECT 1 FROM " +
           kCarryTarget + "." + table + " h WHERE " + sameColumns(identityOf(s, carried.table), "h", " = ", "r") + ")";
  });
}

// Whether the database file `file` was last written in WAL mode (its
// header's read and write versions 2).
bool isWalFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char header[20] = {};
  if (!in.read(header, sizeof header)) return false;
  return header[18] == 2 && header[19] == 2;
}

}  // namespace

UnsentOutboxRows countUnsentRows(Session& session) {
  registerReadsAs(session.connection());
  // The rows waiting in each table: those the program can read, and apart
  // the others, which are never sent.
  std::int64_t unreadable = 0;
  for (const CarriedTable& carried : carriedTables()) {
    if (!carried.counted) continue;
    unreadable += readCount(session, "SELECT COUNT(*) FROM main." + quoteIdentifier(carried.table) + " r WHERE " +
                                         waitingRow(carried.table, "r", "main") + " AND NOT " +
                                         readableIn(session, carried.table, "r"));
  }
  UnsentOutboxRows unsent = countRecords(session, [&](const CarriedTable& carried) {
    return "FROM main." + quoteIdentifier(carried.table) + " r WHERE " + waitingRow(carried.table, "r", "main") +
           " AND " + readableIn(session, carried.table, "r");
  });
  unsent.unreadable = unreadable;
  return unsent;
}

UnsentOutboxRows countUnsentRowsOfFile(const fs::path& file) {
  if (!fs::exists(file)) return {};
  auto connection = Connection::open(file);
  Session session(*connection);
  // One read transaction (deferred: a writer of the program is not held up).
  return session.deferredTransaction([&] { return countUnsentRows(session); });
}

QCoro::Task<UnsentOutboxRows> unsentRowsOfDatabase(std::string fileName) {
  const fs::path file = databaseFileInFolder(fileName);
  auto counting = foundation::onWorker([file] { return countUnsentRowsOfFile(file); });
  co_return co_await std::move(counting);
}

UnsentOutboxRows unsentRowsNotHeld(const fs::path& file, const fs::path& other) {
  if (!fs::exists(file)) return {};
  if (!fs::exists(other)) return countUnsentRowsOfFile(file);
  auto connection = Connection::open(file);
  Session s(*connection);
  UnsentOutboxRows lost;
  withTarget(s, other, [&] { lost = s.deferredTransaction([&] { return countUnsentRowsNotHeld(s); }); });
  return lost;
}

UnsentOutboxRows unsentRowsNotHeldWhereItLies(const fs::path& file, const fs::path& other,
                                              const std::function<void()>& afterLook) {
  for (const std::string suffix : {"-wal", "-journal"}) {
    const fs::path companion = file.string() + suffix;
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(companion, error);
    if (!error && bytes > 0 && !(suffix == "-journal" && isSpentJournal(companion))) {
      throw ImportFileException(suffix == "-wal" ? ImportFileException::kPendingLog : ImportFileException::kPendingJournal,
                                companion.filename().string() + " beside the file holds changes it lacks");
    }
  }
  if (afterLook) afterLook();
  // A file of a rollback journal is read under a shared lock (one committed
  // state); one last written in WAL mode, with no log beside it, is open
  // nowhere and is read as it lies (a read-only connection could not make
  // its shared-memory index).
  auto connection = isWalFile(file) ? Connection::openImmutable(file) : Connection::openReadOnly(file, 1000);
  Session s(*connection);
  std::error_code error;
  const bool compared = !other.empty() && fs::exists(other, error);
  if (compared) s.execute(std::string("ATTACH DATABASE ? AS ") + kCarryTarget, sqlArgs(readOnlyName(other, false)));
  return s.deferredTransaction([&] { return compared ? countUnsentRowsNotHeld(s) : countUnsentRows(s); });
}

}  // namespace local_db
