#include "services/gps/device_position.h"

#include <cmath>

#include <GeographicLib/Geodesic.hpp>

namespace services {
namespace {

constexpr double kMinimumMoveMetres = 0.5;
constexpr double kMinimumHdopChange = 0.5;

}  // namespace

void DevicePosition::set(Value position) {
  _position = std::move(position);
  emit changed(_position);
}

ThinnedPositions* DevicePosition::movedBy(QObject* owner) { return new ThinnedPositions(*this, owner); }

double geodesicDistanceMetres(double latitude1, double longitude1, double latitude2, double longitude2) {
  // The inverse solution converges for every pair of points, also nearly
  // antipodal ones, and agrees with Vincenty's formula to well under a
  // millimetre where that converges.
  double metres = 0;
  GeographicLib::Geodesic::WGS84().Inverse(latitude1, longitude1, latitude2, longitude2, metres);
  return metres;
}

bool isSamePlace(const DevicePosition::Value& last, const DevicePosition::Value& next) {
  if (!last || !next) return !last && !next;
  // NaN compares false: a difference that is not a number is no change.
  if (std::fabs(last->hdop - next->hdop) >= kMinimumHdopChange) return false;
  const double metres = geodesicDistanceMetres(last->latitude, last->longitude, next->latitude, next->longitude);
  // A distance that is not a number (a point that is not one) passes, so
  // that one bad fix cannot hold back every later position.
  return metres < kMinimumMoveMetres;
}

ThinnedPositions::ThinnedPositions(DevicePosition& source, QObject* parent)
    : QObject(parent), _last(source.current()) {
  connect(&source, &DevicePosition::changed, this, [this](const DevicePosition::Value& position) {
    if (isSamePlace(_last, position)) return;
    _last = position;
    emit changed(_last);
  });
}

}  // namespace services
