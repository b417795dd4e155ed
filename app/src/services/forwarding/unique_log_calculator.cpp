/*
 * Scores how far a log stands apart from others, in multiples of a tolerance, and finds the stems
 * near a time or place. The scoring runs in layers: a pair of logs scores its largest difference,
 * a log scores the smallest of its pair scores, and the selection and description methods compare
 * that with kUniqueAbove. The indexed searches read a grid filled at construction and fall back on
 * the plain list scans when the grid cannot answer, so both ways must give the same stems in the
 * same order. Results of the stem searches are pointers into the caller's stems.
 */
#include "services/forwarding/unique_log_calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shared_kernel/geo_distance.h"

namespace services {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A difference in tolerance units; a tolerance of 0 or less makes any
// difference infinite.
double ratio(std::int64_t a, std::int64_t b, std::int64_t tolerance) {
  const std::int64_t d = a > b ? a - b : b - a;
  if (tolerance > 0) return static_cast<double>(d) / static_cast<double>(tolerance);
  return d == 0 ? 0.0 : kInfinity;
}

// A diameter missing on either side counts as no difference, so it can never set two logs apart.
double diameterRatio(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b,
                     std::int64_t tolerance) {
  if (!a || !b) return 0.0;
  return ratio(*a, *b, tolerance);
}

// Equal logs count as the same log, so a duplicate in the list does not pull a log's margin down
// to 0.
bool sameLog(const services::HarvestedLog& a, const services::HarvestedLog& b) { return &a == &b || a == b; }

// Species differ only when the lookup knows both; an unknown one leaves the logs comparable.
bool differentSpecies(const services::HarvestedLog& a, const services::HarvestedLog& b,
                      const UniqueLogCalculator::SpeciesLookup* lookup) {
  if (!lookup || !*lookup) return false;
  const auto ka = (*lookup)(a);
  if (!ka) return false;
  const auto kb = (*lookup)(b);
  return kb && *ka != *kb;
}

// Takes a copy because it sorts. An even count gives the upper middle value: 300, 320, 340, 360
// gives 340.
std::optional<std::int64_t> median(std::vector<std::int64_t> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The band includes its ends: with a middle of 400 and a band of 15, 385 to 415 is typical.
Relative relativeTo(std::int64_t value, std::int64_t middle, std::int64_t band) {
  const std::int64_t d = value - middle;
  if (d <= band && d >= -band) return Relative::typical;
  return d > 0 ? Relative::more : Relative::less;
}

// One measure of a log against its peers: the ratio to the nearest peer, and whether the log lies
// strictly below or above them all. A tie clears both flags.
struct Dimension {
  double apart = kInfinity;
  bool least = true;
  bool most = true;
};

// A single peer without the value drops the whole measure, since the log cannot be called extreme
// against an unknown. Peers must not be empty, or both flags would stay true.
template <typename Get>
std::optional<Dimension> on(const services::HarvestedLog& log, const std::vector<const services::HarvestedLog*>& peers, Get get,
                            std::int64_t tolerance) {
  const std::optional<std::int64_t> value = get(log);
  if (!value) return std::nullopt;
  Dimension result;
  for (const auto* peer : peers) {
    const std::optional<std::int64_t> other = get(*peer);
    if (!other) return std::nullopt;
    result.apart = std::min(result.apart, ratio(*value, *other, tolerance));
    if (!(*value < *other)) result.least = false;
    if (!(*value > *other)) result.most = false;
  }
  return result;
}

}  // namespace

// One clear difference is enough, hence the maximum. Lengths 560 and 500 at tolerance 30 give 2.0,
// butts 300 and 320 at tolerance 40 give 0.5, so the pair scores 2.0 if the other diameters add
// nothing larger.
double UniqueLogCalculator::separation(const Log& a, const Log& b, std::int64_t diameterTolerance,
                                       std::int64_t lengthTolerance, const SpeciesLookup* lookup, bool midDiameter,
                                       bool product) {
  if (differentSpecies(a, b, lookup)) return kInfinity;
  if (product && a.productKey != b.productKey) return kInfinity;
  double largest = ratio(a.length, b.length, lengthTolerance);
  largest = std::max(largest, diameterRatio(a.buttOb, b.buttOb, diameterTolerance));
  if (midDiameter) largest = std::max(largest, diameterRatio(a.midOb, b.midOb, diameterTolerance));
  largest = std::max(largest, diameterRatio(a.topOb, b.topOb, diameterTolerance));
  return largest;
}

// The most similar other log decides. With no other log the margin stays infinite.
double UniqueLogCalculator::margin(const Log& log, const std::vector<Log>& logs, std::int64_t diameterTolerance,
                                   std::int64_t lengthTolerance, const SpeciesLookup* lookup, bool midDiameter,
                                   bool product) {
  double smallest = kInfinity;
  for (const Log& other : logs) {
    if (sameLog(log, other)) continue;
    const double s = separation(log, other, diameterTolerance, lengthTolerance, lookup, midDiameter, product);
    if (std::isnan(s)) continue;
    smallest = std::min(smallest, s);
  }
  return smallest;
}

std::vector<UniqueLogCalculator::Log> UniqueLogCalculator::uniqueLogs(const std::vector<Log>& logs,
                                                                      std::int64_t diameterTolerance,
                                                                      std::int64_t lengthTolerance) {
  std::vector<Log> result;
  for (const Log& log : logs) {
    // Unmarkable logs are never returned, but they still count as others in the margins of the
    // rest.
    if (!isMarkable(log)) continue;
    if (margin(log, logs, diameterTolerance, lengthTolerance, nullptr) > kUniqueAbove) result.push_back(log);
  }
  return result;
}

// The tolerances 40 and 30 match those in standout, which falls back on this margin; change them
// together.
double UniqueLogCalculator::eyeMargin(const Log& log, const std::vector<Log>& logs, const SpeciesLookup* lookup) {
  return margin(log, logs, 40, 30, lookup, false, false);
}

std::optional<LogComparison> UniqueLogCalculator::comparison(const Log& log, const std::vector<Log>& logs,
                                                             const SpeciesLookup* lookup) {
  std::vector<std::int64_t> lengths, butts, tops;
  for (const Log& other : logs) {
    if (sameLog(log, other) || differentSpecies(log, other, lookup)) continue;
    lengths.push_back(other.length);
    if (other.buttOb) butts.push_back(*other.buttOb);
    if (other.topOb) tops.push_back(*other.topOb);
  }
  // Without a comparable log there is no median to dereference below.
  if (lengths.empty()) return std::nullopt;
  LogComparison result;
  result.medianLength = *median(lengths);
  result.medianButt = median(butts);
  result.medianTop = median(tops);
  result.lengthRelative = relativeTo(log.length, result.medianLength, 15);
  // The butt is preferred; the top serves only when the log or all its peers lack a butt.
  if (log.buttOb && result.medianButt) {
    result.diameterRelative = relativeTo(*log.buttOb, *result.medianButt, 20);
  } else if (log.topOb && result.medianTop) {
    result.diameterRelative = relativeTo(*log.topOb, *result.medianTop, 20);
  }
  return result;
}

Standout UniqueLogCalculator::standout(const Log& log, const std::vector<Log>& logs, const SpeciesLookup* lookup) {
  std::vector<const Log*> peers;
  bool anyOther = false;
  for (const Log& other : logs) {
    if (sameLog(log, other)) continue;
    anyOther = true;
    if (!differentSpecies(log, other, lookup)) peers.push_back(&other);
  }
  if (!anyOther) return Standout::alone;
  if (peers.empty()) return Standout::onlySpecies;

  const auto length = on(log, peers, [](const Log& l) { return std::optional<std::int64_t>(l.length); }, 30);
  const auto butt = on(log, peers, [](const Log& l) { return l.buttOb; }, 40);
  const auto top = on(log, peers, [](const Log& l) { return l.topOb; }, 40);

  double best = 0.0;
  for (const auto* dimension : {&length, &butt, &top}) {
    if (!*dimension) continue;
    const double apart = (*dimension)->apart;
    if (std::isnan(apart) || std::isnan(best)) {
      best = std::numeric_limits<double>::quiet_NaN();
    } else {
      best = std::max(best, apart);
    }
  }
  // Written as a negation so that NaN lands here too. A combination has no single measure that
  // beats every peer: against one peer 100 longer with the same butt and another 100 thicker with
  // the same length, length and butt each score 0, yet the margin is 2.5 when the tops agree.
  if (!(best > kUniqueAbove)) {
    return eyeMargin(log, logs, lookup) > kUniqueAbove ? Standout::combination : Standout::none;
  }
  auto pick = [](const Dimension& d, Standout most, Standout least, Standout plain) {
    // Neither flag set means the value lies in a gap between peers.
    if (d.most) return most;
    if (d.least) return least;
    return plain;
  };
  // Exact equality works because best is a copy of one of these values. Ties go to length, then
  // butt, then top.
  if (length && length->apart == best) return pick(*length, Standout::longest, Standout::shortest, Standout::length);
  if (butt && butt->apart == best) return pick(*butt, Standout::thickestButt, Standout::thinnestButt, Standout::butt);
  if (top) return pick(*top, Standout::thickestTop, Standout::thinnestTop, Standout::top);
  return Standout::none;
}

std::vector<const UniqueLogCalculator::Stem*> UniqueLogCalculator::timeRange(const std::vector<const Stem*>& stems,
                                                                             const shared_kernel::DateTime& time) {
  std::vector<const Stem*> result;
  const std::int64_t at = time.microsecondsSinceEpoch();
  constexpr std::int64_t kMinute = 60'000'000;
  for (const Stem* stem : stems) {
    // Whole minutes, truncated toward zero.
    const std::int64_t minutes = (stem->stem.harvestDate.microsecondsSinceEpoch() - at) / kMinute;
    // Truncation widens the window by almost a minute at each end: 59 seconds past the limit still
    // counts.
    if (minutes >= -kNeighbourhoodMinutes && minutes <= kNeighbourhoodMinutes) result.push_back(stem);
  }
  return result;
}

std::vector<const UniqueLogCalculator::Stem*> UniqueLogCalculator::distanceFromPoint(
    const std::vector<const Stem*>& stems, const shared_kernel::LatLng& point) {
  std::vector<const Stem*> result;
  for (const Stem* stem : stems) {
    if (shared_kernel::flatDistance(stem->position0, point) <= kNeighbourhoodMetres) result.push_back(stem);
  }
  return result;
}

// The list must not be empty. The strict comparison below keeps the earliest stem on a tie.
const UniqueLogCalculator::Stem* UniqueLogCalculator::closestLog(const std::vector<const Stem*>& stems,
                                                                 const shared_kernel::LatLng& point) {
  const Stem* best = stems.front();
  double bestDistance = shared_kernel::flatDistance(best->position0, point);
  for (std::size_t i = 1; i < stems.size(); ++i) {
    const double d = shared_kernel::flatDistance(stems[i]->position0, point);
    if (d < bestDistance) {
      best = stems[i];
      bestDistance = d;
    }
  }
  return best;
}

// Grid ids are indexes into the list. The stems must outlive the index and keep their positions,
// because the cells are chosen here once.
StemIndex::StemIndex(std::vector<const Stem*> stems)
    : _stems(std::move(stems)), _grid(UniqueLogCalculator::kNeighbourhoodMetres) {
  for (std::size_t i = 0; i < _stems.size(); ++i) _grid.insert(i, _stems[i]->position0);
}

const StemIndex::Stem* StemIndex::closest(const shared_kernel::LatLng& point) const {
  // Rings of cells around the point, until every stem further out lies
  // beyond the nearest found; the earliest stem wins a tie, as in the list.
  constexpr int kMostRings = 64;
  if (_stems.empty()) return nullptr;
  std::size_t best = 0;
  double bestDistance = shared_kernel::flatDistance(_stems[0]->position0, point);
  // A distance that is not finite cannot seed the search, so the list scan decides.
  if (std::isfinite(bestDistance)) {
    auto take = [&](std::size_t i) {
      const double d = shared_kernel::flatDistance(_stems[i]->position0, point);
      // The grid offers stems in no fixed order, so ties are settled by index.
      if (d < bestDistance || (d == bestDistance && i < best)) {
        best = i;
        bestDistance = d;
      }
    };
    for (int ring = 0; ring <= kMostRings; ++ring) {
      const double beyond = _grid.ring(point, ring, take);
      if (beyond < 0) break;
      // With cells 50 m wide, a nearest stem at 70 m is confirmed after ring 2, where everything
      // unseen is beyond 100 m. Ring 0 confirms only a distance of 0 while the cells hold stems.
      if (bestDistance <= beyond) return _stems[best];
    }
  }
  return UniqueLogCalculator::closestLog(_stems, point);
}

std::vector<const StemIndex::Stem*> StemIndex::within(const shared_kernel::LatLng& point) const {
  std::vector<std::size_t> near;
  const bool narrowed = _grid.near(point, UniqueLogCalculator::kNeighbourhoodMetres, [&](std::size_t i) {
    // The grid may offer stems further away, so each is measured.
    if (shared_kernel::flatDistance(_stems[i]->position0, point) <= UniqueLogCalculator::kNeighbourhoodMetres) {
      near.push_back(i);
    }
  });
  if (!narrowed) return UniqueLogCalculator::distanceFromPoint(_stems, point);
  // Restores list order, matching the fallback scan.
  std::sort(near.begin(), near.end());
  std::vector<const Stem*> result;
  result.reserve(near.size());
  for (std::size_t i : near) result.push_back(_stems[i]);
  return result;
}

// The pointers hold only while the vector is neither destroyed nor reallocated.
std::vector<const UniqueLogCalculator::Stem*> UniqueLogCalculator::pointersTo(const std::vector<Stem>& stems) {
  std::vector<const Stem*> result;
  result.reserve(stems.size());
  for (const Stem& stem : stems) result.push_back(&stem);
  return result;
}

}  // namespace services
