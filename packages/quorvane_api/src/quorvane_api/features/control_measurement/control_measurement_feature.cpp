/*
 * Keeps printer markings in the local store and uploads what the machine recorded, reading three
 * outboxes in turn: criteria, markings, control measurements. The upload path runs from
 * drainOutbox through a gate that lets one pass run at a time into runDrain, which calls one drain
 * method per outbox. Each of those fills an OutboxPass with its own load, push and stamp steps and
 * hands it to runPass, where reading, uploading, stamping and reporting are the same for all
 * three. Uploads go through the shared availability guard, and the static functions at the end
 * build the JSON they send.
 */
#include "quorvane_api/features/control_measurement/control_measurement_feature.h"

#include <functional>

#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"
#include "quorvane_api/common/error_text.h"
#include "quorvane_api/common/outbox_drain.h"
#include "remote_db/backend_errors.h"

namespace quorvane_api {

using local_db::ControlMeasurementData;
using local_db::HarvestObjectUniquePrinterMarkData;
using local_db::LogMatchCriteriaData;
using remote_db::Json;
using shared_kernel::DateTime;

namespace {

// Opens the console lines written by runPass, for a failed read as well as for a failed row.
constexpr std::string_view kPrefix = "ControlMeasurementFeature: ";

// Converts to UTC before formatting, so the backend gets the same instant whatever zone the local
// value carries.
std::string isoUtc(const DateTime& time) { return time.toUtc().toIso8601(); }

// Tests whether a value is present, not what it is: an optional holding 0 or false goes out as 0
// or false, and only an empty optional becomes JSON null.
template <typename T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json();
}

Json timeOrNull(const std::optional<DateTime>& time) { return time ? Json(isoUtc(*time)) : Json(); }

// One outbox: how to read it, how to upload one row and how to stamp the
// rows the backend took.
template <typename Row>
struct OutboxPass {
  // Called once per pass; rows recorded after this read wait for a later pass.
  std::function<QCoro::Task<std::vector<Row>>()> load;
  // Reports a refusal by throwing. A normal return means the backend took the row, which may then
  // be stamped.
  std::function<QCoro::Task<>(const Row&)> push;
  // Receives a whole batch of uploaded rows; a throw leaves that batch in the outbox and ends the
  // pass.
  std::function<QCoro::Task<>(std::vector<Row>)> stamp;
  // The outbox's name for a row set aside, and how the operator knows a row.
  std::string outbox;
  std::function<std::string(const Row&)> label;
  // Printed directly before the error text, so it has to bring its own colon and space.
  std::string readFailure;
  // Printed directly before the row id, so it ends in a space. With "marking push failed for " and
  // the id m1, the line reads "marking push failed for m1 (kept in outbox): " and then the error.
  std::string pushFailure;
  // True ends the pass before its next row (the client is being disposed of).
  std::function<bool()> mustStop;
  // How many uploads may be on their way at once (rows that do not depend
  // on each other).
  std::size_t inFlight = 1;
};

// Reads the outbox (at most 5 s), then uploads its rows (up to
// `pass.inFlight` on their way at once, the answers taken in row order) by
// the shared drain rules: a failed row stays and the pass goes on, unless the
// backend has become unreachable or the session is no good; a row the
// backend cannot take now is set aside while the others go. The rows taken
// are stamped in batches while the uploads go on; a batch whose stamp fails
// stays in the outbox (each row reported), ends the pass and is sent again
// by a later pass. False when a write to the outbox failed so.
template <typename Row>
QCoro::Task<bool> runPass(OutboxPass<Row> pass, foundation::TimerFactory& timers,
                               remote_db::BackendAvailability& availability, StuckRows* stuck,
                               const foundation::ConsoleWriter& console) {
  std::vector<Row> rows;
  std::exception_ptr failure;
  try {
    // A read that takes longer than the limit throws like any other failed read, so a stuck store
    // cannot hold the drain for good.
    auto reading = foundation::withTimeout(pass.load(), ControlMeasurementFeature::kOutboxReadTimeout,
                                           "outbox read timed out", timers);
    rows = co_await std::move(reading);
  } catch (...) {
    failure = std::current_exception();
  }
  // An unreadable outbox still answers true: nothing was uploaded from it, but runDrain may try
  // the next one. The result therefore says whether the drain may go on, not whether everything
  // was sent.
  if (failure) {
    console(std::string(kPrefix) + pass.readFailure + errorText(failure));
    co_return true;
  }
  // Copied into several callbacks below, so the text is held by value. The console is held by
  // reference and must outlive the drain; the callers pass the feature's own member.
  const auto report = [&console, what = pass.pushFailure](const Row& row, const std::exception_ptr& error) {
    console(std::string(kPrefix) + what + row.id + " (kept in outbox): " + errorText(error));
  };
  DrainPass<Row> drain;
  drain.push = std::move(pass.push);
  drain.settleBatch = [stamp = std::move(pass.stamp), report](std::vector<Row> rows) -> QCoro::Task<> {
    std::exception_ptr failure;
    try {
      // Hands over a copy, because the rows are needed again below to report each of them when the
      // stamp fails.
      auto stamping = stamp(rows);
      co_await std::move(stamping);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) co_return;
    for (const Row& row : rows) report(row, failure);
    // Rethrown so that drainRows ends too. Swallowing it here would let the pass go on uploading
    // rows whose stamps cannot be written.
    std::rethrow_exception(failure);
  };
  drain.ended = report;
  drain.mustStop = std::move(pass.mustStop);
  drain.inFlight = pass.inFlight;
  // Answering goOn after the report keeps one refused row from holding up the rows behind it.
  drain.refused = [report](const Row& row, std::exception_ptr error) -> QCoro::Task<DrainStep> {
    report(row, error);
    co_return DrainStep::goOn;
  };
  drain.describe = [outbox = pass.outbox, label = pass.label](const Row& row) {
    return HeldRow{.outbox = outbox, .id = row.id, .label = label(row)};
  };
  drain.stuck = stuck;
  auto draining = drainRows(std::move(rows), std::move(drain), availability);
  // Turns an exception from the drain into false, which runDrain takes as the sign to leave the
  // remaining outboxes alone.
  try {
    co_await std::move(draining);
  } catch (...) {
    // Reported with its rows.
    co_return false;
  }
  co_return true;
}

}  // namespace

