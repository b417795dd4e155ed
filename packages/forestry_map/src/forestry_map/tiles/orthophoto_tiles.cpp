#include "forestry_map/tiles/orthophoto_tiles.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "forestry_map/tiles/tile_image.h"
#include "forestry_map/tiles/tile_provider.h"

namespace forestry_map {

bool OrthophotoCoverage::hasTile(int z, int x, int y) const {
  if (z < lowestZoom || z > highestZoom) return false;
  return tile_math::overlapsInside(tile_math::geoBox({z, x, y}), bounds());
}

bool OrthophotoTiles::isInView(const LatLngBounds& bounds) const {
  return std::any_of(coverages.begin(), coverages.end(),
                     [&](const OrthophotoCoverage& c) { return tile_math::overlapsInside(c.bounds(), bounds); });
}

bool OrthophotoTiles::hasTile(const TileId& tile) const {
  return std::any_of(coverages.begin(), coverages.end(),
                     [&](const OrthophotoCoverage& c) { return c.hasTile(tile.z, tile.x, tile.y); });
}

int OrthophotoTiles::lowestZoom() const {
  int lowest = std::numeric_limits<int>::max();
  for (const auto& c : coverages) lowest = std::min(lowest, c.lowestZoom);
  return coverages.empty() ? 0 : lowest;
}

int OrthophotoTiles::highestZoom() const {
  int highest = std::numeric_limits<int>::min();
  for (const auto& c : coverages) highest = std::max(highest, c.highestZoom);
  return coverages.empty() ? 0 : highest;
}

namespace {
std::atomic<unsigned long long> nextSourceNumber{1};
}

OrthophotoTileSource::OrthophotoTileSource(OrthophotoTilesRef tiles, TileGate& gate, std::string userAgent,
                                           foundation::TimerFactory& timers, std::chrono::milliseconds timeout)
    : _tiles(std::move(tiles)),
      _client(std::make_unique<TileHttpClient>(gate, std::move(userAgent), timers)),
      _timeout(timeout),
      _key("orthophoto#" + std::to_string(nextSourceNumber++)) {}

OrthophotoTileSource::~OrthophotoTileSource() { _lifetime.end(); }

QCoro::Task<QImage> OrthophotoTileSource::load(TileId tile, int priority, std::shared_ptr<TileCancel> cancel) {
  const auto alive = _lifetime.token();
  const OrthophotoTilesRef tiles = _tiles;
  const std::string name = "orthophoto " + tile.toString();
  if (tiles->keptTile) {
    auto finding = tiles->keptTile(tile.z, tile.x, tile.y);
    std::optional<QByteArray> kept = co_await std::move(finding);
    if (kept) {
      std::optional<QImage> image;
      try {
        auto decoding = decodeOnWorker(std::move(*kept));
        image = co_await std::move(decoding);
      } catch (const std::exception&) {
        // A kept tile that does not open is fetched again.
      }
      if (image) co_return std::move(*image);
    }
  }
  if (!alive || (cancel && cancel->cancelled())) throw TileError(TileError::kCancelled, name + ": no longer wanted");
  const auto headers = tiles->tileHeaders ? tiles->tileHeaders() : std::nullopt;
  if (!headers) throw TileError(TileError::kSignedOut, "nobody is signed in");
  const QUrl url(QString::fromStdString(tiles->tilesUrl + "/" + std::to_string(tile.z) + "/" + std::to_string(tile.x) +
                                        "/" + std::to_string(tile.y) + ".webp"));
  auto getting = _client->get(url, *headers, priority, cancel, _timeout);
  auto answer = co_await std::move(getting);
  if (answer.status != 200) {
    throw TileError(TileError::kStatus, "no orthophoto tile " + tile.toString());
  }
  QByteArray bytes = answer.body;
  auto decoding = decodeOnWorker(std::move(answer.body));
  QImage image = co_await std::move(decoding);
  if (!alive || (cancel && cancel->cancelled())) throw TileError(TileError::kCancelled, name + ": no longer wanted");
  // Kept only once it decodes; the keeping runs on without being waited for.
  if (tiles->keepTile) {
    foundation::startDetached(tiles->keepTile(tile.z, tile.x, tile.y, std::move(bytes)), name + " keep");
  }
  co_return image;
}

}  // namespace forestry_map
