#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QImage>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "forestry_map/tiles/tile_http.h"
#include "foundation/async.h"
#include "foundation/clock.h"

namespace foundation {
class Logger;
}

namespace forestry_map {

class TileDiskCache;

// One tile to load: where from, with which extra headers, how urgent (lower
// first) and how to call it off.
struct TileFetch {
  QUrl url;
  TileHeaders headers;
  int priority = 0;
  std::shared_ptr<TileCancel> cancel = std::make_shared<TileCancel>();
};

// Loads tile images. The image is decoded off the UI thread (with the
// limits of decodeTileImage); failures are TileError.
class TileProvider {
 public:
  virtual ~TileProvider() = default;
  virtual QCoro::Task<QImage> load(TileFetch fetch) = 0;
};

// Straight from the network: a 200 that decodes, else a failure.
class NetworkTileProvider : public TileProvider {
 public:
  explicit NetworkTileProvider(TileHttpClient& client) : _client(client) {}
  QCoro::Task<QImage> load(TileFetch fetch) override;

 private:
  TileHttpClient& _client;
};

// Decodes a tile body on a worker thread (decodeTileImage).
QCoro::Task<QImage> decodeOnWorker(QByteArray bytes);

// The disk cache first, whatever the server's cache headers say; on a miss
// the network, and only a 200 whose body decodes is stored.
class CachedTileProvider : public TileProvider {
 public:
  CachedTileProvider(TileHttpClient& client, std::shared_ptr<TileDiskCache> cache);
  QCoro::Task<QImage> load(TileFetch fetch) override;
  TileDiskCache& cache() const { return *_cache; }

 private:
  TileHttpClient& _client;
  std::shared_ptr<TileDiskCache> _cache;
};

// The file name of the tile cache. It lies in the folder of the program's
// databases but is none of them.
inline constexpr const char* kTileCacheFileName = "map_tile_cache.db";

// Makes the one shared cached tile provider of the process: the file
// "map_tile_cache.db" in the folder "Brannoc" under the documents folder.
// Callers that ask while it is being made share that one creation. A cache
// that cannot be opened gives, with one warning, a provider without cache
// for that call, and the next call tries again.
class CachedTileProviderFactory {
 public:
  struct Options {
    // The user's documents folder (QStandardPaths when empty).
    std::function<std::filesystem::path()> documentsFolder;
    foundation::Clock* clock = &foundation::Clock::system();
    foundation::Logger* log = nullptr;
    std::chrono::seconds maxAge{2592000};
  };

  CachedTileProviderFactory(TileHttpClient& client, Options options);
  ~CachedTileProviderFactory();

  QCoro::Task<std::shared_ptr<TileProvider>> create();

  // The shared provider once made, else null.
  std::shared_ptr<TileProvider> current() const { return _shared; }
  // How many times a cache file was opened (made or tried).
  int opens() const { return _opens; }

  static std::filesystem::path cacheFile(const std::filesystem::path& documentsFolder);

 private:
  QCoro::Task<std::shared_ptr<TileProvider>> make();
  static QCoro::Task<> settle(CachedTileProviderFactory* self, foundation::Lifetime::Token alive,
                              std::shared_ptr<foundation::Pending<std::shared_ptr<TileProvider>>> pending);

  TileHttpClient& _client;
  Options _options;
  std::shared_ptr<TileProvider> _shared;
  std::shared_ptr<foundation::Pending<std::shared_ptr<TileProvider>>> _pending;
  int _opens = 0;
  foundation::Lifetime _lifetime;
};

}  // namespace forestry_map
