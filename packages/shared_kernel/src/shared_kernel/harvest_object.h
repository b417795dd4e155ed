#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared_kernel/date_time.h"
#include "shared_kernel/geo.h"
#include "shared_kernel/text_form.h"

namespace shared_kernel {

// The backend's key of a harvest object.
struct HarvestObjectId {
  std::int64_t id = 0;

  friend bool operator==(const HarvestObjectId&, const HarvestObjectId&) = default;
  std::size_t hash() const { return hashRecord("HarvestObjectId", id); }
  std::string toString() const { return TextForm("HarvestObjectId").field("id", id).str(); }
};

struct HarvestObject {
  HarvestObjectId id;
  std::string objectUserId;
  std::string objectName;
  std::string contractNumber;

  friend bool operator==(const HarvestObject&, const HarvestObject&) = default;
  std::size_t hash() const { return hashRecord("HarvestObject", id, objectUserId, objectName, contractNumber); }
  std::string toString() const;
};

// The backend's key of a harvest sub-object.
struct HarvestSubObjectId {
  std::int64_t id = 0;

  friend bool operator==(const HarvestSubObjectId&, const HarvestSubObjectId&) = default;
  std::size_t hash() const { return hashRecord("HarvestSubObjectId", id); }
  std::string toString() const { return TextForm("HarvestSubObjectId").field("id", id).str(); }
};

// The user's choice of the harvest object (and optionally sub-object) being worked on.
struct HarvestObjectSession {
  HarvestObjectId harvestObjectId;
  std::optional<HarvestSubObjectId> harvestSubObjectId;
  DateTime sessionStartAt;
  std::optional<DateTime> sessionEndAt;

  friend bool operator==(const HarvestObjectSession&, const HarvestObjectSession&) = default;
  std::size_t hash() const {
    return hashRecord("HarvestObjectSession", harvestObjectId, harvestSubObjectId, sessionStartAt, sessionEndAt);
  }
  std::string toString() const;
};

// A harvest object with its map position, for the harvest-object map layer.
// Compared by identity only, so it has no equality of its own.
struct HarvestObjectInfo {
  HarvestObject harvestObject;
  LatLng location;
};

}  // namespace shared_kernel

SHARED_KERNEL_STD_HASH(shared_kernel::HarvestObjectId);
SHARED_KERNEL_STD_HASH(shared_kernel::HarvestObject);
SHARED_KERNEL_STD_HASH(shared_kernel::HarvestSubObjectId);
SHARED_KERNEL_STD_HASH(shared_kernel::HarvestObjectSession);
