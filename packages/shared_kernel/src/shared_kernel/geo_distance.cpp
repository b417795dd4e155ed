#include "shared_kernel/geo_distance.h"

#include <cmath>
#include <numbers>

#include <GeographicLib/Geodesic.hpp>

namespace shared_kernel {
namespace {

// The meridian radius of curvature's numerator: a (1 - e²).
constexpr double kMeridianFactor = 6335439.327292829;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

double flatDistance(const LatLng& a, const LatLng& b) {
  const double phi = radians((a.latitude + b.latitude) / 2.0);
  const double s = std::sin(phi);
  const double w = 1.0 - kWgs84EccentricitySquared * s * s;
  const double sw = std::sqrt(w);
  const double n = kWgs84SemiMajorAxis / sw;
  const double m = kMeridianFactor / (w * sw);
  const double north = radians(a.latitude - b.latitude) * m;
  const double east = radians(a.longitude - b.longitude) * n * std::cos(phi);
  return std::sqrt(east * east + north * north);
}

double geodesicDistance(const LatLng& a, const LatLng& b) {
  // Agrees with Vincenty's formula to well under a millimetre where that
  // converges.
  double metres = 0;
  GeographicLib::Geodesic::WGS84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, metres);
  return metres;
}

}  // namespace shared_kernel
