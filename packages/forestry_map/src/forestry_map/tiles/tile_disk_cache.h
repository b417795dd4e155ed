#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/error.h"

namespace local_db {
class Connection;
}

namespace forestry_map {

// A tile cache file that cannot be used (folder not writable, disk full,
// a damaged file that could not be set aside).
class TileCacheError : public foundation::CodedError {
 public:
  static constexpr const char* kCode = "tiles.cache_unavailable";
  explicit TileCacheError(const std::string& message) : CodedError(kCode, message) {}
};

// Tile bodies kept in one SQLite file by their request URL, with the time
// they were stored. One thread of its own owns the connection; every call
// is queued to it and its result comes back on the caller's thread.
class TileDiskCache {
 public:
  struct Options {
    std::filesystem::path file;
    // Entries older than this are stale: removed at open, never served.
    std::chrono::seconds maxAge{2592000};
    foundation::Clock* clock = &foundation::Clock::system();
  };

  // Opens (creating the folder and the file when missing) and removes stale
  // entries. A file that is not a database or fails the integrity check is
  // renamed to "<name>.damaged-<time>", one with tables that are not the
  // cache's own to "<name>.foreign-<time>" (time as 20261215T223640Z, UTC),
  // and a new one started. Throws TileCacheError when the file cannot be
  // used.
  static QCoro::Task<std::shared_ptr<TileDiskCache>> open(Options options);

  ~TileDiskCache();
  TileDiskCache(const TileDiskCache&) = delete;
  TileDiskCache& operator=(const TileDiskCache&) = delete;

  // A fresh entry's body, or none. A failing read counts as a miss.
  QCoro::Task<std::optional<QByteArray>> find(std::string key);
  // A fresh entry decoded on the cache's own thread (one hand-off less than
  // reading, then decoding elsewhere), or none. A body that no longer
  // decodes counts as a miss.
  QCoro::Task<std::optional<QImage>> findImage(std::string key);
  // Stores (or replaces) an entry, stamped now; a failing write is dropped.
  void store(std::string key, QByteArray body);
  // Waits until everything queued before has run.
  QCoro::Task<> flush();

  const std::filesystem::path& file() const { return _options.file; }
  // How many entries the open removed as stale, and whether it set a
  // damaged or foreign file aside: where to, and why.
  int purgedAtOpen() const { return _purged; }
  bool startedAnew() const { return !_setAsideAs.empty(); }
  const std::filesystem::path& setAsideAs() const { return _setAsideAs; }
  const std::string& setAsideReason() const { return _setAsideWhy; }

 private:
  explicit TileDiskCache(Options options);
  void enqueue(std::function<void()> job);
  void run();
  void openOnWorker(std::int64_t now);
  void setAside(const std::string& kind, const std::string& why, std::int64_t now);
  std::optional<QByteArray> readOnWorker(const std::string& key, std::int64_t oldest);
  std::int64_t nowSeconds() const;

  Options _options;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<std::function<void()>> _queue;
  bool _stopping = false;
  std::unique_ptr<local_db::Connection> _connection;  // worker thread only
  int _purged = 0;
  std::filesystem::path _setAsideAs;
  std::string _setAsideWhy;
  QObject _context;  // results land on the creating thread through it
  std::thread _thread;
};

}  // namespace forestry_map
