#include "services/forwarding/load_track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "foundation/async.h"
#include "foundation/clock.h"
#include "foundation/file_descriptor.h"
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

// A point as a journal line ("%.9f %.9f" and the line end). A point off the
// globe makes a longer line, which is made in full all the same.
std::string lineOf(const shared_kernel::LatLng& point) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.9f %.9f\n", point.latitude, point.longitude);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof text) return std::string(text, static_cast<std::size_t>(n));
  std::string longer(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(longer.data(), longer.size(), "%.9f %.9f\n", point.latitude, point.longitude);
  longer.resize(static_cast<std::size_t>(n));
  return longer;
}

std::string headerOf(std::size_t from) { return "from " + std::to_string(from) + "\n"; }

std::string errorText() { return std::strerror(errno); }

using foundation::FileDescriptor;

void writeAll(const FileDescriptor& out, const std::filesystem::path& file, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(out.get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot write " + file.string() + ": " + errorText());
    written += static_cast<std::size_t>(n);
  }
}

// Moves what stands at `file` and cannot be removed as a file (a folder)
// to a free name beside it, "<file>.aside" or "<file>.aside.<n>", so that
// the name is free again and nothing in it is lost. When those names are
// taken, a folder goes to a name made free for it
// ("<file>.aside.XXXXXX", an empty folder it replaces), however many
// names are taken.
void moveAside(const std::filesystem::path& file) {
  const auto movedTo = [&](const std::filesystem::path& aside) {
    foundation::logger().w("forwarding: " + file.string() + " was no file of the track journal; moved aside to " +
                           aside.string());
  };
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path aside = file;
    aside += n == 1 ? std::string(".aside") : ".aside." + std::to_string(n);
    struct stat info {};
    if (::lstat(aside.c_str(), &info) == 0 || errno != ENOENT) continue;
    if (::rename(file.c_str(), aside.c_str()) == 0) {
      movedTo(aside);
      return;
    }
    if (errno != EEXIST && errno != ENOTEMPTY) {
      throw std::runtime_error("cannot move " + file.string() + " aside: " + errorText());
    }
  }
  std::string pattern = file.string() + ".aside.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a name to move " + file.string() + " aside to: " + errorText());
  }
  // A folder takes the place of the empty one in one step.
  if (::rename(file.c_str(), pattern.c_str()) != 0) {
    const std::string failure = errorText();
    ::rmdir(pattern.c_str());
    throw std::runtime_error("cannot move " + file.string() + " aside: " + failure);
  }
  movedTo(pattern);
}

// Writes `text` into a file made anew at `file`. Whatever stood there (a
// file left by an earlier run, a link or a FIFO) is removed first, not
// followed; a folder is moved aside.
void writeNewFile(const std::filesystem::path& file, const std::string& text) {
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    if (errno != EISDIR && errno != EPERM) {
      throw std::runtime_error("cannot remove " + file.string() + ": " + errorText());
    }
    moveAside(file);
  }
  FileDescriptor out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (out.get() < 0) throw std::runtime_error("cannot create " + file.string() + ": " + errorText());
  writeAll(out, file, text);
  if (!out.close()) throw std::runtime_error("cannot write " + file.string() + ": " + errorText());
}

