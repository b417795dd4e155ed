/*
 * Estimates log piles from harvested stems, detects which of them a moving position dwells at, and
 * picks the logs of a pile to claim. PileStops groups the stems of each machine object into stops,
 * and pilesOfStop splits a stop into one pile per assortment. PilePositions keeps pile positions
 * in a grid, which PassedPileDetector::add searches with each new sample. Stops and piles hold
 * pointers into the caller's stem vector, so that vector must outlive them and must not
 * reallocate.
 */
#include "services/forwarding/piles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "shared_kernel/geo_distance.h"

namespace services {

LogRef logRefOf(const services::HarvestedLog& log) {
  return LogRef{log.logKey, log.machineId, log.objectKey, log.stemNumber};
}

// Uses the middle diameter, else the whole-number mean of top and butt (201 and 250 give 225),
// else counts the log as 0. A diameter of 200 and a length of 500 give r = 0.1 and a volume of
// about 0.157.
double logVolume(const services::HarvestedLog& log) {
  std::optional<std::int64_t> d = log.midOb;
  if (!d && log.topOb && log.buttOb) d = (*log.topOb + *log.buttOb) / 2;
  if (!d) return 0.0;
  const double r = static_cast<double>(*d) / 2000.0;
  return r * std::numbers::pi * r * static_cast<double>(log.length) / 100.0;
}

// Built from the pile's first stem, and a stem whose logs of this assortment are all excluded is
// not in the pile. Excluding logs can therefore change the key of what remains.
std::string EstimatedPile::key() const {
  const Stem* first = stems.empty() ? nullptr : stems.front();
  if (!first) return ":::" + assortment.key;
  return std::to_string(first->stem.machineId) + ":" + std::to_string(first->stem.objectKey) + ":" +
         std::to_string(first->stem.stemNumber) + ":" + assortment.key;
}

namespace {

struct Tally {
  std::string key;
  std::optional<std::string> name;
  std::vector<const Stem*> stems;
  std::int64_t logCount = 0;
  double volume = 0;
};

// Appends the piles of one stop to `out`. The stop must not be empty, since the centre divides by
// its size. The centre is the mean over all its stems, also those with excluded logs, so it stays
// put while logs are claimed.
void pilesOfStop(const std::vector<const Stem*>& stop, const Assortments& assortments,
                 const std::unordered_set<LogRef>& exclude, std::vector<EstimatedPile>& out) {
  double latitude = 0, longitude = 0;
  for (const Stem* stem : stop) {
    latitude += stem->position0.latitude;
    longitude += stem->position0.longitude;
  }
  const shared_kernel::LatLng centre{latitude / static_cast<double>(stop.size()),
                                     longitude / static_cast<double>(stop.size())};
  std::vector<Tally> tallies;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const Stem* stem : stop) {
    for (const auto& entry : stem->logs) {
      const services::HarvestedLog& log = entry.log;
      if (!exclude.empty() && exclude.contains(logRefOf(log))) continue;
      std::string key = assortments.keyOf(log.machineId, log.productKey);
      // Stores the index the new tally is about to get. An index stays right when `tallies` grows,
      // where a pointer would not.
      auto [it, added] = byKey.try_emplace(key, tallies.size());
      if (added) {
        std::optional<std::string> fallback;
        if (entry.productDefinition) fallback = entry.productDefinition->productName;
        tallies.push_back(Tally{key, assortments.nameOf(log.machineId, log.productKey, fallback), {}, 0, 0});
      }
      Tally& tally = tallies[it->second];
      tally.logCount += 1;
      tally.volume += logVolume(log);
      // Logs come stem by stem, so comparing with the last entry is enough to list each stem once.
      if (tally.stems.empty() || tally.stems.back() != stem) tally.stems.push_back(stem);
    }
  }
  const std::size_t first = out.size();
  for (Tally& tally : tallies) {
    out.push_back(EstimatedPile{centre, PileAssortment{tally.key, tally.name, tally.logCount, tally.volume},
                                std::move(tally.stems)});
  }
  // Sorts only the piles added here, largest log count first; equal counts keep the order in which
  // the assortments first appeared.
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                   [](const EstimatedPile& a, const EstimatedPile& b) {
                     return a.assortment.logCount > b.assortment.logCount;
                   });
}

}  // namespace

