#pragma once

#include <QMargins>

namespace shared_theme {

// The least width and height of a control: 9 mm, what a gloved finger hits
// in a moving cab, at the cab screen's density.
inline constexpr int kMinimumTarget = 44;

// The theme's spacing: two paddings, two corner radii and one spare amount.
// Pages take their paddings and roundings from here, never from literals.
struct AppSpacing {
  QMargins padding1{24, 24, 24, 24};
  QMargins padding2{24, 48, 24, 48};
  int radiusMd = 12;
  int radiusLg = 16;
  int spacing5 = 16;

  // A rounding of radiusMd / radiusLg on all four corners, as a style-sheet value.
  int borderRadiusMd() const { return radiusMd; }
  int borderRadiusLg() const { return radiusLg; }

  // Linear interpolation of all five values, from `a` (t = 0) to `b` (t = 1).
  static AppSpacing lerp(const AppSpacing& a, const AppSpacing& b, double t);

  bool operator==(const AppSpacing&) const = default;
};

}  // namespace shared_theme
