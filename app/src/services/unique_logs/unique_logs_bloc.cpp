/*
 * Finds the markable logs near the machine that differ clearly from their neighbours, and keeps
 * them as a sorted list in which one log can be held at the top. add() queues events and runs
 * their handlers one after another; a handler changes a copy of the state and passes it to
 * emitState(). evaluateAt() does the main work, from the stem nearest the machine through the
 * neighbourhood and the filters to the list. It runs on a new position, a resume, a release or a
 * forwarding change, always from the stems, location and held log in the state.
 */
#include "services/unique_logs/unique_logs_bloc.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "shared_kernel/geo_distance.h"

namespace services {
namespace {

using Stem = services::HarvestedStem;
using StemKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;  // machine, object, stem number

constexpr double kRadians = std::numbers::pi / 180.0;

StemKey stemKeyOf(const services::HarvestedLog& log) { return {log.machineId, log.objectKey, log.stemNumber}; }

shared_kernel::Log domainLog(const services::HarvestedLog& row) {
  shared_kernel::Log log;
  log.id.logKey = row.logKey;
  log.id.stemId.stemNumber = row.stemNumber;
  log.id.stemId.objectDefinitionId.objectKey = row.objectKey;
  log.id.stemId.objectDefinitionId.machineId.id = row.machineId;
  log.topDiameter = row.topOb;
  log.midDiameter = row.midOb;
  log.buttDiameter = row.buttOb;
  log.length = row.length;
  log.productKey = row.productKey;
  return log;
}

// A candidate log with what the evaluation remembers of its stem.
struct Candidate {
  services::HarvestedLog row;
  std::optional<std::string> speciesName;
  // `position` is what the list reports and measures its distance from; `stemPoint` is the stem's
  // position0 and serves the test for logs behind the machine. They are the same point when the
  // stem has no position1.
  shared_kernel::LatLng position;
  shared_kernel::LatLng stemPoint;
};

// The ascending key of a dimension; a missing diameter sorts after all
// others.
bool lessBy(const UniqueLog& a, const UniqueLog& b, UniqueLogsSortDimension dimension) {
  // Two missing values are equal, as neither is less than the other, which the sort needs for a
  // consistent order. In descending order the arguments are swapped, so missing diameters come
  // first there.
  const auto optionalLess = [](const std::optional<std::int64_t>& x, const std::optional<std::int64_t>& y) {
    if (x && y) return *x < *y;
    return x.has_value() && !y.has_value();
  };
  switch (dimension) {
    case UniqueLogsSortDimension::logKey: return a.log.id.logKey < b.log.id.logKey;
    case UniqueLogsSortDimension::length: return a.log.length < b.log.length;
    case UniqueLogsSortDimension::buttDiameter: return optionalLess(a.log.buttDiameter, b.log.buttDiameter);
    case UniqueLogsSortDimension::midDiameter: return optionalLess(a.log.midDiameter, b.log.midDiameter);
    case UniqueLogsSortDimension::topDiameter: return optionalLess(a.log.topDiameter, b.log.topDiameter);
    case UniqueLogsSortDimension::eyeMargin:
      // The plain margin breaks ties: with an eye margin of 2 on both sides, a margin of 1.5 comes
      // before one of 3.
      if (a.eyeMargin != b.eyeMargin) return a.eyeMargin < b.eyeMargin;
      return a.margin < b.margin;
    case UniqueLogsSortDimension::distance: return a.distance < b.distance;
  }
  return false;
}

}  // namespace

UniqueLogsState UniqueLogsState::copyWith(Changes c) const {
  UniqueLogsState next = *this;
  if (c.allLogs) next.allLogs = std::move(*c.allLogs);
  if (c.diameterTolerance) next.diameterTolerance = *c.diameterTolerance;
  if (c.lengthTolerance) next.lengthTolerance = *c.lengthTolerance;
  // An unset change means "leave as it is", so a location or heading can be replaced through here
  // but not cleared.
  if (c.currentLocation) next.currentLocation = c.currentLocation;
  if (c.uniqueLogs) next.uniqueLogs = std::move(*c.uniqueLogs);
  if (c.sortDimension) next.sortDimension = *c.sortDimension;
  if (c.sortAscending) next.sortAscending = *c.sortAscending;
  if (c.positionTrackingPaused) next.positionTrackingPaused = *c.positionTrackingPaused;
  if (c.filteredLogsCount) next.filteredLogsCount = *c.filteredLogsCount;
  if (c.heading) next.heading = c.heading;
  if (c.held) next.held = std::move(c.held);
  // An unset `held` cannot say "clear it", hence the separate flag. It is applied after `held` and
  // wins when both are given.
  if (c.releaseHeld) next.held.reset();
  if (c.assortments) next.assortments = std::move(*c.assortments);
  if (c.loadAssortments) next.loadAssortments = std::move(*c.loadAssortments);
  if (c.hauled) next.hauled = std::move(*c.hauled);
  return next;
}

UniqueLogsBloc::UniqueLogsBloc(UniqueLogsState initial, QObject* parent) : QObject(parent), _state(std::move(initial)) {}

void UniqueLogsBloc::add(UniqueLogsEvent event) {
  _queue.push_back(std::move(event));
  // A listener that calls add() from inside a signal gets here while a handler is still running.
  // Its event just waits in the queue, so handlers do not nest and the outer loop picks it up.
  if (_handling) return;
  _handling = true;
  try {
    for (;;) {
      while (!_queue.empty()) {
        UniqueLogsEvent next = std::move(_queue.front());
        _queue.pop_front();
        handle(next);
      }
      // `settled` follows once the queue is empty and something has changed. One new position may
      // signal `changed` three times, for the heading, the found list and the sorted list, but
      // `settled` once.
      if (!_unsettled) break;
      // Events its listeners add are handled in this loop.
      _unsettled = false;
      emit settled(_state);
    }
  } catch (...) {
    // Without this reset later events would be queued and not handled. The events still waiting
    // are dropped with the failed one.
    _handling = false;
    _queue.clear();
    throw;
  }
  _handling = false;
}

void UniqueLogsBloc::handle(UniqueLogsEvent& event) {
  // An event type without a branch here is ignored with no error, so a new alternative of the
  // variant needs its own line.
  std::visit(
      [this](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, UniqueLogsLoadedEvent>) onLoaded(e);
        if constexpr (std::is_same_v<E, UniqueLogsAddPositionEvent>) onAddPosition(e);
        if constexpr (std::is_same_v<E, UniqueLogsSortEvent>) onSort(e);
        if constexpr (std::is_same_v<E, UniqueLogsPositionTrackingPausedEvent>) onTrackingPaused(e);
        if constexpr (std::is_same_v<E, UniqueLogsHoldEvent>) onHold(e);
        if constexpr (std::is_same_v<E, UniqueLogsReleaseEvent>) onRelease();
        if constexpr (std::is_same_v<E, UniqueLogsForwardingChangedEvent>) onForwardingChanged(e);
      },
      event);
}