PileStops::PileStops(const std::vector<Stem>& stems, bool byStem) {
  // Machine objects in first-appearance order.
  std::vector<std::vector<const Stem*>> groups;
  std::map<std::pair<std::int64_t, std::int64_t>, std::size_t> groupIndex;
  for (const Stem& stem : stems) {
    auto [it, added] = groupIndex.try_emplace({stem.stem.machineId, stem.stem.objectKey}, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(&stem);
  }
  for (auto& run : groups) {
    // Harvest order is what makes the following walk find stops; the stem number settles equal
    // times.
    std::stable_sort(run.begin(), run.end(), [](const Stem* a, const Stem* b) {
      const auto ta = a->stem.harvestDate.microsecondsSinceEpoch();
      const auto tb = b->stem.harvestDate.microsecondsSinceEpoch();
      if (ta != tb) return ta < tb;
      return a->stem.stemNumber < b->stem.stemNumber;
    });
    std::vector<const Stem*> stop;
    const Stem* anchor = nullptr;
    for (const Stem* stem : run) {
      if (anchor) {
        const double d = shared_kernel::flatDistance(anchor->position0, stem->position0);
        // Measured from the stop's first stem, not the previous one, so a stop cannot creep along:
        // stems at 0, 4 and 8 m in a line give one stop with the first two and a new one from 8 m.
        if (d <= 5.0) {
          stop.push_back(stem);
          continue;
        }
        _stops.push_back(std::move(stop));
        // A moved-from vector has no guaranteed contents, so it is emptied before reuse.
        stop.clear();
      }
      anchor = stem;
      stop.push_back(stem);
    }
    if (!stop.empty()) _stops.push_back(std::move(stop));
  }
  // Without the index, stopsOf finds nothing for any log.
  if (!byStem) return;
  for (std::size_t i = 0; i < _stops.size(); ++i) {
    for (const Stem* stem : _stops[i]) {
      // The log key is set to 0 so that all logs of a stem share one entry; stopsOf builds its
      // lookup key the same way.
      auto& stops = _byStem[LogRef{0, stem->stem.machineId, stem->stem.objectKey, stem->stem.stemNumber}];
      if (stops.empty() || stops.back() != i) stops.push_back(i);
    }
  }
}

// `index` is not checked and must be below the number of stops.
void PileStops::pilesAt(std::size_t index, const Assortments& assortments, const std::unordered_set<LogRef>& exclude,
                        std::vector<EstimatedPile>& out) const {
  pilesOfStop(_stops[index], assortments, exclude, out);
}

const std::vector<std::size_t>& PileStops::stopsOf(const LogRef& log) const {
  // Static, so that the reference returned for an unknown stem stays valid.
  static const std::vector<std::size_t> none;
  auto found = _byStem.find(LogRef{0, log.machineId, log.objectKey, log.stemNumber});
  return found == _byStem.end() ? none : found->second;
}

std::vector<EstimatedPile> PileEstimator::estimate(const std::vector<Stem>& stems, const Assortments& assortments,
                                                   const std::unordered_set<LogRef>& exclude) {
  const PileStops stops(stems, false);
  std::vector<EstimatedPile> piles;
  for (std::size_t i = 0; i < stops.size(); ++i) stops.pilesAt(i, assortments, exclude, piles);
  return piles;
}

// Returns the first pile with this assortment that holds the stem, or null. The pointer leads into
// `piles` and lasts only as long as that vector is unchanged.
const EstimatedPile* PileEstimator::pileOf(const std::vector<EstimatedPile>& piles, const Assortments& assortments,
                                           std::int64_t machineId, std::int64_t objectKey, std::int64_t productKey,
                                           std::int64_t stemNumber) {
  const std::string key = assortments.keyOf(machineId, productKey);
  for (const EstimatedPile& pile : piles) {
    if (pile.assortment.key != key) continue;
    for (const Stem* stem : pile.stems) {
      if (stem->stem.machineId == machineId && stem->stem.objectKey == objectKey &&
          stem->stem.stemNumber == stemNumber) {
        return &pile;
      }
    }
  }
  return nullptr;
}

// The grid gets the same radius that PassedPileDetector::add searches with.
PilePositions::PilePositions() : _grid(PassedPileDetector::kRadiusMetres) {}

void PilePositions::set(const std::string& key, const shared_kernel::LatLng& position) {
  if (auto found = _slots.find(key); found != _slots.end()) {
    Entry& entry = _entries[found->second];
    // The grid entry is removed by its old position, so this has to come before the position is
    // overwritten.
    _grid.erase(found->second, entry.position);
    entry.position = position;
    _grid.insert(found->second, position);
    return;
  }
  std::size_t slot = _entries.size();
  // Reusing freed slots keeps `_entries` from growing with each erase and set, and no other pile's
  // slot number changes.
  if (!_free.empty()) {
    slot = _free.back();
    _free.pop_back();
    _entries[slot] = Entry{key, position};
  } else {
    _entries.push_back(Entry{key, position});
  }
  _slots.emplace(key, slot);
  _grid.insert(slot, position);
}

void PilePositions::erase(const std::string& key) {
  auto found = _slots.find(key);
  if (found == _slots.end()) return;
  const std::size_t slot = found->second;
  _grid.erase(slot, _entries[slot].position);
  _entries[slot].key.clear();
  _free.push_back(slot);
  _slots.erase(found);
}

void PilePositions::clear() {
  _entries.clear();
  _free.clear();
  _slots.clear();
  _grid.clear();
}

// Returns candidates, not a checked result: when the grid cannot narrow the search, every pile
// comes back, so the caller must measure the distance itself. The key pointers lead into this
// object and hold only until it is next changed.
std::vector<PilePositions::Near> PilePositions::near(const shared_kernel::LatLng& at, double metres) const {
  std::vector<Near> result;
  const bool narrowed = _grid.near(at, metres, [&](std::size_t slot) {
    result.push_back(Near{&_entries[slot].key, _entries[slot].position});
  });
  if (!narrowed) {
    result.reserve(_slots.size());
    for (const auto& [key, slot] : _slots) result.push_back(Near{&key, _entries[slot].position});
  }
  // Sorting by key makes the order independent of slots and of how the grid was walked.
  std::sort(result.begin(), result.end(), [](const Near& a, const Near& b) { return *a.key < *b.key; });
  return result;
}

std::vector<std::string> PassedPileDetector::add(const shared_kernel::LatLng& at, const shared_kernel::DateTime& time,
                                                 const std::map<std::string, shared_kernel::LatLng>& piles) {
  PilePositions positions;
  for (const auto& [key, position] : piles) positions.set(key, position);
  return add(at, time, positions);
}

std::vector<std::string> PassedPileDetector::add(const shared_kernel::LatLng& at, const shared_kernel::DateTime& time,
                                                 const PilePositions& piles) {
  const std::int64_t now = time.microsecondsSinceEpoch();
  const std::optional<Sample> previous = _samples.empty() ? std::nullopt : std::optional<Sample>(_samples.back());
  // A sample not later than the last one is dropped, which keeps the sample times strictly rising.
  if (previous && now <= previous->micros) return {};
  _samples.push_back({at, now});
  // After a long gap only the new sample is kept, so neither speed nor dwell time is reckoned
  // across it. Credit gathered earlier stays.
  if (previous && now - previous->micros > kMaximumGapMicros) {
    _samples.erase(_samples.begin(), _samples.end() - 1);
    return {};
  }
  while (_samples.size() > 2 && now - _samples[1].micros >= kMaximumGapMicros) _samples.erase(_samples.begin());
  if (!previous) return {};

  // The loop above leaves in front the latest sample at least kMaximumGapMicros old, if there is
  // one, so the speed is averaged over about that span and not over a single step.
  const Sample& oldest = _samples.front();
  const std::int64_t elapsedMillis = (now - oldest.micros) / 1000;
  // Metres per millisecond to km/h: 5 m in 4,000 ms is 1.25 m/s, or 4.5 km/h.
  const double speed =
      shared_kernel::flatDistance(oldest.at, at) / static_cast<double>(elapsedMillis) * 1000.0 * 3.6;
  if (speed > kMaximumSpeedKmh) return {};

  const std::int64_t step = now - previous->micros;
  std::vector<std::string> passed;
  for (const auto& [key, position] : piles.near(at, kRadiusMetres)) {
    if (_reported.contains(*key)) continue;
    if (shared_kernel::flatDistance(position, at) > kRadiusMetres) continue;
    std::int64_t& credit = _credit[*key];
    // The whole step is credited to each pile within the radius at its end. Credit is not reset on
    // leaving, so several short stays add up.
    credit += step;
    if (credit >= kDwellMicros) {
      _reported.insert(*key);
      passed.push_back(*key);
    }
  }
  return passed;
}

// Only the reported mark goes; the credit stays, so the next slow sample within the radius reports
// the pile again.
void PassedPileDetector::handBack(const std::string& key) { _reported.erase(key); }

// Gives nothing unless the pile's assortment is on board.
std::map<LogRef, std::optional<std::string>> logsToClaim(const EstimatedPile& pile, const Assortments& assortments,
                                                         const std::unordered_set<LogRef>& claimed,
                                                         const std::vector<std::string>& onBoardKeys) {
  std::map<LogRef, std::optional<std::string>> result;
  if (std::find(onBoardKeys.begin(), onBoardKeys.end(), pile.assortment.key) == onBoardKeys.end()) return result;
  for (const Stem* stem : pile.stems) {
    for (const auto& entry : stem->logs) {
      const services::HarvestedLog& log = entry.log;
      // A pile lists whole stems, whose other logs may belong to other assortments.
      if (assortments.keyOf(log.machineId, log.productKey) != pile.assortment.key) continue;
      const LogRef ref = logRefOf(log);
      if (!claimed.contains(ref)) result.emplace(ref, pile.assortment.key);
    }
  }
  return result;
}

double volumeOf(const std::unordered_set<LogRef>& logs, const std::vector<Stem>& stems) {
  double sum = 0.0;
  if (logs.empty()) return sum;
  for (const Stem& stem : stems) {
    for (const auto& entry : stem.logs) {
      if (logs.contains(logRefOf(entry.log))) sum += logVolume(entry.log);
    }
  }
  // The comparison is false for NaN as well, so NaN and negative sums both become 0.
  return sum > 0.0 ? sum : 0.0;
}

}  // namespace services