// The collaborators are kept by reference and must outlive the feature. The pass callback captures
// this, so the object has to stay at its address once built.
ControlMeasurementFeature::ControlMeasurementFeature(remote_db::RemoteDatabase& remote, local_db::LocalDatabase& local,
                                                     remote_db::BackendAvailability& availability,
                                                     const CurrentUser& currentUser, foundation::Clock& clock,
                                                     foundation::TimerFactory& timers, foundation::ConsoleWriter console)
    : _remote(remote), _local(local), _availability(availability), _currentUser(currentUser), _clock(clock),
      _timers(timers), _console(std::move(console)), _onePass([this] { return runDrain(); }) {}

void ControlMeasurementFeature::setMarkingText(std::string row1, std::string tag) {
  _local.harvestObjectUniquePrinterMarkDao().updateprinterMarkingText(std::move(row1), std::move(tag));
}

local_db::MarkingTextSubject& ControlMeasurementFeature::markingTextStream() {
  return _local.harvestObjectUniquePrinterMarkDao().markingText();
}

QCoro::Task<std::string> ControlMeasurementFeature::nextTagForHarvestObject(
    shared_kernel::HarvestObjectId harvestObject, std::optional<shared_kernel::HarvestSubObjectId> subObject,
    std::string row1) {
  return _local.harvestObjectUniquePrinterMarkDao().getNextTagForHarvestObject(harvestObject, subObject,
                                                                               std::move(row1));
}

