#pragma once

#include "shared_kernel/geo.h"

namespace shared_kernel {

// The WGS 84 ellipsoid's semi-major axis (metres) and first eccentricity
// squared.
inline constexpr double kWgs84SemiMajorAxis = 6378137.0;
inline constexpr double kWgs84EccentricitySquared = 0.00669437999014;

// Metres between two points on a flat local approximation of WGS 84 around
// their mean latitude; longitudes are not wrapped. The distance measure of
// the forwarding and unique-log work: cheap, and within a millimetre of the
// geodesic over a few hundred metres.
double flatDistance(const LatLng& a, const LatLng& b);

// The geodesic distance in metres between two points on the WGS 84
// ellipsoid. The inverse solution converges for every pair of points, also
// nearly antipodal ones.
double geodesicDistance(const LatLng& a, const LatLng& b);

}  // namespace shared_kernel
