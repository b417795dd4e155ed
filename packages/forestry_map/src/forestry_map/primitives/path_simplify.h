#pragma once

#include <vector>

#include <QPointF>

namespace forestry_map {

// Drops the points of a screen path that change its drawn shape by no more
// than `tolerance` pixels: first points closer than the tolerance to the
// last kept one, then the Douglas-Peucker reduction. The first and last
// points always stay.
std::vector<QPointF> simplifyPath(const std::vector<QPointF>& points, double tolerance);

// Distance from `p` to the segment a-b.
double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b);

}  // namespace forestry_map
