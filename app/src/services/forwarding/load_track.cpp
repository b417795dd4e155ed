#include "services/forwarding/load_track.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"
#include "services/gps/device_position.h"

namespace services {

std::vector<shared_kernel::LatLng> TrackPoints::toVector() const { return from(0); }

std::vector<shared_kernel::LatLng> TrackPoints::from(std::size_t from) const {
  std::vector<shared_kernel::LatLng> result;
  if (from >= _size) return result;
  result.reserve(_size - from);
  for (std::size_t i = from; i < _size; ++i) result.push_back((*this)[i]);
  return result;
}

bool TrackPoints::extends(const TrackPoints& older) const {
  if (older._size == 0) return true;
  // Blocks are never replaced, only added: one first block, one track.
  return _size >= older._size && _blocks && older._blocks && _blocks->front() == older._blocks->front();
}

bool operator==(const TrackPoints& a, const TrackPoints& b) {
  if (a._size != b._size) return false;
  if (a._blocks == b._blocks) return true;
  for (std::size_t i = 0; i < a._size; ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

void TrackPointsBuilder::append(const shared_kernel::LatLng& point) {
  const std::size_t at = _view._size;
  if (at % TrackPoints::kBlock == 0) {
    // A new block: the block list is copied (views keep the old list, whose
    // blocks are shared), once every kBlock points.
    auto blocks = _view._blocks ? std::make_shared<std::vector<std::shared_ptr<TrackPoints::Block>>>(*_view._blocks)
                                : std::make_shared<std::vector<std::shared_ptr<TrackPoints::Block>>>();
    blocks->push_back(std::make_shared<TrackPoints::Block>());
    _view._blocks = std::move(blocks);
  }
  // Views reach only indices below their size, so writing here is unseen.
  (*(*_view._blocks)[at / TrackPoints::kBlock])[at % TrackPoints::kBlock] = point;
  _view._size = at + 1;
}

// ---- journal

namespace {

constexpr std::int64_t kJournalIntervalMicros = 1'000'000;
// A point of a journal of the version before that lies within this of a
// stored point (degrees) is taken for it: the file keeps nine decimals.
constexpr double kSamePointDegrees = 1e-7;

std::string lineOf(const shared_kernel::LatLng& point) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.9f %.9f\n", point.latitude, point.longitude);
  return std::string(text, static_cast<std::size_t>(n));
}

std::string headerOf(std::size_t from) { return "from " + std::to_string(from) + "\n"; }

void writeAll(const std::filesystem::path& file, const std::string& text, const char* mode) {
  std::FILE* out = std::fopen(file.c_str(), mode);
  if (!out) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), out);
  const bool closed = std::fclose(out) == 0;
  if (written != text.size() || !closed) throw std::runtime_error("cannot write " + file.string());
}

bool samePoint(const shared_kernel::LatLng& a, const shared_kernel::LatLng& b) {
  return std::abs(a.latitude - b.latitude) <= kSamePointDegrees &&
         std::abs(a.longitude - b.longitude) <= kSamePointDegrees;
}

}  // namespace

std::vector<shared_kernel::LatLng> TrackJournal::Contents::missingFrom(
    const std::vector<shared_kernel::LatLng>& stored) const {
  std::size_t known = 0;
  if (from) {
    // The stored track holds the points numbered below its size; a stored
    // track shorter than `from` lost saves, and then every point is kept.
    if (stored.size() > *from) known = std::min(stored.size() - *from, points.size());
  } else {
    // The version before wrote the points alone and could end between a
    // save and the rewrite: the file may then start with the stored track's
    // last points.
    for (std::size_t start = 0; start < stored.size(); ++start) {
      const std::size_t overlap = std::min(stored.size() - start, points.size());
      bool repeats = overlap > 0;
      for (std::size_t i = 0; repeats && i < overlap; ++i) repeats = samePoint(points[i], stored[start + i]);
      if (repeats) {
        known = overlap;
        break;
      }
    }
  }
  return {points.begin() + static_cast<std::ptrdiff_t>(known), points.end()};
}

TrackJournal::TrackJournal(std::filesystem::path file, const foundation::Clock& clock,
                           foundation::TimerFactory& timers)
    : _file(std::move(file)), _clock(clock), _timer(timers.createTimer()) {
  _timer->setSingleShot(true);
  QObject::connect(_timer.get(), &foundation::Timer::timeout, [this] { flush(); });
}

TrackJournal::~TrackJournal() { flush(); }

