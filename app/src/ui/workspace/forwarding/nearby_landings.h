#pragma once

// The landings of a harvest object as numbered choices: numbered in the
// order they were made (oldest is 1), and, with a position, only those
// within 150 m, nearest first.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "services/forwarding/forwarding_values.h"
#include "shared_kernel/geo.h"

namespace ui::workspace::forwarding {

struct NearbyLanding {
  services::Landing landing;
  QString label;
  // Metres from the position asked with; none without a position.
  std::optional<double> distanceMetres;

  friend bool operator==(const NearbyLanding&, const NearbyLanding&) = default;
};

// (number from 1, landing name or none) -> label.
using LandingLabel = std::function<QString(int number, const std::optional<std::string>& name)>;

// The farthest a landing may lie from the position to be offered.
inline constexpr double kNearbyLandingMetres = 150.0;

std::vector<NearbyLanding> nearbyLandings(std::vector<services::Landing> landings,
                                          const std::optional<shared_kernel::LatLng>& position,
                                          const LandingLabel& label);

// "Landing 3" or "Landing 3 · Timmer" in the current language.
LandingLabel landingLabel();

// The row title of a nearby landing: its label, with " · 13 m" when the
// distance is known (whole metres, halves away from zero).
QString landingChoiceTitle(const NearbyLanding& landing);

// A volume in fixed-point with one decimal ("12.5").
QString oneDecimal(double value);

}  // namespace ui::workspace::forwarding