void UniqueLogsBloc::emitState(UniqueLogsState state) {
  // An equal state signals nothing and does not mark the bloc as unsettled, so an event without
  // effect stays silent.
  if (state == _state) return;
  _state = std::move(state);
  _unsettled = true;
  emit changed(_state);
}

// Stores the stems and tolerances without evaluating. The shown list stays until the next
// evaluation, which sees the new list pointer and rebuilds its index.
void UniqueLogsBloc::onLoaded(UniqueLogsLoadedEvent& event) {
  UniqueLogsState::Changes changes;
  changes.allLogs = event.shared ? std::move(event.shared) : std::make_shared<const UniqueLogStems>(std::move(event.stems));
  changes.diameterTolerance = event.diameterTolerance;
  changes.lengthTolerance = event.lengthTolerance;
  emitState(_state.copyWith(std::move(changes)));
}

void UniqueLogsBloc::onAddPosition(const UniqueLogsAddPositionEvent& event) {
  // A position that arrives during a pause is not remembered; resuming evaluates at the last
  // location stored before it.
  if (_state.positionTrackingPaused) return;
  const shared_kernel::LatLng location{event.position.latitude, event.position.longitude};
  // A NaN or infinite coordinate stored as the current location would spoil the distances and
  // bearings worked out from it later.
  if (!std::isfinite(location.latitude) || !std::isfinite(location.longitude)) return;
  // This has to come before evaluateAt(), which overwrites the previous location that the step is
  // measured from. A shorter step keeps the old heading.
  if (_state.currentLocation &&
      shared_kernel::flatDistance(*_state.currentLocation, location) >= kHeadingAfterMetres) {
    UniqueLogsState::Changes changes;
    changes.heading = bearing(*_state.currentLocation, location);
    emitState(_state.copyWith(std::move(changes)));
  }
  evaluateAt(location);
}

