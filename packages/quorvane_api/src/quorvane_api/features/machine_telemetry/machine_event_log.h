#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/machine_event_log.h"
#include "local_db/local_database.h"
#include "quorvane_api/common/one_pass_at_a_time.h"
#include "quorvane_api/common/outbox_passes.h"
#include "quorvane_api/current_user.h"
#include "remote_db/backend_availability.h"
#include "remote_db/client_logger.h"
#include "remote_db/remote_database.h"

namespace quorvane_api {

// The machine's events, offline first: `record` keeps an event in the local
// outbox (repeats merge there), and `drain` sends the outbox to the backend
// in batches whenever it can be reached.
class MachineEventLog : public QObject, public foundation::MachineEventLog {
  Q_OBJECT

 public:
  static constexpr int kMaxBatchesPerDrain = 50;
  // Batches on their way at once in one drain.
  static constexpr std::size_t kBatchesInFlight = 4;

  MachineEventLog(local_db::LocalDatabase& local, remote_db::RemoteDatabase& remote,
                  remote_db::BackendAvailability& availability, const CurrentUser& currentUser,
                  foundation::Clock& clock = foundation::Clock::system(),
                  foundation::Logger& log = remote_db::clientLogger(), QObject* parent = nullptr);
  // A drain still running stops at its next step.
  ~MachineEventLog() override { _lifetime.end(); }

  // The application's build number, stored with every later event.
  void setBuild(std::optional<std::int64_t> build) { _build = build; }
  std::optional<std::int64_t> build() const { return _build; }

  // Stores the event (never fails: a failure is logged) and starts a drain
  // without waiting for it.
  QCoro::Task<> record(shared_kernel::MachineEventData data, shared_kernel::MachineEventSeverity severity,
                       shared_kernel::MachineEventSource source, std::string type,
                       std::optional<std::vector<std::string>> mergeOn = std::nullopt,
                       std::optional<shared_kernel::DateTime> occurredAt = std::nullopt) override;

  // Sends the outbox. One pass at a time: a call while a drain runs brings
  // one more after it and completes with that (OnePassAtATime). Never
  // fails.
  QCoro::Task<> drain();

  // The client's running passes, when it counts them: a drain holds a ticket
  // while it runs, does not start once they are closed, and stops before its
  // next batch or row when they are closed meanwhile.
  OutboxPasses* passes = nullptr;

  // The text that decides which occurrences merge: the compact JSON of
  // [type, source, [key, value], ...] over the merge keys sorted ascending
  // (all data keys when `mergeOn` is absent; null for a missing key).
  static std::string mergeKey(const std::string& type, shared_kernel::MachineEventSource source,
                              const shared_kernel::MachineEventData& data,
                              const std::optional<std::vector<std::string>>& mergeOn);

  // One outbox row as the backend takes it; fails when its details are not
  // a JSON object.
  static remote_db::MachineEventInsert toInsert(const local_db::MachineEventOutboxData& row);

 private:
  // What became of one batch: taken whole by the backend, or a failed
  // write to the outbox.
  struct BatchOutcome {
    bool sent = false;
    std::exception_ptr failure;
  };

  QCoro::Task<> runDrain();
  // Sends rows taken for sending (sendBatch) and puts back what was not
  // sent.
  QCoro::Task<BatchOutcome> sendTaken(std::vector<local_db::MachineEventOutboxData> rows,
                                      foundation::Lifetime::Token alive, std::shared_ptr<bool> fellBack);
  // One batch of the outbox by the drain rules: `fellBack` once it went row
  // by row after a server failure in this run, `batchSent` once the backend
  // took it whole.
  QCoro::Task<> sendBatch(std::vector<local_db::MachineEventOutboxData> rows, foundation::Lifetime::Token alive,
                          bool& fellBack, bool& batchSent);
  QCoro::Task<> send(std::vector<local_db::MachineEventOutboxData> rows);
  // Sends the rows as one batch (guarded) and marks each sent; false when
  // the log went away meanwhile.
  QCoro::Task<bool> sendAndMark(std::vector<local_db::MachineEventOutboxData> rows, foundation::Lifetime::Token alive);
  bool mustStop();

  local_db::LocalDatabase& _local;
  remote_db::RemoteDatabase& _remote;
  remote_db::BackendAvailability& _availability;
  const CurrentUser& _currentUser;
  foundation::Clock& _clock;
  foundation::Logger& _log;
  std::optional<std::int64_t> _build;
  foundation::Lifetime _lifetime;
  OnePassAtATime _onePass{[this] { return runDrain(); }};
};

}  // namespace quorvane_api