// Checks the user before the insert starts, so a signed-out call fails without touching the store.
// The user id is copied first and stays valid while the insert is awaited. No drain follows: the
// new marking waits in the outbox until drainOutbox is called.
QCoro::Task<HarvestObjectUniquePrinterMarkData> ControlMeasurementFeature::recordMarking(
    shared_kernel::NewMarking marking) {
  const std::optional<std::string> user = _currentUser.currentUserId();
  if (!user) throw remote_db::StateError("cannot record a marking while signed out");
  auto inserting = _local.harvestObjectUniquePrinterMarkDao().insertHarvestObjectUniquePrinterMark(std::move(marking),
                                                                                                    *user);
  co_return co_await std::move(inserting);
}

// Starts no upload, unlike setMarkingAssortment; the completion time goes out with the next drain.
QCoro::Task<> ControlMeasurementFeature::completeMarking(DateTime completedAt, shared_kernel::MarkingId marking) {
  return _local.harvestObjectUniquePrinterMarkDao().updateHarvestObjectUniquePrinterMark(marking.id, completedAt);
}

QCoro::Task<> ControlMeasurementFeature::setMarkingAssortment(std::string assortmentKey,
                                                              shared_kernel::MarkingId marking) {
  // Uses the same update as completeMarking, with nullopt where that method passes its time.
  auto updating = _local.harvestObjectUniquePrinterMarkDao().updateHarvestObjectUniquePrinterMark(
      marking.id, std::nullopt, std::move(assortmentKey));
  co_await std::move(updating);
  // Drains only after the update has finished, so the pass started here can read the new
  // assortment. The caller's task completes when that drain does.
  auto draining = drainOutbox();
  co_await std::move(draining);
}

std::unique_ptr<local_db::QueryWatch<shared_kernel::SharedMarkings>>
ControlMeasurementFeature::watchMarkingsForObject(shared_kernel::HarvestObjectId harvestObject,
                                                  std::optional<shared_kernel::HarvestSubObjectId> subObject) {
  return _local.harvestObjectUniquePrinterMarkDao().getHarvestObjectUniquePrinterMarkForHarvestObjectId(harvestObject,
                                                                                                       subObject);
}

QCoro::Task<> ControlMeasurementFeature::deleteMarking(shared_kernel::MarkingId marking) {
  return _local.harvestObjectUniquePrinterMarkDao().deleteHarvestObjectUniquePrinterMark(std::move(marking));
}

// Reads the criteria of all organizations and filters them here. With rows for organizations 7, 7
// and 9, a call for 7 returns the first two in their stored order. A failed or late read returns
// an empty list, which the caller cannot tell from an organization without criteria.
QCoro::Task<std::vector<LogMatchCriteriaData>> ControlMeasurementFeature::getCriteria(std::int64_t organizationId) {
  std::vector<LogMatchCriteriaData> all;
  try {
    auto reading = foundation::withTimeout(_local.logMatchCriteriaDao().getLogMatchCriteria(),
                                           kCriteriaReadTimeout, "criteria read timed out", _timers);
    all = co_await std::move(reading);
  } catch (...) {
    co_return std::vector<LogMatchCriteriaData>{};
  }
  std::vector<LogMatchCriteriaData> kept;
  for (auto& row : all) {
    if (row.organizationId == organizationId) kept.push_back(std::move(row));
  }
  co_return kept;
}

QCoro::Task<> ControlMeasurementFeature::drainOutbox() {
  auto passing = _onePass.run();
  co_await std::move(passing);
}

// Runs the outboxes one after the other. A measurement's parameters carry the ids of its printer
// mark and its criterion, so both of those outboxes go first; keep this order when adding another.
QCoro::Task<> ControlMeasurementFeature::runDrain() {
  // The ticket is a local of the coroutine and so is held until the last outbox is done. It has to
  // be taken before the first await, or a drain could start unnoticed while the client closes.
  const auto pass = OutboxPasses::enter(passes);
  if (!pass || _availability.isUnreachable()) co_return;
  // A failed stamp (a full disk) ends the whole pass: the next outbox would
  // meet the same disk.
  auto criteria = drainCriteria();
  // Asks again after each outbox, because the passes may have been closed while it was awaited.
  if (!co_await std::move(criteria) || pass.cutOff()) co_return;
  auto markings = drainMarkings();
  if (!co_await std::move(markings) || pass.cutOff()) co_return;
  auto measurements = drainMeasurements();
  co_await std::move(measurements);
}