void UniqueLogsBloc::onSort(const UniqueLogsSortEvent& event) {
  UniqueLogsState::Changes changes;
  // Reorders the present list without evaluating again. Storing the dimension and direction lets
  // later evaluations sort the same way.
  changes.uniqueLogs = sorted(_state.uniqueLogs, event.dimension, event.ascending, _state.held);
  changes.sortDimension = event.dimension;
  changes.sortAscending = event.ascending;
  emitState(_state.copyWith(std::move(changes)));
}

void UniqueLogsBloc::onTrackingPaused(const UniqueLogsPositionTrackingPausedEvent& event) {
  UniqueLogsState::Changes changes;
  changes.positionTrackingPaused = event.paused;
  emitState(_state.copyWith(std::move(changes)));
  // Catches up with stems or tolerances that were loaded during the pause.
  if (!event.paused && _state.currentLocation) evaluateAt(*_state.currentLocation);
}

void UniqueLogsBloc::onHold(const UniqueLogsHoldEvent& event) {
  // Holding the held log a second time releases it.
  if (_state.held && _state.held->log.id == event.log.log.id) {
    onRelease();
    return;
  }
  UniqueLogsState::Changes changes;
  changes.held = event.log;
  // The held log goes first and the rest keep their order without a duplicate: holding C in A, B,
  // C gives C, A, B. Another log that was held before becomes an ordinary entry.
  std::vector<UniqueLog> logs{event.log};
  for (const auto& log : _state.uniqueLogs) {
    if (log.log.id != event.log.log.id) logs.push_back(log);
  }
  changes.uniqueLogs = std::move(logs);
  emitState(_state.copyWith(std::move(changes)));
}

void UniqueLogsBloc::onRelease() {
  if (!_state.held) return;
  UniqueLogsState::Changes changes;
  changes.releaseHeld = true;
  emitState(_state.copyWith(std::move(changes)));
  // The new evaluation puts the released log back in its sorted place, or drops it if it no longer
  // qualifies.
  if (_state.currentLocation && !_state.allLogs->empty()) evaluateAt(*_state.currentLocation);
}

void UniqueLogsBloc::onForwardingChanged(UniqueLogsForwardingChangedEvent& event) {
  UniqueLogsState::Changes changes;
  changes.assortments = std::make_shared<const Assortments>(std::move(event.assortments));
  changes.loadAssortments = std::move(event.loadAssortments);
  changes.hauled = std::move(event.hauled);
  emitState(_state.copyWith(std::move(changes)));
  // The load's assortments and the hauled logs decide which candidates are listed, so the list has
  // to be made again.
  if (_state.currentLocation && !_state.allLogs->empty()) evaluateAt(*_state.currentLocation);
}

