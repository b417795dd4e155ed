/*
 * Keeps tile bodies in an SQLite file that is touched by one worker thread. Callers put jobs in a
 * queue, the worker runs them in order, and results travel back through a queued Qt call to the
 * thread the cache was made on. Opening checks the file, sets an unfit one aside, creates the
 * table and deletes stale rows before any other job can run. After that, failed reads count as
 * misses and failed writes are dropped, so a broken cache costs tiles but raises no errors. Ages
 * are computed on the calling thread, before the job is queued.
 */
#include "forestry_map/tiles/tile_disk_cache.h"

#include <ctime>
#include <system_error>

#include "forestry_map/tiles/tile_image.h"
#include "foundation/async.h"
#include "local_db/sqlite.h"

namespace forestry_map {

namespace {

// Run at each open, so it must do nothing on a file that already has both objects. The primary key
// on url is what lets a second store of the same address replace the first; the index serves the
// purge by age.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS tile_response ("
    " url TEXT PRIMARY KEY NOT NULL,"
    " body BLOB NOT NULL,"
    " stored_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS tile_response_stored_at ON tile_response (stored_at);";

bool isDamaged(const local_db::SqliteException& error) {
  return error.code() == local_db::SqliteException::kDamaged;
}

// What makes a file found where the cache belongs unfit to be one: pages
// that fail the check ("damaged"), or tables that are not the cache's own
// ("foreign"). Opened as it is, such a file would miss every read and drop
// every store.
struct Unfit {
  std::string kind;
  std::string why;
};

// Returns nothing for a usable file, and a new empty one is usable too. Errors other than damage
// are thrown on, so that a file that is merely locked, say, is not set aside.
std::optional<Unfit> unfitness(local_db::Connection& connection) {
  try {
    auto& check = connection.prepare("PRAGMA quick_check");
    std::optional<std::string> problem;
    // A sound file gives the single row "ok"; anything else describes a problem, and the first one
    // is enough.
    while (!problem && check.step()) {
      const auto text = local_db::readText(check.column(0));
      if (text != "ok") problem = text;
    }
    // The loop may stop in the middle of the rows; the reset ends the read before the file is used
    // further or closed.
    check.reset();
    if (problem) return Unfit{"damaged", "integrity check: " + *problem};
    // SQLite's own objects aside, only the cache's table and index.
    auto& objects = connection.prepare("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    std::optional<std::string> stranger;
    while (!stranger && objects.step()) {
      const auto type = local_db::readText(objects.column(0));
      const auto name = local_db::readText(objects.column(1));
      // Type and name must both match, so a view called tile_response counts as a stranger, as
      // does any trigger.
      if (!(type == "table" && name == "tile_response") && !(type == "index" && name == "tile_response_stored_at")) {
        stranger = type + " " + name;
      }
    }
    objects.reset();
    if (stranger) return Unfit{"foreign", "a " + *stranger + " of another program"};
    auto& columns = connection.prepare("SELECT name FROM pragma_table_info('tile_response')");
    std::vector<std::string> names;
    while (columns.step()) names.push_back(local_db::readText(columns.column(0)));
    columns.reset();
    // No columns means the table does not exist yet, which the schema script mends. Otherwise
    // names and order must both match.
    if (!names.empty() && names != std::vector<std::string>{"url", "body", "stored_at"}) {
      return Unfit{"foreign", "a tile table of another layout"};
    }
    return std::nullopt;
  } catch (const local_db::SqliteException& error) {
    // Damage can also surface as an exception while the checks run, and is then reported like a
    // failed check.
    if (isDamaged(error)) return Unfit{"damaged", error.what()};
    throw;
  }
}

// "20261215T223640Z" for a time in seconds since the epoch.
std::string fileStamp(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Runs `fn` on the cache's thread; its value or failure lands on the
// calling thread through `context`.
template <typename T>
std::shared_ptr<foundation::Pending<T>> settleOn(QObject* context, std::function<T()> fn,
                                                 const std::function<void(std::function<void()>)>& enqueue) {
  auto pending = foundation::Pending<T>::make();
  // The job shares ownership of `pending`, so the result has a place to land however long the
  // queue is.
  enqueue([context, fn = std::move(fn), pending]() mutable {
    auto outcome = foundation::Outcome<T>::capture(fn);
    // Queued, so that settling happens on the thread `context` lives on. Settled directly, the
    // waiting coroutine would resume on the worker.
    QMetaObject::invokeMethod(
        context, [pending, outcome = std::move(outcome)]() mutable { pending->settle(std::move(outcome)); },
        Qt::QueuedConnection);
  });
  return pending;
}

}  // namespace

TileDiskCache::TileDiskCache(Options options) : _options(std::move(options)) {
  // Started in the body, when the mutex, queue and flag that run() uses are already constructed.
  _thread = std::thread([this] { run(); });
}

// Jobs still queued are run before the join returns, so tiles stored just before the end are still
// written. This can hold up the destroying thread.
TileDiskCache::~TileDiskCache() {
  {
    std::lock_guard lock(_mutex);
    // Set under the mutex: otherwise the worker could test the flag, miss the change and the
    // wake-up, and sleep on while join() waits.
    _stopping = true;
  }
  _wake.notify_all();
  _thread.join();
}

void TileDiskCache::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(_mutex);
    _queue.push_back(std::move(job));
  }
  _wake.notify_one();
}

// Takes jobs strictly in the order they came; find(), store() and flush() rely on that. A job must
// not let an exception out, as nothing here catches it and it would end the program.
void TileDiskCache::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stopping || !_queue.empty(); });
      // Empty after waking means stopping. With jobs left the loop goes on, even when _stopping is
      // set.
      if (_queue.empty()) break;
      job = std::move(_queue.front());
      _queue.pop_front();
    }
    // Run without the lock, so that callers can queue more during a slow read or decode.
    job();
  }
  // Closed here because the connection belongs to this thread.
  _connection.reset();
}

