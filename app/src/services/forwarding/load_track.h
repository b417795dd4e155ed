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
  // Whether this view holds all of `older` first: both are views of the
  // same track (or `older` is empty) and this one is not shorter. Takes
  // constant time.
  bool extends(const TrackPoints& older) const;
  // The points from number `from` on.
  std::vector<shared_kernel::LatLng> from(std::size_t from) const;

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

// Whether a point lies on the globe: finite, latitude within ±90 and
// longitude within ±180 degrees.
bool onTheGlobe(const shared_kernel::LatLng& point);

// Every accepted point of a followed load, appended to a small file beside
// the database, so that a process that ends abruptly loses no point that is
// older than a second. Appends are buffered and written at most once a
// second; a save that stored the points rewrites the file to what is still
// unsaved (and removes it when nothing is).
//
// The file's first line says how many points of the track come before its
// first point ("from 20"): the stored track held that many when the file was
// started. A start after an abrupt end takes from the file only the points
// the stored track lacks, so an end between a save and the rewrite of the
// file repeats no point.
class TrackJournal {
 public:
  // The most points a journal is read for. A track takes a point only 3 m
  // from the last one, so a million points are 3,000 km: more than a
  // forwarder drives with one load, and more than it drives in a week.
  static constexpr std::size_t kMaxPoints = 1'000'000;
  // The longest line this program writes is 29 bytes
  // ("-90.000000000 -180.000000000" and its end): a journal larger than
  // kMaxPoints lines of 32 bytes (32 MB) is not one, and is not read.
  static constexpr std::uintmax_t kMaxBytes = kMaxPoints * 32;

  // What a journal file holds.
  struct Contents {
    // How many points of the track come before the first one here; none in
    // a file of the version before, which held the points alone, and none
    // when the first line is not a count a track can have.
    std::optional<std::size_t> from;
    std::vector<shared_kernel::LatLng> points;
    // Why the file was not read (it is not a regular file, or is larger
    // than kMaxBytes); none when it was, or when there is none.
    std::optional<std::string> refused;
    // Lines that are not a point on the globe (or a first line that is not
    // a count), which were passed over.
    std::size_t skippedLines = 0;

    // The points here that the stored track `stored` lacks, in order. Takes
    // time linear in the two lengths.
    std::vector<shared_kernel::LatLng> missingFrom(const std::vector<shared_kernel::LatLng>& stored) const;
  };

  TrackJournal(std::filesystem::path file, const foundation::Clock& clock, foundation::TimerFactory& timers);
  ~TrackJournal();
  TrackJournal(const TrackJournal&) = delete;
  TrackJournal& operator=(const TrackJournal&) = delete;

  // The journal file of a load inside `folder`.
  static std::filesystem::path fileFor(const std::filesystem::path& folder, const std::string& loadId);
  // What a journal file holds (a broken last line is ignored; no file holds
  // nothing). Reads only a regular file, never through a link, and never
  // waits for a writer; reads at most kMaxBytes and kMaxPoints points.
  static Contents read(const std::filesystem::path& file);

  const std::filesystem::path& file() const { return _file; }
  // Appends the track's point number `index` (counted from 0).
  void append(std::size_t index, const shared_kernel::LatLng& point);
  // Replaces the file with the track's points from number `from` on; no
  // points removes it.
  void rewrite(std::size_t from, const std::vector<shared_kernel::LatLng>& points);
  // Writes what is buffered now.
  void flush();

 private:
  std::filesystem::path _file;
  const foundation::Clock& _clock;
  std::unique_ptr<foundation::Timer> _timer;
  std::string _buffer;
  // The number of the first point in the buffer.
  std::size_t _bufferFrom = 0;
  // The next write starts the file anew (it was removed, or not yet written
  // by this journal).
  bool _startFile = true;
  std::optional<std::int64_t> _lastWriteMicros;
};

// The track of one followed load: points at least 3 m apart, handed to the
// save callback every twentieth accepted point and on request. With a
// journal, every accepted point is also appended to it.
class LoadTrack {
 public:
  // Given the points as they are (a shared view, not a copy).
  using Save = std::function<QCoro::Task<>(std::string loadId, TrackPoints points)>;

  // `seed` points start the track: they are stored (not counted as
  // unsaved), and a journal holds the points after them.
  LoadTrack(std::string loadId, Save save, std::vector<shared_kernel::LatLng> seed = {},
            std::shared_ptr<TrackJournal> journal = nullptr);

  // True when the point was taken, false when it lies closer to the last one
  // than PositionMoves::loadTrackStep takes, or off the globe.
  bool add(const shared_kernel::LatLng& point);
  // Adds each point as `add` does, and starts at most one save at the end
  // (when twenty or more points are unsaved then): the points of a journal
  // taken in at a start, which may be many.
  void addAll(const std::vector<shared_kernel::LatLng>& points);
  // Stores the track through the callback when anything is unsaved; a
  // failure of the callback is dropped.
  QCoro::Task<> save();
  const TrackPoints& points() const { return _shared->points.view(); }
  const std::string& loadId() const { return _shared->loadId; }
  // Takes on the journal from now, rewriting it to the points after the
  // first `storedCount`.
  void useJournal(std::shared_ptr<TrackJournal> journal, std::size_t storedCount);

 private:
  // Takes the point as `add` does, without starting a save.
  bool take(const shared_kernel::LatLng& point);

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
