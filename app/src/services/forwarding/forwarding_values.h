#pragma once

// The forwarding values the app's forwarding work and its views share:
// loads, drops, landings and their outlines, track points, what lies at
// each landing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared_kernel/date_time.h"

namespace services {

// One point of a load track or a landing outline, in degrees.
struct GeoPoint {
  double latitude = 0;
  double longitude = 0;

  friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// A stored load track as one read of the database gave it: a list shared
// by whoever keeps it, never copied.
using SharedTrack = std::shared_ptr<const std::vector<GeoPoint>>;

// A forwarder's load.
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

// A landing: its centre, name and outline.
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
  // 64-bit value when they lie beyond it.
  std::int64_t markingCount() const;
  std::int64_t logCount() const;
  double volumeM3() const;

  friend bool operator==(const LandingSummary&, const LandingSummary&) = default;

 private:
  std::int64_t clampedSum(std::int64_t LandingAssortment::*count) const;
};

}  // namespace services
