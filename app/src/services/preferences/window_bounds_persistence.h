#pragma once

#include <optional>
#include <string>

#include <QRectF>

#include "foundation/preferences.h"
#include "services/preferences/preference_cache.h"

namespace services {

// The bounds of the main window, in its normal and its mini layout, kept in
// the preference store as "left,top,width,height" in logical pixels, each
// number in its shortest round-trip form with a fractional part
// ("100.0,50.0,1045.0,640.0").
class WindowBoundsPersistence {
 public:
  static constexpr const char* kNormalKey = "windowBoundsNormal";
  static constexpr const char* kMinimizedKey = "windowBoundsMinimized";
  static constexpr double kMinNormalWidth = 900;
  static constexpr double kMinNormalHeight = 600;

  // The saved normal bounds, widened to at least 900 × 600 (left and top
  // kept); none when absent or unreadable.
  static std::optional<QRectF> loadNormalBounds(foundation::Preferences& prefs);
  // The saved mini-view bounds as stored; none when absent or unreadable.
  static std::optional<QRectF> loadMinimizedBounds(foundation::Preferences& prefs);
  static void saveNormalBounds(const QRectF& rect, foundation::Preferences& prefs);
  static void saveMinimizedBounds(const QRectF& rect, foundation::Preferences& prefs);

  // The bounds text: four finite numbers, width and height above 0.
  static std::optional<QRectF> parseBounds(const std::optional<std::string>& text);
  static std::string boundsToString(const QRectF& rect);
  static QRectF clampToMinNormal(const QRectF& rect);
  // The shortest text that reads back to `value`, always with a fractional
  // part or an exponent ("1045.0", "12.5", "1e+21").
  static std::string formatNumber(double value);
};

}  // namespace services
