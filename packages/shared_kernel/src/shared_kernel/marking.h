#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The pair of texts the next unique-log print puts on a log: the first row
// (the operator may override it) and the unique tag.
struct MarkingText {
  std::string row1;
  std::string tag;

  friend bool operator==(const MarkingText&, const MarkingText&) = default;
};

// A list of markings that is never changed once made: everybody who keeps
// a query's result holds the same one, not a copy (an object's markings
// grow by one a print over a whole shift).
using SharedMarkings = std::shared_ptr<const std::vector<Marking>>;

// A shared list of `markings` (none: an empty one).
inline SharedMarkings shareMarkings(std::vector<Marking> markings = {}) {
  return std::make_shared<const std::vector<Marking>>(std::move(markings));
}

// The load and assortment a new marking belongs to, as the forwarding side
// sees it when the marking is made; `candidates` lists the assortments it
// may be when the key is not known.
struct MarkingLink {
  std::optional<std::string> loadId;
  std::optional<std::string> assortmentKey;
  std::vector<std::string> candidates;

  friend bool operator==(const MarkingLink&, const MarkingLink&) = default;
};

// A marking recorded before it is printed, as the print hands it to the
// store (which adds the id and the signed-in user).
struct NewMarking {
  std::int64_t organizationId = 0;
  HarvestObjectId harvestObjectId{};
  std::optional<HarvestSubObjectId> harvestSubObjectId{};
  std::string markingRow1{};
  std::string markingRow2{};
  LatLng location{};
  DateTime markingInitiatedAt{};
  std::optional<std::string> forwarderLoadId{};
  std::optional<std::string> assortmentKey{};

  friend bool operator==(const NewMarking&, const NewMarking&) = default;
};

}  // namespace shared_kernel

SHARED_KERNEL_STD_HASH(shared_kernel::MarkingId);
SHARED_KERNEL_STD_HASH(shared_kernel::Marking);
