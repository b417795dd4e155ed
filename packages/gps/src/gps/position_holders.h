#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include <QObject>

#include "shared_kernel/geo.h"

namespace gps {

using shared_kernel::Position;

// The delays between retries of a silent or absent receiver.
class ReconnectSchedule {
 public:
  static constexpr std::array<std::chrono::seconds, 5> kDelays{std::chrono::seconds(15), std::chrono::seconds(30),
                                                               std::chrono::seconds(60), std::chrono::seconds(120),
                                                               std::chrono::seconds(240)};

  // The next delay, or none once all have been handed out.
  std::optional<std::chrono::seconds> next() {
    if (_index >= kDelays.size()) return std::nullopt;
    return kDelays[_index++];
  }
  void reset() { _index = 0; }

 private:
  std::size_t _index = 0;
};

struct CurrentPositionState {
  std::optional<Position> position;
  bool paused = false;

  friend bool operator==(const CurrentPositionState&, const CurrentPositionState&) = default;
};

// The machine's current position: current(), and changed() whenever it
// becomes a different value.
class CurrentPositionCubit : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const CurrentPositionState& current() const { return _state; }
  // Ignored while paused.
  void setPosition(std::optional<Position> position);
  void pause();
  void resume();

 signals:
  void changed(const gps::CurrentPositionState& state);

 private:
  void publish(CurrentPositionState state);

  CurrentPositionState _state;
};

// The track: where the machine was at every position, oldest first, for the
// life of the process. A kept point holds what the track's readers use, the
// position's latitude and longitude (16 bytes, not the whole fix's 64: the
// track keeps a point a second for a whole shift); the whole position goes
// to the listeners of positionAdded. It only ever grows at its end, so
// points already handed out never change and a view taken at some length
// stays valid as it is; appending costs the same however long the track is.
class TrackLogCubit : public QObject {
  Q_OBJECT

 public:
  // The first `size()` points of the track as they were when the view was
  // taken (later points are not part of it).
  class View {
   public:
    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    const shared_kernel::LatLng& operator[](std::size_t i) const { return (*_points)[i]; }
    const shared_kernel::LatLng& back() const { return (*_points)[_size - 1]; }

   private:
    friend class TrackLogCubit;
    View(const std::deque<shared_kernel::LatLng>* points, std::size_t size) : _points(points), _size(size) {}
    const std::deque<shared_kernel::LatLng>* _points;
    std::size_t _size;
  };

  using QObject::QObject;

  void addPosition(const Position& position);
  std::size_t size() const { return _points.size(); }
  View view() const { return View(&_points, _points.size()); }

 signals:
  // One new point at the end, the whole position; `count` is the track's
  // new length.
  void positionAdded(const shared_kernel::Position& position, std::size_t count);

 private:
  std::deque<shared_kernel::LatLng> _points;
};

}  // namespace gps