std::filesystem::path TrackJournal::fileFor(const std::filesystem::path& folder, const std::string& loadId) {
  std::string name;
  for (char c : loadId) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  return folder / ("forwarder-track-" + name + ".journal");
}

TrackJournal::Contents TrackJournal::read(const std::filesystem::path& file) {
  Contents contents;
  std::ifstream in(file);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no line end: cut off while written
    std::istringstream fields(line);
    if (std::exchange(first, false) && line.rfind("from ", 0) == 0) {
      std::string word;
      std::size_t from = 0;
      if (fields >> word >> from) contents.from = from;
      continue;
    }
    shared_kernel::LatLng point;
    if (fields >> point.latitude >> point.longitude) contents.points.push_back(point);
  }
  return contents;
}

void TrackJournal::append(std::size_t index, const shared_kernel::LatLng& point) {
  if (_buffer.empty()) _bufferFrom = index;
  _buffer += lineOf(point);
  const std::int64_t now = _clock.nowUtc().microsecondsSinceEpoch();
  if (!_lastWriteMicros || now - *_lastWriteMicros >= kJournalIntervalMicros) {
    flush();
  } else if (!_timer->isActive()) {
    const std::int64_t wait = kJournalIntervalMicros - (now - *_lastWriteMicros);
    _timer->start(std::chrono::milliseconds((wait + 999) / 1000));
  }
}

void TrackJournal::flush() {
  _timer->stop();
  if (_buffer.empty()) return;
  try {
    std::filesystem::create_directories(_file.parent_path());
    if (_startFile) {
      // In one step: a process that ends meanwhile leaves the old file or
      // the new one.
      std::filesystem::path next = _file;
      next += ".new";
      writeAll(next, headerOf(_bufferFrom) + _buffer, "wb");
      std::filesystem::rename(next, _file);
      _startFile = false;
    } else {
      writeAll(_file, _buffer, "ab");
    }
    _buffer.clear();
    _lastWriteMicros = _clock.nowUtc().microsecondsSinceEpoch();
  } catch (const std::exception& e) {
    // Kept in the buffer for the next write.
    foundation::logger().w("forwarding: could not write the track journal", e.what());
    _lastWriteMicros = _clock.nowUtc().microsecondsSinceEpoch();
  }
}

void TrackJournal::rewrite(std::size_t from, const std::vector<shared_kernel::LatLng>& points) {
  _buffer.clear();
  _bufferFrom = from;
  for (const auto& point : points) _buffer += lineOf(point);
  _startFile = true;
  if (_buffer.empty()) {
    // A file left behind holds stored points only, which a start skips.
    _timer->stop();
    std::error_code ignored;
    std::filesystem::remove(_file, ignored);
    return;
  }
  flush();
}

// ---- track

LoadTrack::LoadTrack(std::string loadId, Save save, std::vector<shared_kernel::LatLng> seed,
                     std::shared_ptr<TrackJournal> journal) {
  _shared->loadId = std::move(loadId);
  _shared->save = std::move(save);
  for (const auto& point : seed) _shared->points.append(point);
  _shared->stored = seed.size();
  if (journal) useJournal(std::move(journal), seed.size());
}

bool LoadTrack::add(const shared_kernel::LatLng& point) {
  const TrackPoints& points = _shared->points.view();
  if (!points.empty() && !Movement::flat(kStepMetres).apart(points.back(), point)) return false;
  _shared->points.append(point);
  if (_shared->journal) _shared->journal->append(points.size() - 1, point);
  if (++_shared->unsaved >= 20) foundation::startDetached(saveShared(_shared), "forwarding: track save");
  return true;
}

QCoro::Task<> LoadTrack::save() { return saveShared(_shared); }

void LoadTrack::useJournal(std::shared_ptr<TrackJournal> journal, std::size_t storedCount) {
  _shared->journal = std::move(journal);
  _shared->stored = storedCount;
  if (!_shared->journal) return;
  _shared->journal->rewrite(storedCount, _shared->points.view().from(storedCount));
}

QCoro::Task<> LoadTrack::saveShared(std::shared_ptr<Shared> shared) {
  if (shared->unsaved == 0) co_return;
  shared->unsaved = 0;
  const TrackPoints snapshot = shared->points.view();
  try {
    auto storing = shared->save(shared->loadId, snapshot);
    co_await std::move(storing);
  } catch (const std::exception&) {
    co_return;  // stored again with the next save
  }
  if (snapshot.size() <= shared->stored) co_return;
  shared->stored = snapshot.size();
  if (!shared->journal) co_return;
  shared->journal->rewrite(shared->stored, shared->points.view().from(shared->stored));
}

}  // namespace services
