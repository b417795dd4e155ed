/*
 * Keeps a sliding window of pointer samples and fits a line through them when asked for a
 * velocity.
 */
#include "forestry_map/gestures/velocity_tracker.h"

namespace forestry_map {

void VelocityTracker::add(TimePoint time, const QPointF& position) {
  _samples.push_back({time, position});
  while (!_samples.empty() && time - _samples.front().time > kWindow) _samples.pop_front();
}

QPointF VelocityTracker::velocity(TimePoint now) const {
  if (_samples.size() < 2 || now - _samples.back().time > kWindow) return {};
  // Least squares over (t, x) and (t, y), t in seconds from the last sample.
  double st = 0, sx = 0, sy = 0, stt = 0, stx = 0, sty = 0;
  const double n = static_cast<double>(_samples.size());
  for (const Sample& s : _samples) {
    const double t = std::chrono::duration<double>(s.time - _samples.back().time).count();
    st += t;
    sx += s.position.x();
    sy += s.position.y();
    stt += t * t;
    stx += t * s.position.x();
    sty += t * s.position.y();
  }
  // Zero when all samples share one time, where no slope exists. Samples at x = 0 and x = 10, 0.1
  // s apart, give a denominator of 0.01 and a numerator of 1: 100 pixels per second.
  const double denominator = n * stt - st * st;
  if (denominator <= 0) return {};
  return {(n * stx - st * sx) / denominator, (n * sty - st * sy) / denominator};
}

}  // namespace forestry_map
