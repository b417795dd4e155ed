#include "services/forwarding/forwarding_values.h"

#include <algorithm>
#include <limits>

namespace services {

std::int64_t LandingSummary::markingCount() const { return clampedSum(&LandingAssortment::markingCount); }

std::int64_t LandingSummary::logCount() const { return clampedSum(&LandingAssortment::logCount); }

std::int64_t LandingSummary::clampedSum(std::int64_t LandingAssortment::*count) const {
  // Exact in 128 bits (no list is long enough to overflow them), clamped
  // once at the end.
  __extension__ typedef __int128 Wide;
  Wide sum = 0;
  for (const auto& a : assortments) sum += a.*count;
  return static_cast<std::int64_t>(std::clamp<Wide>(sum, std::numeric_limits<std::int64_t>::min(),
                                                    std::numeric_limits<std::int64_t>::max()));
}

double LandingSummary::volumeM3() const {
  double sum = 0.0;
  for (const auto& a : assortments) sum += a.volumeM3;
  return sum;
}

}  // namespace services
