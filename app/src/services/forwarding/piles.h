#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "services/harvest_object/stem_values.h"
#include "shared_kernel/log_ref.h"
#include "services/forwarding/point_grid.h"
#include "services/forwarding/assortments.h"
#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"

namespace services {

using shared_kernel::LogRef;
using Stem = services::HarvestedStem;

LogRef logRefOf(const services::HarvestedLog& log);

// A log's volume in m³: from the mid diameter, else the mean of top and
// butt (integer halves), over its length; 0 without a diameter.
double logVolume(const services::HarvestedLog& log);

struct PileAssortment {
  std::string key;
  std::optional<std::string> name;
  std::int64_t logCount = 0;
  double volumeM3 = 0;

  friend bool operator==(const PileAssortment&, const PileAssortment&) = default;
};

// The logs of one assortment where the harvester stopped once: placed at
// the mean position of the stop's stems.
struct EstimatedPile {
  shared_kernel::LatLng position;
  PileAssortment assortment;
  // The stop's stems that carry a counted log of the assortment, in the
  // stop's order. Pointers into the stem list the pile was estimated from.
  std::vector<const Stem*> stems;

  // "<machine>:<object>:<first stem>:<assortment key>".
  std::string key() const;
};

// The stops of a stem list as PileEstimator::estimate cuts them, cut once:
// the piles of a single stop can then be estimated again, when logs of its
// stems are claimed or released, without estimating the whole object. Points
// into the stems.
class PileStops {
 public:
  // Without `byStem`, stopsOf finds nothing (for a single estimate).
  explicit PileStops(const std::vector<Stem>& stems, bool byStem = true);

  std::size_t size() const { return _stops.size(); }
  // Appends the piles of stop `index`, as estimate gives them.
  void pilesAt(std::size_t index, const Assortments& assortments, const std::unordered_set<LogRef>& exclude,
               std::vector<EstimatedPile>& out) const;
  // The stops holding the stem of the log (one, unless stems repeat).
  const std::vector<std::size_t>& stopsOf(const LogRef& log) const;

 private:
  std::vector<std::vector<const Stem*>> _stops;
  // By stem (a log ref with log key 0).
  std::unordered_map<LogRef, std::vector<std::size_t>> _byStem;
};

class PileEstimator {
 public:
  // Piles of the stems: per machine object (first-appearance order) the
  // stems by harvest time, cut into stops of at most 5 m from the stop's
  // first stem, one pile per assortment at each stop (most logs first).
  // Logs in `exclude` are left out. The piles point into `stems`.
  static std::vector<EstimatedPile> estimate(const std::vector<Stem>& stems, const Assortments& assortments,
                                             const std::unordered_set<LogRef>& exclude = {});
  // The pile holding the log most likely, or none.
  static const EstimatedPile* pileOf(const std::vector<EstimatedPile>& piles, const Assortments& assortments,
                                     std::int64_t machineId, std::int64_t objectKey, std::int64_t productKey,
                                     std::int64_t stemNumber);
};

// Pile positions by pile key, kept in a grid of the detector's radius: the
// piles near the forwarder are found in a few cells, however many piles the
// object has.
class PilePositions {
 public:
  PilePositions();

  // Puts the pile in, or moves it.
  void set(const std::string& key, const shared_kernel::LatLng& position);
  void erase(const std::string& key);
  void clear();
  bool empty() const { return _slots.empty(); }
  std::size_t size() const { return _slots.size(); }

  struct Near {
    const std::string* key;
    shared_kernel::LatLng position;
  };
  // The piles that may lie within `metres` (at most the grid's radius) of
  // `at`, in key order; further ones may come too. Every pile when the grid
  // cannot narrow the search.
  std::vector<Near> near(const shared_kernel::LatLng& at, double metres) const;

 private:
  struct Entry {
    std::string key;
    shared_kernel::LatLng position;
  };
  std::vector<Entry> _entries;
  std::vector<std::size_t> _free;
  std::unordered_map<std::string, std::size_t> _slots;
  PointGrid _grid;
};

// Decides from successive samples that the forwarder stood beside a pile
// (within 10 m, at 2 km/h at most) long enough to have loaded it: 10 s of
// credit, gathered over any number of visits. A gap of more than 5 s
// restarts the sample window. Each pile is reported once in the detector's
// life, unless handed back.
class PassedPileDetector {
 public:
  static constexpr double kRadiusMetres = 10.0;
  static constexpr double kMaximumSpeedKmh = 2.0;
  static constexpr std::int64_t kDwellMicros = 10'000'000;
  static constexpr std::int64_t kMaximumGapMicros = 5'000'000;

  // The keys of the piles (key → position) passed with this sample.
  std::vector<std::string> add(const shared_kernel::LatLng& at, const shared_kernel::DateTime& time,
                               const PilePositions& piles);
  std::vector<std::string> add(const shared_kernel::LatLng& at, const shared_kernel::DateTime& time,
                               const std::map<std::string, shared_kernel::LatLng>& piles);
  // Reports the pile again once it earns new credit: for a pile whose
  // claim could not be stored. The credit gathered so far is kept.
  void handBack(const std::string& key);

  bool isReported(const std::string& key) const { return _reported.contains(key); }

 private:
  struct Sample {
    shared_kernel::LatLng at;
    std::int64_t micros = 0;
  };
  std::unordered_map<std::string, std::int64_t> _credit;
  std::unordered_set<std::string> _reported;
  std::vector<Sample> _samples;
};

// The pile's logs of its assortment not yet claimed, when the assortment
// is on board: log → assortment key, in stem and log order.
std::map<LogRef, std::optional<std::string>> logsToClaim(const EstimatedPile& pile, const Assortments& assortments,
                                                         const std::unordered_set<LogRef>& claimed,
                                                         const std::vector<std::string>& onBoardKeys);
// The volume (m³) of the given logs found among the stems; never negative.
double volumeOf(const std::unordered_set<LogRef>& logs, const std::vector<Stem>& stems);

}  // namespace services
