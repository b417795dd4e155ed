#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace forestry_map {

// Fills `box` as an anti-aliased rounded rectangle of `radius` in `colour`,
// as QPainter::drawRoundedRect does with no pen, by stamping a picture of it
// kept in the pixmap cache (drawn once per size, radius, colour, place
// within the pixel and pixel ratio). For the faces of the controls that
// float over the map: they repaint with every frame of the map beneath
// them, and a stamp copies pixels where the outline would be rasterised
// again (which the raster engine splits across threads when it is tall).
// Under a transform other than a move by whole pixels it draws directly.
void fillRoundedRect(QPainter& painter, const QRectF& box, double radius, const QColor& colour);

}  // namespace forestry_map
