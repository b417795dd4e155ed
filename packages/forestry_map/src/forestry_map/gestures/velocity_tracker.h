#pragma once

#include <chrono>
#include <deque>

#include <QPointF>

namespace forestry_map {

// Estimates a pointer's velocity from its latest positions: a least-squares
// line through the samples of the last kWindow, per axis. A pointer that
// stood still for longer than kWindow before it is asked has no velocity.
class VelocityTracker {
 public:
  using TimePoint = std::chrono::steady_clock::duration;
  static constexpr std::chrono::milliseconds kWindow{100};

  void reset() { _samples.clear(); }
  void add(TimePoint time, const QPointF& position);
  // Pixels per second at `now`.
  QPointF velocity(TimePoint now) const;

 private:
  struct Sample {
    TimePoint time;
    QPointF position;
  };
  std::deque<Sample> _samples;
};

}  // namespace forestry_map