std::int64_t TileDiskCache::nowSeconds() const {
  return _options.clock->nowUtc().microsecondsSinceEpoch() / 1000000;
}

void TileDiskCache::openOnWorker(std::int64_t now) {
  const auto& file = _options.file;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) throw TileCacheError("cannot make the tile cache folder " + file.parent_path().string() + ": " + ec.message());

  // The check comes before the schema script, so that a foreign file is not written to. The
  // connection is closed before the file is renamed, and a new one is then opened under the old
  // name.
  auto openChecked = [&]() -> std::unique_ptr<local_db::Connection> {
    auto connection = local_db::Connection::open(file);
    if (auto unfit = unfitness(*connection)) {
      connection.reset();
      setAside(unfit->kind, unfit->why, now);
      connection = local_db::Connection::open(file);
    }
    connection->executeScript(kSchema);
    return connection;
  };
  try {
    try {
      _connection = openChecked();
    } catch (const local_db::SqliteException& error) {
      // Damage that even stops the schema (a file that is no database).
      if (!isDamaged(error) || !_setAsideAs.empty()) throw;
      // The failed attempt's connection was closed when the exception left openChecked(). This
      // happens at most once per open: with a file already set aside, the test above throws the
      // error on.
      setAside("damaged", error.what(), now);
      _connection = openChecked();
    }
    auto& purge = _connection->prepare("DELETE FROM tile_response WHERE stored_at < ?1");
    // An entry exactly at the limit stays, matching the >= in readOnWorker(). With the default age
    // and now = 10000000 the bound is 7408000: a row stored at 7408000 is kept and served, one at
    // 7407999 is deleted.
    purge.bindInteger(1, now - _options.maxAge.count());
    purge.run();
    // Read right after the delete, as another write on the connection would change the count.
    _purged = static_cast<int>(_connection->changes());
  } catch (const TileCacheError&) {
    throw;
  } catch (const std::exception& error) {
    throw TileCacheError("cannot open the tile cache " + file.string() + ": " + error.what());
  }
}

void TileDiskCache::setAside(const std::string& kind, const std::string& why, std::int64_t now) {
  // Kept for a look under a name of its own (its journal files go); the
  // cache starts anew.
  const auto& file = _options.file;
  const std::string stem = file.string() + "." + kind + "-" + fileStamp(now);
  std::filesystem::path aside = stem;
  std::error_code ec;
  // A name already taken gets "-2", then "-3" and so on, so an earlier file set aside in the same
  // second is not overwritten.
  for (int n = 2; std::filesystem::exists(aside, ec); ++n) aside = stem + "-" + std::to_string(n);
  std::filesystem::rename(file, aside, ec);
  if (ec) throw TileCacheError("cannot set the " + kind + " tile cache aside: " + ec.message());
  // A journal left beside the old name could be taken by SQLite as belonging to the new file.
  // Failing to remove one is ignored; often there is none.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::filesystem::remove(file.string() + suffix, ec);
  }
  // Besides informing the caller, a filled path stops openOnWorker() from setting a second file
  // aside.
  _setAsideAs = aside;
  _setAsideWhy = kind + " (" + why + ")";
}