void UniqueLogsBloc::evaluateAt(const shared_kernel::LatLng& location) {
  // The index is rebuilt only for another stem list, told by its pointer. `_indexed` shares
  // ownership of the list, so the stems the index points to stay alive and the address cannot be
  // reused by a new list.
  if (_indexed != _state.allLogs || !_stemIndex) {
    _indexed = _state.allLogs;
    _stemIndex = std::make_unique<StemIndex>(UniqueLogCalculator::pointersTo(*_state.allLogs));
  }
  // closest() needs at least one stem. The state is left untouched, so the location is not
  // recorded either.
  if (_stemIndex->stems().empty()) return;

  // The neighbourhood: stems within 20 m of the stem nearest the machine,
  // harvested within 10 minutes of it.
  const Stem* centreStem = _stemIndex->closest(location);
  const shared_kernel::LatLng centre = centreStem->position0;
  // The neighbourhood is drawn round the nearest stem and not round the machine, so it is the same
  // for two machine positions that share a nearest stem.
  const auto near = UniqueLogCalculator::timeRange(_stemIndex->within(centre), centreStem->stem.harvestDate);

  std::vector<Candidate> candidates;
  std::map<StemKey, std::int64_t> speciesKeys;
  for (const Stem* stem : near) {
    speciesKeys[{stem->stem.machineId, stem->stem.objectKey, stem->stem.stemNumber}] = stem->stem.speciesGroupKey;
    std::optional<std::string> speciesName;
    if (stem->speciesGroup) speciesName = stem->speciesGroup->speciesGroupName;
    const shared_kernel::LatLng position = stem->position1.value_or(stem->position0);
    for (const auto& entry : stem->logs) candidates.push_back({entry.log, speciesName, position, stem->position0});
  }
  // `all`, `species` and, with a load under way, `keys` run parallel to `candidates`: index i is
  // the same log in each. `keys` is empty otherwise and must be read only when `grouped` is true.
  std::vector<services::HarvestedLog> all;
  all.reserve(candidates.size());
  for (const auto& c : candidates) all.push_back(c.row);

  // With a load under way, logs are compared with their own assortment.
  const bool grouped = !_state.loadAssortments.empty();
  std::vector<std::string> keys;
  std::map<std::string, std::vector<services::HarvestedLog>> groups;
  if (grouped) {
    for (const auto& c : candidates) {
      keys.push_back(_state.assortments->keyOf(c.row.machineId, c.row.productKey));
      groups[keys.back()].push_back(c.row);
    }
  }

  // Logs of two species never resemble each other (the calculator counts
  // them infinitely apart), so each log is compared only with the logs of
  // its own species, in list order: the same answers, without a species
  // question for every pair. Every candidate's stem is among `near`.
  const auto speciesOf = [&speciesKeys](const services::HarvestedLog& log) -> std::optional<std::int64_t> {
    const auto it = speciesKeys.find(stemKeyOf(log));
    if (it == speciesKeys.end()) return std::nullopt;
    return it->second;
  };
  const UniqueLogCalculator::SpeciesLookup speciesLookup = speciesOf;
  // By assortment key ("" for the whole neighbourhood) and species.
  std::map<std::pair<std::string, std::int64_t>, std::vector<services::HarvestedLog>> sameSpecies;
  std::vector<std::int64_t> species(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    species[i] = speciesOf(all[i]).value_or(0);
    sameSpecies[{std::string(), species[i]}].push_back(all[i]);
    // A log of species 2 with assortment key K is thus found under ("", 2) for the whole
    // neighbourhood and under (K, 2) for its assortment.
    if (grouped) sameSpecies[{keys[i], species[i]}].push_back(all[i]);
  }
  const auto hasOther = [](const services::HarvestedLog& row, const std::vector<services::HarvestedLog>& logs) {
    // The row is itself in the list, so finding some log is not enough; one with a different value
    // is needed. Exact duplicates of the row do not count as others.
    return std::any_of(logs.begin(), logs.end(), [&row](const services::HarvestedLog& other) { return !(other == row); });
  };

  std::vector<UniqueLog> found;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    // The checks from here on decide what is listed, not what is compared. A hauled log, or one
    // behind the machine, is still in the lists above and can keep a similar log from being
    // unique.
    if (!UniqueLogCalculator::isMarkable(c.row)) continue;
    if (grouped && !_state.loadAssortments.contains(keys[i])) continue;
    if (_state.hauled.contains(shared_kernel::LogRef{c.row.logKey, c.row.machineId, c.row.objectKey, c.row.stemNumber})) {
      continue;
    }
    if (_state.heading) {
      const double d = shared_kernel::flatDistance(location, c.stemPoint);
      // The part of the distance that lies along the heading. With heading 0, a stem 10 m away at
      // bearing 60 gives 10 * cos 60° = 5, and at bearing 180 gives -10. Differences beyond 180
      // degrees need no wrapping, since the cosine repeats every 360. At distance 0 there is no
      // direction, so the stem counts as level with the machine.
      const double along = d == 0 ? 0 : d * std::cos((bearing(location, c.stemPoint) - *_state.heading) * kRadians);
      if (along <= kBehindMetres) continue;
    }
    const services::HarvestedLog& row = all[i];
    const auto& kin = sameSpecies[{std::string(), species[i]}];
    // Uniqueness is judged against the whole neighbourhood's logs of the species, even with a load
    // under way; the eye margin, standout and comparison below use the assortment's logs then.
    const double margin =
        UniqueLogCalculator::margin(row, kin, _state.diameterTolerance, _state.lengthTolerance, nullptr);
    // Written as a negation so that a NaN margin is dropped too.
    if (!(margin > UniqueLogCalculator::kUniqueAbove)) continue;

    const auto& peers = grouped ? groups[keys[i]] : all;
    // Looking up another key does not disturb `kin`: references into a std::map stay valid when
    // entries are added.
    const auto& kinPeers = grouped ? sameSpecies[{keys[i], species[i]}] : kin;
    UniqueLog log;
    log.log = domainLog(c.row);
    log.position = c.position;
    // Measured from the nearest stem and cut to whole metres, so 7.9 m becomes 7.
    log.distance = static_cast<std::int64_t>(shared_kernel::flatDistance(c.position, centre));
    log.margin = margin;
    log.eyeMargin = UniqueLogCalculator::eyeMargin(row, kinPeers, nullptr);
    // Without a log of its own species to compare with, whether it is alone
    // or the only one of its species is told by the whole list.
    log.standout = hasOther(row, kinPeers) ? UniqueLogCalculator::standout(row, kinPeers, nullptr)
                                           : UniqueLogCalculator::standout(row, peers, &speciesLookup);
    log.comparison = UniqueLogCalculator::comparison(row, kinPeers, nullptr);
    log.speciesName = c.speciesName;
    found.push_back(std::move(log));
  }

  UniqueLogsState::Changes changes;
  // Counts the neighbourhood's logs before the checks above drop any, so it can exceed the length
  // of the list.
  changes.filteredLogsCount = static_cast<std::int64_t>(candidates.size());
  changes.currentLocation = location;
  // The found list keeps candidate order (with the held log first) ...
  {
    std::vector<UniqueLog> inOrder;
    if (_state.held) {
      auto fresh = std::find_if(found.begin(), found.end(),
                                [&](const UniqueLog& l) { return l.log.id == _state.held->log.id; });
      // The newly evaluated entry is preferred, for its current margins and distance. If the held
      // log was not found this time, the stored copy keeps it in the list although the machine has
      // moved on.
      inOrder.push_back(fresh != found.end() ? *fresh : *_state.held);
    }
    for (const auto& l : found) {
      if (!_state.held || l.log.id != _state.held->log.id) inOrder.push_back(l);
    }
    changes.uniqueLogs = std::move(inOrder);
  }
  emitState(_state.copyWith(std::move(changes)));
  // ... and is then sorted as the list asks.
  UniqueLogsState::Changes sorting;
  // Reads the list back from the state just set. If sorting changes nothing, the second
  // emitState() finds an equal state and stays silent.
  sorting.uniqueLogs = sorted(_state.uniqueLogs, _state.sortDimension, _state.sortAscending, _state.held);
  emitState(_state.copyWith(std::move(sorting)));
}