// Appends `text` to the regular file `file`; false (and nothing written)
// when there is no such file: it was removed, or something else stands
// there.
bool appendToFile(const std::filesystem::path& file, const std::string& text) {
  FileDescriptor out(::open(file.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (out.get() < 0) return false;
  struct stat info {};
  if (::fstat(out.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  writeAll(out, file, text);
  if (!out.close()) throw std::runtime_error("cannot write " + file.string() + ": " + errorText());
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmedEnd(std::string_view text) {
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The count of a first line "from <count>": decimal digits alone, at most
// what a track holds.
std::optional<std::size_t> countOf(std::string_view text) {
  text = trimmedEnd(text);
  if (text.empty() || text.size() > 7) return std::nullopt;  // kMaxPoints has 7 digits
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count > TrackJournal::kMaxPoints) {
    return std::nullopt;
  }
  return count;
}

// A point line: two numbers apart by blanks, nothing after them but blanks,
// on the globe.
std::optional<shared_kernel::LatLng> pointOf(std::string_view line) {
  line = trimmedEnd(line);
  const char* at = line.data();
  const char* const end = line.data() + line.size();
  shared_kernel::LatLng point;
  auto read = std::from_chars(at, end, point.latitude);
  if (read.ec != std::errc() || read.ptr == end || !isBlank(*read.ptr)) return std::nullopt;
  at = read.ptr;
  while (at != end && isBlank(*at)) ++at;
  read = std::from_chars(at, end, point.longitude);
  if (read.ec != std::errc() || read.ptr != end) return std::nullopt;
  if (!onTheGlobe(point)) return std::nullopt;
  return point;
}

// A point as the journal's text keeps it (nine decimals), in whole units of
// 1e-9 degrees: a stored point and the journal's line of it give the same
// key. Points off the globe give `offGlobe`.
using PointKey = std::pair<std::int64_t, std::int64_t>;
constexpr PointKey kOffGlobe{std::numeric_limits<std::int64_t>::min(), 0};
constexpr PointKey kSeparator{std::numeric_limits<std::int64_t>::min(), 1};

std::int64_t unitsOf(double degrees) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.9f", degrees);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return 0;
  std::string digits;
  for (int i = 0; i < n; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  std::int64_t units = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), units);
  return units;
}

PointKey keyOf(const shared_kernel::LatLng& point) {
  if (!onTheGlobe(point)) return kOffGlobe;
  return {unitsOf(point.latitude), unitsOf(point.longitude)};
}

// How many of `points` come first in the stored track already, as the
// version before could leave them: the first place in `stored` from which
// the stored points and the journal's points agree for as long as both go.
// A Z-array over the journal's points, a separator and the stored track
// finds it in linear time.
std::size_t knownAtTheStart(const std::vector<shared_kernel::LatLng>& points,
                            const std::vector<shared_kernel::LatLng>& stored) {
  if (points.empty() || stored.empty()) return 0;
  std::vector<PointKey> keys;
  keys.reserve(points.size() + 1 + stored.size());
  for (const auto& point : points) keys.push_back(keyOf(point));
  keys.push_back(kSeparator);
  for (const auto& point : stored) keys.push_back(keyOf(point));
  const std::size_t n = keys.size();
  std::vector<std::size_t> z(n, 0);
  for (std::size_t i = 1, left = 0, right = 0; i < n; ++i) {
    if (i < right) z[i] = std::min(right - i, z[i - left]);
    while (i + z[i] < n && keys[z[i]] == keys[i + z[i]]) ++z[i];
    if (i + z[i] > right) {
      left = i;
      right = i + z[i];
    }
  }
  // The separator stands in neither list, so no match runs across it.
  for (std::size_t start = 0; start < stored.size(); ++start) {
    const std::size_t overlap = std::min(stored.size() - start, points.size());
    if (z[points.size() + 1 + start] >= overlap) return overlap;
  }
  return 0;
}

TrackJournal::Contents contentsOf(std::string_view text) {
  TrackJournal::Contents contents;
  bool first = true;
  for (std::size_t lineEnd = text.find('\n'); lineEnd != std::string_view::npos; lineEnd = text.find('\n')) {
    const std::string_view line = text.substr(0, lineEnd);
    text.remove_prefix(lineEnd + 1);
    if (std::exchange(first, false) && line.starts_with("from ")) {
      contents.from = countOf(line.substr(5));
      if (!contents.from) ++contents.skippedLines;
      continue;
    }
    const auto point = contents.points.size() < TrackJournal::kMaxPoints ? pointOf(line) : std::nullopt;
    if (point) {
      contents.points.push_back(*point);
    } else {
      ++contents.skippedLines;
    }
  }
  // What follows the last line end was cut off while written.
  return contents;
}

}  // namespace

bool onTheGlobe(const shared_kernel::LatLng& point) {
  return std::isfinite(point.latitude) && std::isfinite(point.longitude) && std::abs(point.latitude) <= 90.0 &&
         std::abs(point.longitude) <= 180.0;
}

std::vector<shared_kernel::LatLng> TrackJournal::Contents::missingFrom(
    const std::vector<shared_kernel::LatLng>& stored) const {
  std::size_t known = 0;
  if (from && *from <= stored.size()) {
    // The stored track holds the points numbered below its size.
    known = std::min(stored.size() - *from, points.size());
  } else {
    // The version before wrote the points alone and could end between a
    // save and the rewrite: the file may then start with the stored track's
    // last points. A count beyond the stored track (saves lost since, or a
    // count this program did not write) is read the same way.
    known = knownAtTheStart(points, stored);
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
  // Without waiting for a writer (a FIFO), and not through a link.
  FileDescriptor in(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) {
    if (errno == ELOOP) {
      contents.refused = "it is a link";
    } else if (errno != ENOENT) {
      contents.refused = errorText();
    }
    return contents;
  }
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) {
    contents.refused = errorText();
    return contents;
  }
  if (!S_ISREG(info.st_mode)) {
    contents.refused = "it is not a regular file";
    return contents;
  }
  const std::string tooLarge = "it is larger than " + std::to_string(kMaxBytes) + " bytes";
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxBytes) {
    contents.refused = tooLarge;
    return contents;
  }
  // The file may grow while it is read: one byte more than the bound is
  // asked for, to see that.
  std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t size = 0;
  while (true) {
    if (size == text.size()) {
      if (text.size() > kMaxBytes) break;
      text.resize(std::min<std::uintmax_t>(text.size() * 2, kMaxBytes + 1));
    }
    const ssize_t n = ::read(in.get(), text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      contents.refused = errorText();
      return contents;
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size > kMaxBytes) {
    contents.refused = tooLarge;
    return contents;
  }
  text.resize(size);
  return contentsOf(text);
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
    // A file removed meanwhile, or something else put in its place, is
    // started anew.
    if (_startFile || !appendToFile(_file, _buffer)) {
      // In one step: a process that ends meanwhile leaves the old file or
      // the new one.
      std::filesystem::path next = _file;
      next += ".new";
      writeNewFile(next, headerOf(_bufferFrom) + _buffer);
      // A link, FIFO or file at the journal's name is replaced; a folder
      // would refuse it.
      struct stat info {};
      if (::lstat(_file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) moveAside(_file);
      std::filesystem::rename(next, _file);
      _startFile = false;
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

bool LoadTrack::take(const shared_kernel::LatLng& point) {
  const TrackPoints& points = _shared->points.view();
  if (!onTheGlobe(point)) return false;
  if (!points.empty() && !PositionMoves::loadTrackStep.apart(points.back(), point)) return false;
  _shared->points.append(point);
  if (_shared->journal) _shared->journal->append(points.size() - 1, point);
  ++_shared->unsaved;
  return true;
}

bool LoadTrack::add(const shared_kernel::LatLng& point) {
  if (!take(point)) return false;
  if (_shared->unsaved >= 20) foundation::startDetached(saveShared(_shared), "forwarding: track save");
  return true;
}

void LoadTrack::addAll(const std::vector<shared_kernel::LatLng>& points) {
  for (const auto& point : points) take(point);
  // One save of the whole track, not one every twentieth point.
  if (_shared->unsaved >= 20) foundation::startDetached(saveShared(_shared), "forwarding: track save");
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
