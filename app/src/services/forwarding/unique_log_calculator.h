#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "services/harvest_object/stem_values.h"
#include "services/forwarding/point_grid.h"
#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"

namespace services {

enum class Relative { more, typical, less };

// How a log compares with the typical log of the same species around it.
struct LogComparison {
  std::int64_t medianLength = 0;
  std::optional<std::int64_t> medianButt;
  std::optional<std::int64_t> medianTop;
  Relative lengthRelative = Relative::typical;
  std::optional<Relative> diameterRelative;

  friend bool operator==(const LogComparison&, const LogComparison&) = default;
};

// Why a log can be told apart from the logs around it.
enum class Standout {
  alone,
  onlySpecies,
  longest,
  shortest,
  length,
  thickestButt,
  thinnestButt,
  butt,
  thickestTop,
  thinnestTop,
  top,
  combination,
  none,
};

// The arithmetic of finding logs again by eye: distances, how clearly a log
// differs from its neighbours (in tolerance units), which logs are unique
// and why. Pure functions of plain row values only, so they run the same on
// the UI thread and on a worker's copies.
class UniqueLogCalculator {
 public:
  using Log = services::HarvestedLog;
  using Stem = services::HarvestedStem;
  // A log's species key, or none; logs differ in species only when both
  // have a key and the keys differ.
  using SpeciesLookup = std::function<std::optional<std::int64_t>(const Log&)>;

  static constexpr std::int64_t kShortestMarkable = 200;  // cm
  static constexpr double kUniqueAbove = 1.0;
  static constexpr double kNeighbourhoodMetres = 20.0;
  static constexpr std::int64_t kNeighbourhoodMinutes = 10;

  // How far apart two logs are in tolerance units: the largest of the
  // length and diameter ratios, +∞ for another species or (with `product`)
  // another product. A diameter missing on either side counts as no
  // difference.
  static double separation(const Log& a, const Log& b, std::int64_t diameterTolerance, std::int64_t lengthTolerance,
                           const SpeciesLookup* lookup, bool midDiameter = true, bool product = true);
  // The smallest separation from every other log of the list (+∞ when
  // there is none). A log equal in every field counts as the log itself.
  static double margin(const Log& log, const std::vector<Log>& logs, std::int64_t diameterTolerance,
                       std::int64_t lengthTolerance, const SpeciesLookup* lookup, bool midDiameter = true,
                       bool product = true);
  static bool isMarkable(const Log& log) { return log.length >= kShortestMarkable; }
  // The markable logs whose margin against the whole list is above 1, in
  // list order.
  static std::vector<Log> uniqueLogs(const std::vector<Log>& logs, std::int64_t diameterTolerance,
                                     std::int64_t lengthTolerance);
  // The margin by eye: 40 mm, 30 cm, no mid diameter, no product.
  static double eyeMargin(const Log& log, const std::vector<Log>& logs, const SpeciesLookup* lookup);
  static std::optional<LogComparison> comparison(const Log& log, const std::vector<Log>& logs,
                                                 const SpeciesLookup* lookup);
  static Standout standout(const Log& log, const std::vector<Log>& logs, const SpeciesLookup* lookup);

  // The stems harvested within 10 whole minutes (truncated) of `time`.
  static std::vector<const Stem*> timeRange(const std::vector<const Stem*>& stems, const shared_kernel::DateTime& time);
  // The stems whose point lies within 20 m of `point`.
  static std::vector<const Stem*> distanceFromPoint(const std::vector<const Stem*>& stems,
                                                    const shared_kernel::LatLng& point);
  // The stem nearest to `point`; the earlier one on a tie. `stems` is not
  // empty.
  static const Stem* closestLog(const std::vector<const Stem*>& stems, const shared_kernel::LatLng& point);

  // Copies of stems as pointer lists, for the filters above.
  static std::vector<const Stem*> pointersTo(const std::vector<Stem>& stems);
};

// The stems of a list by place, so that the finder's questions at every
// position are answered from a few cells of a grid rather than by passes
// over every stem: the same answers as closestLog and distanceFromPoint over
// the list.
class StemIndex {
 public:
  using Stem = UniqueLogCalculator::Stem;

  explicit StemIndex(std::vector<const Stem*> stems);

  const std::vector<const Stem*>& stems() const { return _stems; }
  // closestLog(stems(), point); none for no stems.
  const Stem* closest(const shared_kernel::LatLng& point) const;
  // distanceFromPoint(stems(), point).
  std::vector<const Stem*> within(const shared_kernel::LatLng& point) const;

 private:
  std::vector<const Stem*> _stems;
  PointGrid _grid;
};

}  // namespace services