// Waits for the worker to finish opening, and a failure there is thrown from the co_await. The
// cache is handed out only after that, so its holder never sees it half open.
QCoro::Task<std::shared_ptr<TileDiskCache>> TileDiskCache::open(Options options) {
  std::shared_ptr<TileDiskCache> cache(new TileDiskCache(std::move(options)));
  auto* raw = cache.get();
  // Times are read here: the clock belongs to the calling thread.
  const std::int64_t now = raw->nowSeconds();
  auto opened = settleOn<void>(
      &raw->_context, [raw, now] { raw->openOnWorker(now); }, [raw](std::function<void()> job) { raw->enqueue(std::move(job)); });
  auto waited = opened->wait();
  co_await waited;
  co_return cache;
}

// Runs on the worker. Any failure is reported as a miss, and the caller cannot tell it from a tile
// that was never stored.
std::optional<QByteArray> TileDiskCache::readOnWorker(const std::string& key, std::int64_t oldest) {
  if (!_connection) return std::nullopt;
  try {
    auto& select = _connection->prepare("SELECT body FROM tile_response WHERE url = ?1 AND stored_at >= ?2");
    select.bindText(1, key);
    select.bindInteger(2, oldest);
    std::optional<QByteArray> body;
    if (select.step()) {
      const auto value = select.column(0);
      if (const auto* bytes = std::get_if<std::string>(&value)) body = QByteArray::fromStdString(*bytes);
    }
    // Just one row is read, so the statement is reset to end its read before later writes.
    select.reset();
    return body;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The cache must be kept alive until the task ends: the result arrives through _context, which is
// a member of it.
QCoro::Task<std::optional<QByteArray>> TileDiskCache::find(std::string key) {
  const std::int64_t oldest = nowSeconds() - _options.maxAge.count();
  auto found = settleOn<std::optional<QByteArray>>(
      &_context, [this, key = std::move(key), oldest] { return readOnWorker(key, oldest); },
      [this](std::function<void()> job) { enqueue(std::move(job)); });
  auto waited = found->consume();
  co_return co_await waited;
}

QCoro::Task<std::optional<QImage>> TileDiskCache::findImage(std::string key) {
  const std::int64_t oldest = nowSeconds() - _options.maxAge.count();
  auto found = settleOn<std::optional<QImage>>(
      &_context,
      [this, key = std::move(key), oldest]() -> std::optional<QImage> {
        // Reads directly instead of through find(), as this job is already on the worker; queueing
        // another read and waiting for it here would block for good.
        auto body = readOnWorker(key, oldest);
        if (!body) return std::nullopt;
        try {
          return decodeTileImage(*body);
        } catch (const std::exception&) {
          return std::nullopt;
        }
      },
      [this](std::function<void()> job) { enqueue(std::move(job)); });
  auto waited = found->consume();
  co_return co_await waited;
}

// Returns at once. The time is that of the call, not of the write, and a find() queued afterwards
// already sees the new body.
void TileDiskCache::store(std::string key, QByteArray body) {
  const std::int64_t now = nowSeconds();
  enqueue([this, key = std::move(key), body = std::move(body), now] {
    if (!_connection) return;
    try {
      auto& insert = _connection->prepare(
          "INSERT OR REPLACE INTO tile_response (url, body, stored_at) VALUES (?1, CAST(?2 AS BLOB), ?3)");
      insert.bindText(1, key);
      // The length is passed along because image bytes may contain zeros. They are bound as text
      // and turned into a blob by the CAST; the view stays valid because the job owns `body`.
      insert.bindText(2, std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
      insert.bindInteger(3, now);
      insert.run();
    } catch (const std::exception&) {
      // A full disk or a lost file: the tile is simply not kept.
    }
  });
}

QCoro::Task<> TileDiskCache::flush() {
  // An empty job: when its turn comes, everything queued before it has run. Jobs queued later are
  // not waited for.
  auto done = settleOn<void>(
      &_context, [] {}, [this](std::function<void()> job) { enqueue(std::move(job)); });
  auto waited = done->wait();
  co_await waited;
}

}  // namespace forestry_map
