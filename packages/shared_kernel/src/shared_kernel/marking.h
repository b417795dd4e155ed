#pragma once

#include <optional>
#include <string>

#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/harvest_object.h"
#include "shared_kernel/text_form.h"

namespace shared_kernel {

// A marking's identifier: the text of a version-4 UUID.
struct MarkingId {
  std::string id;

  friend bool operator==(const MarkingId&, const MarkingId&) = default;
  std::size_t hash() const { return hashRecord("MarkingId", id); }
  std::string toString() const { return TextForm("MarkingId").field("id", id).str(); }
};

// One printed marking of a harvest object: the two printed rows, where the
// machine was, and when the print began and completed.
struct Marking {
  MarkingId id;
  HarvestObjectId harvestObjectId;
  std::optional<HarvestSubObjectId> harvestSubObjectId;
  std::string markingRow1;
  std::string markingRow2;
  LatLng location;
  DateTime markingInitiatedAt;
  std::optional<DateTime> markingCompletedAt;

  friend bool operator==(const Marking&, const Marking&) = default;
  std::size_t hash() const {
    return hashRecord("Marking", id, harvestObjectId, harvestSubObjectId, markingRow1, markingRow2, location,
                      markingInitiatedAt, markingCompletedAt);
  }
  std::string toString() const;
};

}  // namespace shared_kernel

SHARED_KERNEL_STD_HASH(shared_kernel::MarkingId);
SHARED_KERNEL_STD_HASH(shared_kernel::Marking);
