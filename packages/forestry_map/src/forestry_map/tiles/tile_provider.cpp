/*
 * Loads tile images from the network, with or without a disk cache in front, and makes the one
 * provider that shares that cache. A cached load looks on disk first, then fetches, decodes on a
 * worker and stores the body. The factory's create hands out the finished provider or joins the
 * creation under way, which runs detached as settle around make. Because coroutines can outlive
 * their owners, they hold shared pointers or check a lifetime token after waiting.
 */
#include "forestry_map/tiles/tile_provider.h"

#include <QStandardPaths>

#include "forestry_map/tiles/tile_disk_cache.h"
#include "forestry_map/tiles/tile_image.h"
#include "foundation/logger.h"
#include "foundation/worker.h"

namespace forestry_map {

namespace {

foundation::Logger& loggerOr(foundation::Logger* log) { return log ? *log : foundation::logger(); }

// Leaves user name and password out of the address, as it ends up in error texts.
std::string shownUrl(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo).toStdString(); }

}  // namespace

// The bytes move into the worker's function, so they stay valid there whatever the caller does
// with its own.
QCoro::Task<QImage> decodeOnWorker(QByteArray bytes) {
  auto decoding = foundation::onWorker([bytes = std::move(bytes)] { return decodeTileImage(bytes); });
  co_return co_await std::move(decoding);
}

QCoro::Task<QImage> NetworkTileProvider::load(TileFetch fetch) {
  auto getting = _client.get(fetch.url, fetch.headers, fetch.priority, fetch.cancel);
  auto answer = co_await std::move(getting);
  if (answer.status != 200) {
    throw TileError(TileError::kStatus, "tile answer " + std::to_string(answer.status) + " for " + shownUrl(fetch.url));
  }
  auto decoding = decodeOnWorker(std::move(answer.body));
  co_return co_await std::move(decoding);
}

CachedTileProvider::CachedTileProvider(TileHttpClient& client, std::shared_ptr<TileDiskCache> cache)
    : _client(client), _cache(std::move(cache)) {}

// The full address with its query is the key; headers are no part of it.
QCoro::Task<QImage> CachedTileProvider::load(TileFetch fetch) {
  const std::string key = fetch.url.toString(QUrl::FullyEncoded).toStdString();
  // This copy keeps the cache alive through the waits below, even if the provider is destroyed
  // meanwhile.
  auto cache = _cache;
  // A kept body that no longer decodes is fetched again below.
  auto finding = cache->findImage(key);
  auto kept = co_await std::move(finding);
  if (kept) co_return std::move(*kept);
  // The view may have moved on during the disk lookup; stopping here saves the request.
  if (fetch.cancel && fetch.cancel->cancelled()) throw TileError(TileError::kCancelled, "tile no longer wanted");
  auto getting = _client.get(fetch.url, fetch.headers, fetch.priority, fetch.cancel);
  auto answer = co_await std::move(getting);
  if (answer.status != 200) {
    throw TileError(TileError::kStatus, "tile answer " + std::to_string(answer.status) + " for " + shownUrl(fetch.url));
  }
  // Decoding takes over answer.body, so a second handle keeps the encoded bytes for the store.
  // QByteArray shares its data, so nothing is copied.
  QByteArray body = answer.body;
  auto decoding = decodeOnWorker(std::move(answer.body));
  QImage image = co_await std::move(decoding);
  // Only what decodes is kept, and only while someone still wants it (the
  // owner of the cache may be gone by now).
  if (fetch.cancel && fetch.cancel->cancelled()) throw TileError(TileError::kCancelled, "tile no longer wanted");
  cache->store(key, std::move(body));
  co_return image;
}

CachedTileProviderFactory::CachedTileProviderFactory(TileHttpClient& client, Options options)
    : _client(client), _options(std::move(options)) {}

// Ends the tokens, so a settle or make that resumes later leaves the members alone.
CachedTileProviderFactory::~CachedTileProviderFactory() { _lifetime.end(); }

std::filesystem::path CachedTileProviderFactory::cacheFile(const std::filesystem::path& documentsFolder) {
  return documentsFolder / "Brannoc" / kTileCacheFileName;
}

QCoro::Task<std::shared_ptr<TileProvider>> CachedTileProviderFactory::create() {
  // A copy: GCC 12 moves from a member named in co_return.
  if (auto shared = _shared) co_return shared;
  auto pending = _pending;
  if (!pending) {
    pending = foundation::Pending<std::shared_ptr<TileProvider>>::make();
    // Set before settle starts: should settle finish at once, its reset must come after this
    // assignment, or a finished creation would stay pending.
    _pending = pending;
    foundation::startDetached(settle(this, _lifetime.token(), pending), "CachedTileProviderFactory");
  }
  // Waits on the local pointer, since settle clears the member. Callers that share a creation also
  // share its failure.
  auto waited = pending->wait();
  co_return co_await waited;
}

// Static and detached, so it may resume after the factory is gone; self is touched after the wait
// only when alive still holds.
QCoro::Task<> CachedTileProviderFactory::settle(CachedTileProviderFactory* self, foundation::Lifetime::Token alive,
                                                std::shared_ptr<foundation::Pending<std::shared_ptr<TileProvider>>> pending) {
  auto outcome = foundation::Outcome<std::shared_ptr<TileProvider>>::failure(nullptr);
  try {
    auto making = self->make();
    outcome.setValue(co_await std::move(making));
  } catch (...) {
    outcome.setError(std::current_exception());
  }
  // Cleared before the waiters wake, so that one that calls create again starts a new try instead
  // of joining the finished one.
  if (alive) self->_pending.reset();
  pending->settle(std::move(outcome));
}

QCoro::Task<std::shared_ptr<TileProvider>> CachedTileProviderFactory::make() {
  const auto alive = _lifetime.token();
  std::filesystem::path documents;
  if (_options.documentsFolder) {
    documents = _options.documentsFolder();
  } else {
    documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  }
  auto& log = loggerOr(_options.log);
  log.i("map_tile_cache database path: " + documents.string());
  // Counted before the outcome is known: two callers sharing a failed opening count as one, and a
  // later call makes it two.
  ++_opens;
  std::shared_ptr<TileDiskCache> cache;
  std::string failure;
  try {
    auto opening = TileDiskCache::open({cacheFile(documents), _options.maxAge, _options.clock});
    cache = co_await std::move(opening);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Must come before the members are used again; settle passes the error to the waiters.
  if (!alive) throw TileError(TileError::kCancelled, "tile cache factory gone");
  if (!cache) {
    // Not remembered: the next view tries again.
    log.w("map tiles load without the disk cache: " + failure);
    co_return std::make_shared<NetworkTileProvider>(_client);
  }
  if (cache->startedAnew()) {
    log.w("map tile cache was " + cache->setAsideReason() + "; set aside as " + cache->setAsideAs().string() +
          " and started anew");
  }
  auto shared = std::make_shared<CachedTileProvider>(_client, cache);
  // Remembered before settle clears the pending creation, so no call in between opens the file a
  // second time.
  _shared = shared;
  co_return shared;
}

}  // namespace forestry_map
