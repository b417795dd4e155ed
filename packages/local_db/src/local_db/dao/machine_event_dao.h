#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "local_db/app_database.h"
#include "local_db/tables/machine_event_outbox.h"

namespace local_db {

// The machine-event outbox: repeated events within 600 s of the latest
// occurrence merge into one row with a count; the table keeps at most 1000
// rows (the oldest go); a row the backend refuses a fifth time is dropped.
// Every operation is one transaction. Times are UTC.
//
// A row taken for sending (takeForSending) takes no further occurrences
// until it is settled or put back: what occurs meanwhile goes to a row of
// its own. So the row the backend has is the row in the file, also when the
// program dies before the row is settled and sends it again under its id
// (the backend keeps the first copy of an id).
class MachineEventDao {
 public:
  static constexpr std::int64_t kMergeWindowSeconds = 600;
  static constexpr std::int64_t kMaxRows = 1000;
  static constexpr std::int64_t kBatchSize = 100;
  static constexpr std::int64_t kMaxRefusals = 5;

  explicit MachineEventDao(AppDatabase& database) : _database(database), _onTheirWay(std::make_shared<OnTheirWay>()) {}

  // Merges the occurrence into the latest row with the same merge key whose
  // last occurrence is at most 600 s before it, or inserts a new row (and
  // trims the table). Gives the id of the row that holds the occurrence.
  QCoro::Task<std::string> record(std::string type, std::string severity, std::string source, std::string details,
                                  std::string mergeKey, std::string newId, shared_kernel::DateTime occurredAt,
                                  std::optional<std::int64_t> build);
  // At most 100 rows, oldest occurrence first.
  QCoro::Task<std::vector<MachineEventOutboxData>> pending();
  // pending() without the rows in `skipping` (those the caller has on
  // their way in other batches), taken for sending in the same transaction.
  QCoro::Task<std::vector<MachineEventOutboxData>> takeForSending(std::set<std::string> skipping = {});
  // Rows taken for sending and not sent take occurrences again.
  void putBack(const std::vector<std::string>& ids);
  // Deletes the sent row (and puts it back when taken for sending);
  // occurrences merged into it meanwhile stay as a new row (under
  // `freshId`).
  QCoro::Task<> markSent(MachineEventOutboxData sent, std::string freshId);
  // markSent of each row with the fresh id at the same place, in one
  // transaction.
  QCoro::Task<> markSent(std::vector<MachineEventOutboxData> sent, std::vector<std::string> freshIds);
  // Counts a refusal; the fifth deletes the row and gives it.
  QCoro::Task<std::optional<MachineEventOutboxData>> markRefused(std::string id);

 private:
  // The ids of the rows taken for sending; read on the database's worker.
  struct OnTheirWay {
    std::mutex mutex;
    std::set<std::string> ids;

    bool holds(const std::string& id) {
      const std::lock_guard lock(mutex);
      return ids.contains(id);
    }
  };

  AppDatabase& _database;
  std::shared_ptr<OnTheirWay> _onTheirWay;
};

}  // namespace local_db
