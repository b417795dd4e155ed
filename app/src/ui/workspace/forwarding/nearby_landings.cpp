/*
 * Makes numbered, labelled choices out of landings. Numbers are given by age before the distance
 * filter runs, so a landing keeps its number wherever the position is. With landings A, B, C from
 * oldest to newest at 90 m, 200 m and 20 m, the result is C as number 3, then A as number 1.
 */
#include "ui/workspace/forwarding/nearby_landings.h"

#include <algorithm>
#include <cmath>

#include "i18n/texts.h"
#include "shared_kernel/geo_distance.h"

namespace ui::workspace::forwarding {

std::vector<NearbyLanding> nearbyLandings(std::vector<services::Landing> landings,
                                          const std::optional<shared_kernel::LatLng>& position,
                                          const LandingLabel& label) {
  // Landings made at the same moment keep their incoming order, so their numbers depend on that
  // order.
  std::stable_sort(landings.begin(), landings.end(),
                   [](const auto& a, const auto& b) { return a.createdAt.isBefore(b.createdAt); });
  std::vector<NearbyLanding> out;
  out.reserve(landings.size());
  for (std::size_t i = 0; i < landings.size(); ++i) {
    NearbyLanding entry{landings[i], label(static_cast<int>(i) + 1, landings[i].name), std::nullopt};
    if (position) {
      entry.distanceMetres = shared_kernel::flatDistance(
          *position, shared_kernel::LatLng{landings[i].latitude, landings[i].longitude});
    }
    out.push_back(std::move(entry));
  }
  if (!position) return out;
  // A distance that is not finite drops the landing; exactly 150 m keeps it.
  std::erase_if(out, [](const NearbyLanding& l) {
    return !(l.distanceMetres && std::isfinite(*l.distanceMetres) && *l.distanceMetres <= kNearbyLandingMetres);
  });
  // Both distances can be dereferenced because the filter above removed entries without one.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return *a.distanceMetres < *b.distanceMetres; });
  return out;
}

LandingLabel landingLabel() {
  return [](int number, const std::optional<std::string>& name) {
    if (!name) return i18n::t("forwarding.landingName", {number});
    return i18n::t("forwarding.landingNamed", {number, QString::fromStdString(*name)});
  };
}

QString landingChoiceTitle(const NearbyLanding& landing) {
  if (!landing.distanceMetres) return landing.label;
  return i18n::t("forwarding.landingDistance",
                 {landing.label, static_cast<qint64>(std::llround(*landing.distanceMetres))});
}

QString oneDecimal(double value) { return i18n::decimal(value, 1); }

}  // namespace ui::workspace::forwarding
