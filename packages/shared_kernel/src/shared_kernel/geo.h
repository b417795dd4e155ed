#pragma once

#include <string>

#include "shared_kernel/date_time.h"
#include "shared_kernel/text_form.h"

namespace shared_kernel {

// A geographic point in decimal degrees. A coordinate that is not a number
// never equals anything.
struct LatLng {
  double latitude = 0;
  double longitude = 0;

  friend bool operator==(const LatLng&, const LatLng&) = default;
  std::size_t hash() const { return hashRecord("LatLng", latitude, longitude); }
  std::string toString() const {
    return TextForm("LatLng").field("latitude", latitude).field("longitude", longitude).str();
  }
};

// One fix of the GPS receiver: signed decimal degrees, altitude in metres,
// speed over ground in knots, course over ground in degrees, the fix time in
// UTC and the horizontal dilution of precision.
struct Position {
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;
  double speed = 0;
  double course = 0;
  DateTime timeStampInUtc;
  double hdop = 0;

  friend bool operator==(const Position&, const Position&) = default;
  std::size_t hash() const {
    return hashRecord("Position", latitude, longitude, altitude, speed, course, timeStampInUtc, hdop);
  }
  std::string toString() const;
};

}  // namespace shared_kernel

SHARED_KERNEL_STD_HASH(shared_kernel::LatLng);
SHARED_KERNEL_STD_HASH(shared_kernel::Position);
