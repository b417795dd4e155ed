/*
 * Builds finder results for tests without running a finder. A test names just the Sample fields it
 * cares about, and uniqueLog copies them into a services::UniqueLog, with fixed values for the
 * other ids. The result of typical goes into Sample::comparison, which is empty by default.
 */
#pragma once

// Unique logs as the finder hands them to the cards, built field by field.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "services/unique_logs/unique_logs_bloc.h"

namespace unique_log_samples {

// Designated initialisers must follow the order of declaration, so moving a field breaks callers
// such as {.eyeMargin = 2.5, .margin = 4}.
struct Sample {
  std::int64_t logKey = 1;
  std::int64_t length = 450;  // cm
  std::optional<std::int64_t> butt = 320;  // mm
  std::optional<std::int64_t> top = 180;   // mm
  double eyeMargin = 3;
  double margin = 2.5;
  services::Standout standout = services::Standout::longest;
  std::optional<std::string> species = std::string("Spruce");
  std::optional<services::LogComparison> comparison{};
  shared_kernel::LatLng position{62.0, 17.0};
};

inline services::UniqueLog uniqueLog(const Sample& s) {
  services::UniqueLog u;
  u.log.id.logKey = s.logKey;
  // Another logKey also gives another stem: key 1 is on stem 11, key 2 on stem 12.
  u.log.id.stemId.stemNumber = 10 + s.logKey;
  u.log.id.stemId.objectDefinitionId.objectKey = 7;
  u.log.id.stemId.objectDefinitionId.machineId.id = 3;
  u.log.length = s.length;
  u.log.buttDiameter = s.butt;
  u.log.topDiameter = s.top;
  u.log.productKey = 1;
  u.position = s.position;
  u.eyeMargin = s.eyeMargin;
  u.margin = s.margin;
  u.standout = s.standout;
  u.speciesName = s.species;
  u.comparison = s.comparison;
  return u;
}

// The length counts as typical unless told otherwise, while the diameter's relation stays empty
// until one is passed.
inline services::LogComparison typical(std::int64_t length, std::optional<std::int64_t> butt,
                                       std::optional<std::int64_t> top,
                                       services::Relative lengthRelative = services::Relative::typical,
                                       std::optional<services::Relative> diameterRelative = std::nullopt) {
  services::LogComparison c;
  c.medianLength = length;
  c.medianButt = butt;
  c.medianTop = top;
  c.lengthRelative = lengthRelative;
  c.diameterRelative = diameterRelative;
  return c;
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace unique_log_samples
