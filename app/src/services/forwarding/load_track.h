#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "shared_kernel/geo.h"

namespace foundation {
class Clock;
class Timer;
class TimerFactory;
}  // namespace foundation

namespace services {

// Points of a track that only ever grows. Appending never moves a point
// already there, so a view handed out stays valid while the owner appends,
// also on another thread: a view is a size and shared blocks, not a copy.
class TrackPoints {
 public:
  static constexpr std::size_t kBlock = 4096;
  using Block = std::array<shared_kernel::LatLng, kBlock>;

  TrackPoints() = default;

  std::size_t size() const { return _size; }
  bool empty() const { return _size == 0; }
  const shared_kernel::LatLng& operator[](std::size_t i) const { return (*(*_blocks)[i / kBlock])[i % kBlock]; }
  const shared_kernel::LatLng& back() const { return (*this)[_size - 1]; }
  std::vector<shared_kernel::LatLng> toVector() const;

  friend bool operator==(const TrackPoints& a, const TrackPoints& b);

 private:
  friend class TrackPointsBuilder;
  std::shared_ptr<const std::vector<std::shared_ptr<Block>>> _blocks;
  std::size_t _size = 0;
};

// The one writer of a TrackPoints store.
class TrackPointsBuilder {
 public:
  void append(const shared_kernel::LatLng& point);
  const TrackPoints& view() const { return _view; }

 private:
  TrackPoints _view;
};

// Every accepted point of a followed load, appended to a small file beside
// the database, so that a process that ends abruptly loses no point that is
// older than a second. Appends are buffered and written at most once a
// second; a save that stored the points rewrites the file to what is still
// unsaved (and removes it when nothing is).
class TrackJournal {
 public:
  TrackJournal(std::filesystem::path file, const foundation::Clock& clock, foundation::TimerFactory& timers);
  ~TrackJournal();
  TrackJournal(const TrackJournal&) = delete;
  TrackJournal& operator=(const TrackJournal&) = delete;

  // The journal file of a load inside `folder`.
  static std::filesystem::path fileFor(const std::filesystem::path& folder, const std::string& loadId);
  // The points a journal file holds (a broken last line is ignored).
  static std::vector<shared_kernel::LatLng> read(const std::filesystem::path& file);

  void append(const shared_kernel::LatLng& point);
  // Replaces the file's points with `points`; no points removes it.
  void rewrite(const std::vector<shared_kernel::LatLng>& points);
  // Writes what is buffered now.
  void flush();

 private:
  std::filesystem::path _file;
  const foundation::Clock& _clock;
  std::unique_ptr<foundation::Timer> _timer;
  std::string _buffer;
  std::optional<std::int64_t> _lastWriteMicros;
};

// The track of one followed load: points at least 3 m apart, handed to the
// save callback every twentieth accepted point and on request. With a
// journal, every accepted point is also appended to it.
class LoadTrack {
 public:
  using Save = std::function<QCoro::Task<>(std::string loadId, std::vector<shared_kernel::LatLng> points)>;

  // `seed` points start the track (not counted as unsaved).
  LoadTrack(std::string loadId, Save save, std::vector<shared_kernel::LatLng> seed = {},
            std::shared_ptr<TrackJournal> journal = nullptr);

  // True when the point was taken, false when it lies under 3 m from the
  // last one.
  bool add(const shared_kernel::LatLng& point);
  // Stores the track through the callback when anything is unsaved; a
  // failure of the callback is dropped.
  QCoro::Task<> save();
  const TrackPoints& points() const { return _shared->points.view(); }
  const std::string& loadId() const { return _shared->loadId; }
  int unsavedCount() const { return _shared->unsaved; }
  // Takes on the journal from now, rewriting it to the points after the
  // first `storedCount`.
  void useJournal(std::shared_ptr<TrackJournal> journal, std::size_t storedCount);

 private:
  struct Shared {
    std::string loadId;
    Save save;
    TrackPointsBuilder points;
    int unsaved = 0;
    // How many of the first points are stored.
    std::size_t stored = 0;
    std::shared_ptr<TrackJournal> journal;
  };
  static QCoro::Task<> saveShared(std::shared_ptr<Shared> shared);

  // Lives on in a save under way after the track is dropped.
  std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};

}  // namespace services
