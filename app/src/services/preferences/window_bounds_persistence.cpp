/*
 * Converts window rectangles to comma-separated text and back for two preference keys. Parsing is
 * strict: one bad number discards the whole rectangle. Only the normal bounds are then raised to a
 * minimum size, and saving writes a rectangle without checking it.
 */
#include "services/preferences/window_bounds_persistence.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QString>
#include <QStringList>

namespace services {

std::optional<QRectF> WindowBoundsPersistence::parseBounds(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const QStringList parts = QString::fromStdString(*text).split(QLatin1Char(','));
  // Empty parts are kept by the split, so a trailing comma makes five parts and the text is
  // refused.
  if (parts.size() != 4) return std::nullopt;
  double values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].trimmed().toDouble(&ok);
    // The number parser accepts "inf" and "nan" as valid, so finiteness needs its own test.
    if (!ok || !std::isfinite(values[i])) return std::nullopt;
  }
  if (!(values[2] > 0) || !(values[3] > 0)) return std::nullopt;
  return QRectF(values[0], values[1], values[2], values[3]);
}

std::string WindowBoundsPersistence::formatNumber(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // 1045 is written as "1045" and gets ".0", while 12.5 and 1e+21 already contain "." or "e". The
  // "n" leaves "inf" and "nan" without a suffix.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string WindowBoundsPersistence::boundsToString(const QRectF& rect) {
  return formatNumber(rect.left()) + "," + formatNumber(rect.top()) + "," + formatNumber(rect.width()) + "," +
         formatNumber(rect.height());
}

// Width and height are raised separately: 800 × 700 becomes 900 × 700.
QRectF WindowBoundsPersistence::clampToMinNormal(const QRectF& rect) {
  return QRectF(rect.left(), rect.top(), std::max(kMinNormalWidth, rect.width()),
                std::max(kMinNormalHeight, rect.height()));
}

std::optional<QRectF> WindowBoundsPersistence::loadNormalBounds(foundation::Preferences& prefs) {
  auto rect = parseBounds(prefs.getString(kNormalKey));
  if (!rect) return std::nullopt;
  return clampToMinNormal(*rect);
}

std::optional<QRectF> WindowBoundsPersistence::loadMinimizedBounds(foundation::Preferences& prefs) {
  return parseBounds(prefs.getString(kMinimizedKey));
}

void WindowBoundsPersistence::saveNormalBounds(const QRectF& rect, foundation::Preferences& prefs) {
  prefs.setString(kNormalKey, boundsToString(rect));
}

void WindowBoundsPersistence::saveMinimizedBounds(const QRectF& rect, foundation::Preferences& prefs) {
  prefs.setString(kMinimizedKey, boundsToString(rect));
}

}  // namespace services