// Gives degrees from -180 to 180, with 0 north and 90 east. From (0, 0) to latitude 0, longitude 1
// the second argument of atan2 is 0 and the first positive, which gives 90; longitude -1 gives
// -90.
double UniqueLogsBloc::bearing(const shared_kernel::LatLng& from, const shared_kernel::LatLng& to) {
  const double phi1 = from.latitude * kRadians;
  const double phi2 = to.latitude * kRadians;
  const double dLambda = (to.longitude - from.longitude) * kRadians;
  return std::atan2(std::sin(dLambda), std::cos(phi1) * std::tan(phi2) - std::sin(phi1) * std::cos(dLambda)) /
         kRadians;
}

std::vector<UniqueLog> UniqueLogsBloc::sorted(std::vector<UniqueLog> logs, UniqueLogsSortDimension dimension,
                                              bool ascending, const std::optional<UniqueLog>& held) {
  // Descending is the ascending order turned round, except that equal keys
  // keep their order either way.
  std::stable_sort(logs.begin(), logs.end(), [dimension, ascending](const UniqueLog& a, const UniqueLog& b) {
    // Swapping the arguments keeps ties in place where reversing the list would not. For lengths
    // 400 (a), 400 (b) and 500, descending gives 500, a, b.
    return ascending ? lessBy(a, b, dimension) : lessBy(b, a, dimension);
  });
  if (!held) return logs;
  std::vector<UniqueLog> result;
  // One place more than `logs`, for a held log that is not among them.
  result.reserve(logs.size() + 1);
  auto fresh = std::find_if(logs.begin(), logs.end(), [&](const UniqueLog& l) { return l.log.id == held->log.id; });
  // The held log stands first whatever its key: A, C, B with C held becomes C, A, B. Its entry
  // from `logs` is used when there is one, since the stored copy may be older.
  result.push_back(fresh != logs.end() ? *fresh : *held);
  for (const auto& l : logs) {
    if (l.log.id != held->log.id) result.push_back(l);
  }
  return result;
}

}  // namespace services