// Leaves inFlight at its default of 1, so criteria go up one at a time, unlike the other two
// outboxes.
QCoro::Task<bool> ControlMeasurementFeature::drainCriteria() {
  OutboxPass<LogMatchCriteriaData> pass;
  pass.load = [this] { return _local.logMatchCriteriaDao().loadUnsynced(); };
  pass.push = [this](const LogMatchCriteriaData& row) -> QCoro::Task<> {
    Json body = criteriaRow(row);
    // The lambda keeps its own copy of the body, so the request does not depend on the row or on
    // this frame's local.
    auto pushing = _availability.guard(
        [this, body] { return _remote.controlMeasurementDao.upsertLogMatchCriteria(body); });
    co_await std::move(pushing);
  };
  pass.stamp = [this](std::vector<LogMatchCriteriaData> rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return _local.logMatchCriteriaDao().markSynced(std::move(ids), _clock.nowUtc());
  };
  pass.outbox = "criteria";
  pass.label = [](const LogMatchCriteriaData& row) { return row.name; };
  pass.readFailure = "criteria outbox read failed: ";
  pass.pushFailure = "criteria push failed for ";
  // Without a set of passes nothing can close them, so the pass then runs to its end.
  pass.mustStop = [this] { return passes && passes->isClosed(); };
  return runPass(std::move(pass), _timers, _availability, OutboxPasses::stuckRowsOf(passes), _console);
}

QCoro::Task<bool> ControlMeasurementFeature::drainMarkings() {
  OutboxPass<HarvestObjectUniquePrinterMarkData> pass;
  pass.load = [this] { return _local.harvestObjectUniquePrinterMarkDao().loadUnsynced(); };
  pass.push = [this](const HarvestObjectUniquePrinterMarkData& row) -> QCoro::Task<> {
    Json params = printerMarkingParams(row);
    auto pushing =
        _availability.guard([this, params] { return _remote.controlMeasurementDao.createPrinterMarking(params); });
    co_await std::move(pushing);
  };
  pass.stamp = [this](std::vector<HarvestObjectUniquePrinterMarkData> rows) {
    // Passes the whole rows, where the other two outboxes pass only ids. A marking can be
    // rewritten by completeMarking or setMarkingAssortment while its upload is on the way.
    return _local.harvestObjectUniquePrinterMarkDao().markSynced(std::move(rows), _clock.nowUtc());
  };
  pass.outbox = "marking";
  pass.label = [](const HarvestObjectUniquePrinterMarkData& row) { return row.markingRow1 + " " + row.markingRow2; };
  pass.readFailure = "marking outbox read failed: ";
  pass.pushFailure = "marking push failed for ";
  pass.mustStop = [this] { return passes && passes->isClosed(); };
  pass.inFlight = kUploadsInFlight;
  return runPass(std::move(pass), _timers, _availability, OutboxPasses::stuckRowsOf(passes), _console);
}

QCoro::Task<bool> ControlMeasurementFeature::drainMeasurements() {
  OutboxPass<ControlMeasurementData> pass;
  pass.load = [this] { return _local.controlMeasurementDao().loadUnsynced(); };
  // The id in the parameters is the local row's own, so a measurement sent again after a failed
  // stamp carries the same id as the first time.
  pass.push = [this](const ControlMeasurementData& row) -> QCoro::Task<> {
    Json params = controlMeasurementParams(row);
    auto pushing = _availability.guard(
        [this, params] { return _remote.controlMeasurementDao.createControlMeasurement(params); });
    co_await std::move(pushing);
  };
  pass.stamp = [this](std::vector<ControlMeasurementData> rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return _local.controlMeasurementDao().markSynced(std::move(ids), _clock.nowUtc());
  };
  pass.outbox = "measurement";
  pass.label = [](const ControlMeasurementData& row) { return row.markingRow1 + " " + row.markingRow2; };
  pass.readFailure = "outbox read failed (ignored): ";
  pass.pushFailure = "push failed for ";
  pass.mustStop = [this] { return passes && passes->isClosed(); };
  pass.inFlight = kUploadsInFlight;
  return runPass(std::move(pass), _timers, _availability, OutboxPasses::stuckRowsOf(passes), _console);
}

