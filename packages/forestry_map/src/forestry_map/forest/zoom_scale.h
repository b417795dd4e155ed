#pragma once

#include <algorithm>
#include <cmath>

namespace forestry_map {

// Sizes on the map that follow the zoom, so that a dense object stays
// readable when seen whole: the full size from kFullSizeZoom in, halved
// at every zoom level further out, never below `minimum` (nor above the
// full size). The zoom is taken in half steps (zoomStep), so that a pinch
// redraws a layer at a new size only at every half step, not every frame.
inline constexpr double kFullSizeZoom = 19;

inline double zoomStep(double zoom) { return std::isfinite(zoom) ? std::floor(zoom * 2) / 2 : kFullSizeZoom; }

inline double zoomScaledSize(double fullSize, double zoom, double minimum) {
  const double step = zoomStep(zoom);
  if (step >= kFullSizeZoom) return fullSize;
  const double scaled = fullSize * std::exp2(step - kFullSizeZoom);
  return std::clamp(scaled, std::min(minimum, fullSize), fullSize);
}

}  // namespace forestry_map
