/*
 * Rates each stem of a harvest by the share of unique logs among the markable logs around it, and
 * publishes the ratings as a state. add() stores new stems or settings; recompute() then numbers a
 * run and starts compute(), which does the scan on a worker and comes back to update the state.
 * The run number and the lifetime token decide whether a finished run may still be published.
 * Stems are shared read-only between the states, the worker and the results, so log rows are
 * pointed to and not copied.
 */
#include "services/unique_logs/unique_log_distribution.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/async.h"
#include "foundation/worker.h"
#include "services/forwarding/unique_log_calculator.h"
#include "shared_kernel/geo_distance.h"

namespace services {
namespace {

constexpr std::int64_t kMicrosPerMinute = 60'000'000;

// Whole minutes from `a` to `b`, truncated toward zero.
std::int64_t minutesBetween(const shared_kernel::DateTime& a, const shared_kernel::DateTime& b) {
  // A gap of 10 min 59 s is 659,000,000 / 60,000,000 = 10, so it still passes a time range of 10.
  return (b.microsecondsSinceEpoch() - a.microsecondsSinceEpoch()) / kMicrosPerMinute;
}

// A NaN distance does not end a scan.
bool beyond(double distance, std::int64_t radius) { return distance > static_cast<double>(radius); }

}  // namespace

DistributionSettings DistributionSettings::copyWith(const Changes& c) const {
  DistributionSettings next = *this;
  if (c.radius) next.radius = *c.radius;
  if (c.timeRange) next.timeRange = *c.timeRange;
  if (c.diameterTolerance) next.diameterTolerance = *c.diameterTolerance;
  if (c.lengthTolerance) next.lengthTolerance = *c.lengthTolerance;
  if (c.uniqueLogsThreshold) next.uniqueLogsThreshold = *c.uniqueLogsThreshold;
  return next;
}

SharedLogRows::SharedLogRows(std::vector<Log> rows) {
  // The rows reach their final place before pointers to them are taken, and being const they
  // cannot be moved by a later resize. Copies of this object share the same vector, so their
  // pointers stay good too.
  auto own = std::make_shared<const std::vector<Log>>(std::move(rows));
  _rows.reserve(own->size());
  for (const Log& row : *own) _rows.push_back(&row);
  _owner = std::move(own);
}

bool operator==(const SharedLogRows& a, const SharedLogRows& b) {
  // The same pointers mean the same rows, which spares the row-by-row comparison. Lists with
  // different owners can still be equal by value.
  if (a._rows == b._rows) return true;
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::vector<UniqueLogsForLocation> computeUniqueLogsForLocation(const DistributionSettings& settings,
                                                                std::shared_ptr<const DistributionStems> shared) {
  using Log = services::HarvestedLog;
  // One result is added per stem, even for a stem without neighbours, so results[i] belongs to
  // stems[i].
  std::vector<UniqueLogsForLocation> results;
  if (!shared) return results;
  const DistributionStems& stems = *shared;
  results.reserve(stems.size());
  // The neighbourhood's logs in scan order, pointing into `stems`: one list
  // for every location, whose pointers the results keep.
  std::vector<const Log*> logs;
  std::vector<char> unique;
  // Markable, and no other log (one equal in every field aside) within one
  // tolerance: the margin above 1, the scan ending at the first log that
  // is too close.
  const auto isUnique = [&](const Log& log) {
    // A log that is not markable cannot be unique itself, but it stays in `logs` and can keep a
    // similar log from being unique.
    if (!UniqueLogCalculator::isMarkable(log)) return false;
    for (const Log* other : logs) {
      if (other == &log) continue;
      const double s =
          UniqueLogCalculator::separation(log, *other, settings.diameterTolerance, settings.lengthTolerance, nullptr);
      // Logs equal in every field are apart by 0; only those count as the
      // log itself.
      if (s <= UniqueLogCalculator::kUniqueAbove && !(s == 0 && log == *other)) return false;
    }
    return true;
  };
  // Signed, so that the backward scan can step to -1 and stop; an unsigned index would wrap round
  // at 0.
  const auto count = static_cast<std::ptrdiff_t>(stems.size());
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const auto& centreStem = stems[static_cast<std::size_t>(i)];
    const shared_kernel::LatLng centre = centreStem.position0;
    logs.clear();
    const auto take = [&logs](const services::HarvestedStem& stem) {
      for (const auto& entry : stem.logs) logs.push_back(&entry.log);
    };
    // Starting beside the centre keeps its own logs out. The scan breaks instead of skipping: with
    // a radius of 10, a stem 12 m away ends it, even if the one after that is 5 m away.
    for (std::ptrdiff_t j = i + 1; j < count; ++j) {
      const auto& stem = stems[static_cast<std::size_t>(j)];
      if (beyond(shared_kernel::flatDistance(centre, stem.position0), settings.radius)) break;
      if (minutesBetween(centreStem.stem.harvestDate, stem.stem.harvestDate) > settings.timeRange) break;
      take(stem);
    }
    for (std::ptrdiff_t j = i - 1; j >= 0; --j) {
      const auto& stem = stems[static_cast<std::size_t>(j)];
      if (beyond(shared_kernel::flatDistance(centre, stem.position0), settings.radius)) break;
      // The dates change places here, since stems before the centre in the list are expected to be
      // the earlier ones.
      if (minutesBetween(stem.stem.harvestDate, centreStem.stem.harvestDate) > settings.timeRange) break;
      take(stem);
    }

    // Logs equal in every field are unique or not together, so a markable
    // log is one of the others exactly when it is not unique itself.
    unique.assign(logs.size(), 0);
    std::size_t uniques = 0, markable = 0;
    // Counting first lets both lists below be reserved at their exact size. A unique log is
    // markable as well, so `markable - uniques` cannot go below zero.
    for (std::size_t k = 0; k < logs.size(); ++k) {
      if (UniqueLogCalculator::isMarkable(*logs[k])) ++markable;
      if (isUnique(*logs[k])) {
        unique[k] = 1;
        ++uniques;
      }
    }
    std::vector<const Log*> uniqueRows, otherRows;
    uniqueRows.reserve(uniques);
    otherRows.reserve(markable - uniques);
    for (std::size_t k = 0; k < logs.size(); ++k) {
      if (unique[k]) {
        uniqueRows.push_back(logs[k]);
      } else if (UniqueLogCalculator::isMarkable(*logs[k])) {
        // Logs that are not markable end up in neither list.
        otherRows.push_back(logs[k]);
      }
    }
    // With 8 markable logs of which 2 are unique the ratio is 0.25. Without markable logs the
    // division would give NaN, which is not equal even to itself and would make equal states look
    // different. Both row lists hold `shared`, so one kept result keeps the whole stem list alive.
    results.push_back({centre, SharedLogRows(shared, std::move(uniqueRows)), SharedLogRows(shared, std::move(otherRows)),
                       markable == 0 ? 0.0 : static_cast<double>(uniques) / static_cast<double>(markable)});
  }
  return results;
}

UniqueLogDistributionBloc::UniqueLogDistributionBloc(foundation::Logger& log, QObject* parent)
    : QObject(parent), _log(log) {}

UniqueLogDistributionBloc::~UniqueLogDistributionBloc() { close(); }

// A run already on the worker is not stopped; its result is dropped when it returns. After this,
// add() and emitState() do nothing.
void UniqueLogDistributionBloc::close() { _lifetime.end(); }

void UniqueLogDistributionBloc::emitState(UniqueLogDistributionState state) {
  // States compare `stems` by pointer, so loading an equal but separate list still signals, while
  // results are compared by value.
  if (!_lifetime.alive() || state == _state) return;
  _state = std::move(state);
  emit changed(_state);
}

void UniqueLogDistributionBloc::add(UniqueLogDistributionEvent event) {
  if (!_lifetime.alive()) return;
  if (auto* loaded = std::get_if<UniqueLogDistributionLoadedEvent>(&event)) {
    // Built afresh with just the settings carried over, so results of the old stems are not shown
    // beside the new ones.
    UniqueLogDistributionState next;
    next.settings = _state.settings;
    next.stems = loaded->shared ? std::move(loaded->shared)
                                : std::make_shared<const DistributionStems>(std::move(loaded->stems));
    emitState(std::move(next));
    recompute();
    return;
  }
  const auto& settings = std::get<UniqueLogDistributionSettingsChangedEvent>(event).settings;
  const bool sameThreshold = settings.uniqueLogsThreshold == _state.settings.uniqueLogsThreshold;
  UniqueLogDistributionState next = _state;
  next.settings = settings;
  emitState(std::move(next));
  // A new threshold only filters what is drawn.
  if (sameThreshold) recompute();
}

void UniqueLogDistributionBloc::recompute() {
  // Taken before the first signal and also for an empty list, so a run still under way becomes
  // outdated. If a listener adds an event during emitState() below, that event's run gets the
  // higher number and this one is dropped.
  const std::uint64_t generation = ++_generation;
  UniqueLogDistributionState next = _state;
  next.results.clear();
  if (_state.stems->empty()) {
    next.computing = false;
    emitState(std::move(next));
    return;
  }
  next.computing = true;
  emitState(std::move(next));
  foundation::startDetached(compute(generation, _state.stems, _state.settings), "unique log distribution", &_log);
}

QCoro::Task<> UniqueLogDistributionBloc::compute(std::uint64_t generation,
                                                 std::shared_ptr<const DistributionStems> stems,
                                                 DistributionSettings settings) {
  // Taken before the first suspension, because the object may be gone when the coroutine resumes.
  // From then on no member may be touched until the token has been checked.
  const auto alive = _lifetime.token();
  // The worker reads the stems (never changed once made) and its own copy
  // of the settings.
  auto work = [stems, settings] { return computeUniqueLogsForLocation(settings, stems); };
  std::vector<UniqueLogsForLocation> results;
  bool failed = false;
  try {
    auto running = foundation::onWorker(std::move(work));
    results = co_await std::move(running);
  } catch (const std::exception& e) {
    // A failed run is published as empty results with `computing` off, so the state does not stay
    // busy.
    failed = true;
    if (alive) _log.d(std::string("UniqueLogDistribution compute error: ") + e.what());
  }
  // The order matters: `_generation` is a member and may be read only after `alive` holds.
  if (!alive || generation != _generation) co_return;
  // A change of threshold does not start a new run, so it can arrive while this one works. If it
  // went from 0.5 to 0.7 meanwhile, building on the current state keeps 0.7.
  UniqueLogDistributionState next = _state;  // the settings current now
  next.results = failed ? std::vector<UniqueLogsForLocation>{} : std::move(results);
  next.computing = false;
  emitState(std::move(next));
}

}  // namespace services
