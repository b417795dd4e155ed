/*
 * Thins a path in two passes and measures distances to segments. The radial pass drops points
 * crowded around the last kept one, then Douglas-Peucker marks those of the rest that stray too
 * far from a chord. Both compare squared distances with the squared tolerance, and the marked
 * points are copied out in their original order.
 */
#include "forestry_map/primitives/path_simplify.h"

#include <cmath>
#include <utility>

namespace forestry_map {

namespace {

double squaredLength(const QPointF& d) { return d.x() * d.x() + d.y() * d.y(); }

// The square of distanceToSegment: the simplification compares distances
// only, and the square root is most of its cost.
double squaredDistanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a;
  const double lengthSquared = QPointF::dotProduct(ab, ab);
  // A segment of no length would divide by zero, so its start point stands for it.
  double t = lengthSquared > 0 ? QPointF::dotProduct(p - a, ab) / lengthSquared : 0;
  t = std::fmax(0, std::fmin(1, t));
  return squaredLength(p - (a + ab * t));
}

}  // namespace

double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
  const QPointF ab = b - a;
  const double lengthSquared = QPointF::dotProduct(ab, ab);
  double t = lengthSquared > 0 ? QPointF::dotProduct(p - a, ab) / lengthSquared : 0;
  t = std::fmax(0, std::fmin(1, t));
  const QPointF d = p - (a + ab * t);
  return std::hypot(d.x(), d.y());
}

std::vector<QPointF> simplifyPath(const std::vector<QPointF>& points, double tolerance) {
  // Written as a negation so that a NaN tolerance also returns the path unchanged.
  if (points.size() < 3 || !(tolerance > 0)) return points;
  const double toleranceSquared = tolerance * tolerance;
  // Radial pass: a cheap first cut for dense tracks.
  std::vector<QPointF> radial(points.size());
  std::size_t kept = 0;
  radial[kept++] = points.front();
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    // Measured from the last kept point, not the previous one, so small steps add up: with
    // tolerance 1 and x at 0, 0.6 and 1.2, the 0.6 is dropped and the 1.2 kept.
    if (squaredLength(points[i] - radial[kept - 1]) > toleranceSquared) radial[kept++] = points[i];
  }
  radial[kept++] = points.back();
  radial.resize(kept);
  if (radial.size() < 3) return radial;

  // Douglas-Peucker with an explicit stack (no recursion depth limit).
  std::vector<char> keep(radial.size(), 0);
  keep.front() = keep.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, radial.size() - 1}};
  while (!stack.empty()) {
    const auto [first, last] = stack.back();
    stack.pop_back();
    double farthest = 0;
    std::size_t index = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = squaredDistanceToSegment(radial[i], radial[first], radial[last]);
      if (d > farthest) {
        farthest = d;
        index = i;
      }
    }
    // The index lies strictly between the ends, so both new spans are shorter and the loop ends.
    // Neighbouring points leave nothing between them, and farthest stays 0.
    if (farthest > toleranceSquared) {
      keep[index] = 1;
      stack.push_back({first, index});
      stack.push_back({index, last});
    }
  }
  std::vector<QPointF> out;
  for (std::size_t i = 0; i < radial.size(); ++i) {
    if (keep[i]) out.push_back(radial[i]);
  }
  return out;
}

}  // namespace forestry_map
