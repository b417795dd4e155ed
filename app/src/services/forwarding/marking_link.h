#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/forwarding/forwarding_values.h"
#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/marking.h"

namespace services {

using shared_kernel::MarkingLink;

// A load with its drops.
struct LoadState {
  ForwarderLoad load;
  std::map<std::string, LoadDrop> drops;

  // The load's keys without a drop, in load order, each once.
  std::vector<std::string> onBoard() const;
};

// The assortments put down within 30 minutes before `now` at a landing at
// most 100 m from `at`.
std::vector<std::string> droppedNear(const LoadState& state, const std::map<std::string, Landing>& landings,
                                     const shared_kernel::DateTime& now, const shared_kernel::LatLng& at);

// Links a marking made at `at`: with an active load, the chosen key when it
// is the load's, else the only one put down nearby, else the only one on
// board, else the candidates; without one, what the last unloaded load put
// down nearby.
MarkingLink linkMarking(const std::optional<LoadState>& active, const std::optional<std::string>& chosenKey,
                        const std::map<std::string, Landing>& landings,
                        const std::optional<LoadState>& lastUnloaded, const shared_kernel::DateTime& now,
                        const shared_kernel::LatLng& at);

// The question which of several assortments a marking was: one candidate
// shown at a time.
struct AssortmentQuestion {
  static constexpr std::int64_t kShowMicros = 5'000'000;

  std::string markingId;
  std::int64_t harvestObjectId = 0;
  std::vector<std::string> candidates;
  std::size_t index = 0;
  shared_kernel::DateTime shownAt;

  const std::string& assortmentKey() const { return candidates.at(index); }
  // None for fewer than two candidates.
  static std::optional<AssortmentQuestion> first(std::vector<std::string> candidates, std::int64_t harvestObjectId,
                                                 std::string markingId, const shared_kernel::DateTime& now);
  // The following candidate, or none after the last.
  std::optional<AssortmentQuestion> next(const shared_kernel::DateTime& now) const;
  // The part of the candidate's 5 s still left, 0 to 1.
  double remaining(const shared_kernel::DateTime& now) const;

  friend bool operator==(const AssortmentQuestion&, const AssortmentQuestion&) = default;
};

}  // namespace services
