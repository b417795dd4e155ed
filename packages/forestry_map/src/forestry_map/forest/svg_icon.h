#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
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

// Moves a painter whose transform is a plain shift onto whole device pixels,
// so pictures stamped with it stay sharp and are copied without resampling.
void snapToPixels(class QPainter& painter);

// Copies the part of `image` (which carries its ratio) under `area` (logical
// pixels, the image laid at the origin) to the same place, in bands of a few
// dozen device lines: the raster engine hands a taller copy to its thread
// pool, and on the UI thread the hand-off costs more than a small copy.
void copyInBands(class QPainter& painter, const QRect& area, const QImage& image);

}  // namespace forestry_map
