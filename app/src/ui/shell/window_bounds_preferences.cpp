/*
 * Turns window bounds into one line of preference text and back, and treats the store as something
 * that may fail. Saving writes four numbers joined by commas; loading accepts just that shape with
 * a positive size, and everything else counts as nothing saved. Preference errors end here, so a
 * caller sees either bounds or none.
 */
#include "ui/shell/window_bounds_preferences.h"

#include <algorithm>

#include <QString>
#include <QStringList>

#include "foundation/logger.h"

namespace ui::shell {

namespace {

QString number(double value) {
  QString text = QString::number(value, 'g', 17);
  // The shortest text that reads back to the same double.
  for (int precision = 1; precision <= 17; ++precision) {
    // Few digits can give exponent form: 100 is already exact at precision 1, as "1e+02". The step
    // after the loop writes such a value out as "100.0", while 1045 is found at precision 4 and
    // gets its ".0" added.
    QString candidate = QString::number(value, 'g', precision);
    if (candidate.toDouble() == value) {
      text = candidate;
      break;
    }
  }
  if (text.contains(QLatin1Char('e'))) text = QString::number(value, 'f', 1);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

}  // namespace

std::optional<QRectF> PreferenceWindowBounds::parseBounds(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  const QStringList parts = QString::fromStdString(*text).split(QLatin1Char(','));
  if (parts.size() != 4) return std::nullopt;
  double values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  }
  // Written as a negation so that a NaN size is refused too. Left and top may be negative, as on a
  // screen left of the primary one.
  if (!(values[2] > 0) || !(values[3] > 0)) return std::nullopt;
  return QRectF(values[0], values[1], values[2], values[3]);
}

std::string PreferenceWindowBounds::boundsText(const QRectF& bounds) {
  return QStringList{number(bounds.left()), number(bounds.top()), number(bounds.width()), number(bounds.height())}
      .join(QLatin1Char(','))
      .toStdString();
}

std::optional<QRectF> PreferenceWindowBounds::load(const char* key) {
  try {
    return parseBounds(_preferences.getString(key));
  } catch (const foundation::PreferencesError&) {
    return std::nullopt;
  }
}

void PreferenceWindowBounds::save(const char* key, const QRectF& bounds) {
  try {
    _preferences.setString(key, boundsText(bounds));
  } catch (const foundation::PreferencesError& error) {
    // A failed save is only logged; the caller is not told and carries on.
    foundation::logger().w("window bounds: not saved", error.what());
  }
}

std::optional<QRectF> PreferenceWindowBounds::loadNormalBounds() {
  auto bounds = load("windowBoundsNormal");
  // Only the size is raised, the top left corner stays: 800 x 700 becomes 900 x 700.
  if (bounds) bounds->setSize(QSizeF(std::max(900.0, bounds->width()), std::max(600.0, bounds->height())));
  return bounds;
}

std::optional<QRectF> PreferenceWindowBounds::loadMinimizedBounds() { return load("windowBoundsMinimized"); }

void PreferenceWindowBounds::saveNormalBounds(const QRectF& bounds) { save("windowBoundsNormal", bounds); }

void PreferenceWindowBounds::saveMinimizedBounds(const QRectF& bounds) { save("windowBoundsMinimized", bounds); }

}  // namespace ui::shell
