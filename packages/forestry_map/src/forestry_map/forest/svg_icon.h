#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

namespace forestry_map {

// The icons of the forest layers, SVGs of our own in the package's
// resources.
inline const QString kLocationPinIcon = QStringLiteral(":/assets/svg/location_pin.svg");
inline const QString kPriceTagIcon = QStringLiteral(":/assets/svg/price_tag.svg");

// A one-colour SVG icon drawn in `colour` into an image of `logicalSize`
// pixels at `devicePixelRatio` (the image carries the ratio). A null image
// when the file cannot be read.
QImage tintedSvg(const QString& path, const QSizeF& logicalSize, const QColor& colour, qreal devicePixelRatio);

// The device pixel ratio the painter draws at.
qreal paintRatio(const class QPainter& painter);

}  // namespace forestry_map
