#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "remote_db/dao/remote_forwarding_dao.h"
#include "shared_kernel/date_time.h"
#include "shared_kernel/text_form.h"

namespace quorvane_api {

// One point of a load track or a landing outline, in degrees.
struct GeoPoint {
  double latitude = 0;
  double longitude = 0;

  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
  std::string toString() const {
    return shared_kernel::TextForm("GeoPoint").field("latitude", latitude).field("longitude", longitude).str();
  }
};

// A stored load track as one read of the database gave it: a list shared
// by whoever keeps it, never copied (a followed load's track grows all
// shift and is read again at every save).
using SharedTrack = std::shared_ptr<const std::vector<GeoPoint>>;

// A load as the forwarding feature hands it out.
struct ForwarderLoad {
  std::string id;
  std::int64_t organizationId = 0;
  std::int64_t harvestObjectId = 0;
  std::optional<std::int64_t> harvestSubObjectId;
  // In the order given when the load started.
  std::vector<std::string> assortmentKeys;

  friend bool operator==(const ForwarderLoad&, const ForwarderLoad&) = default;
};

// Where and when one assortment of a load was put down.
struct LoadDrop {
  std::string landingId;
  shared_kernel::DateTime droppedAt;

  friend bool operator==(const LoadDrop&, const LoadDrop&) = default;
};

// A landing as the forwarding feature hands it out.
struct Landing {
  std::string id;
  // The centre.
  double latitude = 0;
  double longitude = 0;
  std::optional<std::string> name;
  shared_kernel::DateTime createdAt;
  std::optional<std::vector<GeoPoint>> outline;

  friend bool operator==(const Landing&, const Landing&) = default;
};

// One assortment put down at a landing.
struct LandingAssortment {
  std::optional<std::string> assortmentKey;
  std::optional<std::string> name;
  std::int64_t logCount = 0;
  double volumeM3 = 0;
  std::int64_t markingCount = 0;

  friend bool operator==(const LandingAssortment&, const LandingAssortment&) = default;
};

// What lies at one landing.
struct LandingSummary {
  std::string landingId;
  std::vector<LandingAssortment> assortments;

  // The totals of the counts: exact, but held at the largest (or smallest)
  // 64-bit value when they lie beyond it, as counts the backend sends may.
  std::int64_t markingCount() const;
  std::int64_t logCount() const;
  double volumeM3() const;

  friend bool operator==(const LandingSummary&, const LandingSummary&) = default;

 private:
  std::int64_t clampedSum(std::int64_t LandingAssortment::*count) const;
};

// ---- text formats of the local store ----

// The load's assortment keys: a JSON array of strings, no blanks.
std::string encodeAssortmentKeys(const std::vector<std::string>& keys);
// Throws std::invalid_argument unless the text is an array of strings.
std::vector<std::string> decodeAssortmentKeys(const std::string& text);

// A coordinate list: [[lat,lon],[lat,lon],...], no blanks.
std::string encodeCoordinates(const std::vector<GeoPoint>& points);
// No text gives none. Throws std::invalid_argument unless the text is an
// array of arrays of at least two numbers (further elements are ignored).
std::optional<std::vector<GeoPoint>> decodeCoordinates(const std::optional<std::string>& text);

// The plain mean of the corners. Throws std::invalid_argument "a landing
// outline needs at least three corners" for fewer than three.
GeoPoint outlineMiddle(const std::vector<GeoPoint>& outline);

// A landing is named after the assortments put down there, joined by
// " + ", in the order in which they first came; none when nothing is left.
std::optional<std::string> landingNamedAfter(const std::optional<std::string>& existingName,
                                             const std::vector<std::string>& assortmentNames);

// One summary per landing, landings in the order first met; each list with
// keyed assortments first, then by volume, largest first.
std::vector<LandingSummary> summariseLandings(const std::vector<remote_db::LandingSummaryRow>& rows);

}  // namespace quorvane_api