// Treats missing values in two ways. The sub-object and the completion time are always present, as
// null when unset, while the load and the assortment are left out altogether.
Json ControlMeasurementFeature::printerMarkingParams(const HarvestObjectUniquePrinterMarkData& marking) {
  Json params = Json::object();
  params["p_id"] = marking.id;
  params["p_organization_id"] = marking.organizationId;
  params["p_harvest_object_id"] = marking.harvestObjectId;
  params["p_marking_row_1"] = marking.markingRow1;
  params["p_marking_row_2"] = marking.markingRow2;
  params["p_latitude"] = marking.latitude;
  params["p_longitude"] = marking.longitude;
  params["p_marking_initiated_at"] = isoUtc(marking.markingInitiatedAt);
  params["p_harvest_sub_object_id"] = orNull(marking.harvestSubObjectId);
  params["p_marking_completed_at"] = timeOrNull(marking.markingCompletedAt);
  if (marking.forwarderLoadId) params["p_forwarder_load_id"] = *marking.forwarderLoadId;
  if (marking.assortmentKey) {
    // Only a group's id is also the assortment group.
    if (isGroupAssortmentKey(*marking.assortmentKey)) params["p_assortment_group_id"] = *marking.assortmentKey;
    params["p_assortment_key"] = *marking.assortmentKey;
  }
  return params;
}

// Names every parameter in each call and sends null for unset values, unlike printerMarkingParams,
// which leaves some out.
Json ControlMeasurementFeature::controlMeasurementParams(const ControlMeasurementData& m) {
  Json params = Json::object();
  params["p_id"] = m.id;
  params["p_organization_id"] = m.organizationId;
  params["p_harvest_object_id"] = m.harvestObjectId;
  params["p_machine_id"] = m.machineId;
  params["p_object_key"] = m.objectKey;
  params["p_stem_number"] = m.stemNumber;
  params["p_log_key"] = m.logKey;
  params["p_marking_row_1"] = m.markingRow1;
  params["p_marking_row_2"] = m.markingRow2;
  params["p_top_ob"] = m.topOb;
  params["p_mid_ob"] = m.midOb;
  params["p_butt_ob"] = m.buttOb;
  params["p_length"] = m.length;
  params["p_measurement_date"] = isoUtc(m.measurementDate);
  params["p_harvest_sub_object_id"] = orNull(m.harvestSubObjectId);
  params["p_printer_mark_id"] = orNull(m.harvestObjectUniquePrinterMarkId);
  params["p_log_match_criteria_id"] = orNull(m.logMatchCriteriaId);
  params["p_deviation_policy_id"] = orNull(m.deviationPolicyId);
  // Always null: the upload carries no images for a measurement.
  params["p_image_ids"] = nullptr;
  params["p_measured_by_organization_id"] = orNull(m.measuredByOrganizationId);
  params["p_butt_log"] = orNull(m.buttLog);
  params["p_candidate_count"] = orNull(m.candidateCount);
  params["p_runner_up_margin"] = orNull(m.runnerUpMargin);
  return params;
}

// Uses plain column names without the "p_" prefix, because this object is upserted as a row and is
// not a set of function parameters.
Json ControlMeasurementFeature::criteriaRow(const LogMatchCriteriaData& c) {
  Json row = Json::object();
  row["id"] = c.id;
  row["organization_id"] = c.organizationId;
  row["name"] = c.name;
  row["description"] = c.description;
  row["top_diameter_tolerance"] = c.topDiameterTolerance;
  row["mid_diameter_tolerance"] = c.midDiameterTolerance;
  row["butt_diameter_tolerance"] = c.buttDiameterTolerance;
  row["length_tolerance"] = c.lengthTolerance;
  row["radius_meters"] = orNull(c.radiusMeters);
  return row;
}

}  // namespace quorvane_api
