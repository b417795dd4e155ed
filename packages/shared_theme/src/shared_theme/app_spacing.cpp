/*
 * Blends two sets of theme spacing value by value, rounding each blended number to a whole pixel.
 */
#include "shared_theme/app_spacing.h"

#include <cmath>

namespace shared_theme {
namespace {

// Rounds to nearest, halves away from zero: 12 to 17 at 0.5 is 14.5, giving 15. Nothing clamps t.
int mix(int a, int b, double t) { return static_cast<int>(std::lround(a + (b - a) * t)); }

QMargins mix(const QMargins& a, const QMargins& b, double t) {
  return {mix(a.left(), b.left(), t), mix(a.top(), b.top(), t), mix(a.right(), b.right(), t),
          mix(a.bottom(), b.bottom(), t)};
}

}  // namespace

AppSpacing AppSpacing::lerp(const AppSpacing& a, const AppSpacing& b, double t) {
  AppSpacing out;
  out.padding1 = mix(a.padding1, b.padding1, t);
  out.padding2 = mix(a.padding2, b.padding2, t);
  out.radiusMd = mix(a.radiusMd, b.radiusMd, t);
  out.radiusLg = mix(a.radiusLg, b.radiusLg, t);
  out.spacing5 = mix(a.spacing5, b.spacing5, t);
  return out;
}

}  // namespace shared_theme
