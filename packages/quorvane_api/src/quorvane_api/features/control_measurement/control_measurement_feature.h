#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "foundation/logger.h"
#include "foundation/timer.h"
#include "local_db/local_database.h"
#include "quorvane_api/common/one_pass_at_a_time.h"
#include "quorvane_api/common/outbox_passes.h"
#include "quorvane_api/current_user.h"
#include "remote_db/backend_availability.h"
#include "remote_db/remote_database.h"
#include "shared_kernel/marking.h"

namespace quorvane_api {

// Printer markings, log match criteria and control measurements: markings
// are kept in the local store (each with a tag no other marking of its
// harvest object carries with the same first row), the marking text to be
// printed next is published, and three outboxes are uploaded in turn:
// criteria, markings, then control measurements.
class ControlMeasurementFeature {
 public:
  // How long a drain waits for one outbox read, and getCriteria for its read.
  static constexpr std::chrono::seconds kOutboxReadTimeout{5};
  static constexpr std::chrono::seconds kCriteriaReadTimeout{2};
  // How many uploads of markings (and of control measurements) a drain keeps
  // on their way at once: the rows do not depend on each other, and the
  // answers are still handled in row order. As many as the backend client's
  // own network managers open connections to one host (six each, three
  // managers).
  static constexpr std::size_t kUploadsInFlight = 18;

  ControlMeasurementFeature(remote_db::RemoteDatabase& remote, local_db::LocalDatabase& local,
                            remote_db::BackendAvailability& availability, const CurrentUser& currentUser,
                            foundation::Clock& clock = foundation::Clock::system(),
                            foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                            foundation::ConsoleWriter console = foundation::stdoutConsole());

  // Publishes the pair to be printed next (in memory only).
  void setMarkingText(std::string row1, std::string tag);
  // The marking text: latest() at once for a new listener, then published().
  local_db::MarkingTextSubject& markingTextStream();
  // A tag free for the object and first row (ten draws at most).
  QCoro::Task<std::string> nextTagForHarvestObject(shared_kernel::HarvestObjectId harvestObject,
                                                   std::optional<shared_kernel::HarvestSubObjectId> subObject,
                                                   std::string row1);
  // Stores a new marking of the signed-in user, pending upload. Signed out:
  // StateError "cannot record a marking while signed out", nothing written.
  QCoro::Task<local_db::HarvestObjectUniquePrinterMarkData> recordMarking(shared_kernel::NewMarking marking);
  // Writes the completion time; the marking is pending upload again.
  QCoro::Task<> completeMarking(shared_kernel::DateTime completedAt, shared_kernel::MarkingId marking);
  // Writes the assortment, then drains.
  QCoro::Task<> setMarkingAssortment(std::string assortmentKey, shared_kernel::MarkingId marking);
  // The object's markings (object level without a sub-object), newest
  // first; each result one shared list.
  std::unique_ptr<local_db::QueryWatch<shared_kernel::SharedMarkings>> watchMarkingsForObject(
      shared_kernel::HarvestObjectId harvestObject, std::optional<shared_kernel::HarvestSubObjectId> subObject);
  // Deletes the local row only; the backend is not told.
  QCoro::Task<> deleteMarking(shared_kernel::MarkingId marking);
  // The organization's criteria; empty on any failure or after 2 s.
  QCoro::Task<std::vector<local_db::LogMatchCriteriaData>> getCriteria(std::int64_t organizationId);
  // Uploads the three outboxes; never fails (failures are written to the
  // console and the rows stay). One pass at a time: a call during a pass
  // brings one more pass after it and completes with that.
  QCoro::Task<> drainOutbox();

  // The client's running passes, when it counts them: a drain holds a ticket
  // while it runs, does not start once they are closed, and stops between
  // its outboxes when they are closed meanwhile.
  OutboxPasses* passes = nullptr;

  // The named parameters of "create_printer_marking" for one marking.
  static remote_db::Json printerMarkingParams(const local_db::HarvestObjectUniquePrinterMarkData& marking);
  // The named parameters of "create_control_measurement" for one measurement.
  static remote_db::Json controlMeasurementParams(const local_db::ControlMeasurementData& measurement);
  // The backend row of one criterion.
  static remote_db::Json criteriaRow(const local_db::LogMatchCriteriaData& criteria);

 private:
  QCoro::Task<> runDrain();
  // Each false when a write to its outbox failed (the pass ends).
  QCoro::Task<bool> drainCriteria();
  QCoro::Task<bool> drainMarkings();
  QCoro::Task<bool> drainMeasurements();

  remote_db::RemoteDatabase& _remote;
  local_db::LocalDatabase& _local;
  remote_db::BackendAvailability& _availability;
  const CurrentUser& _currentUser;
  foundation::Clock& _clock;
  foundation::TimerFactory& _timers;
  foundation::ConsoleWriter _console;
  OnePassAtATime _onePass;
};

}  // namespace quorvane_api
