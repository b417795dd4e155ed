#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include "forestry_map/tiles/tile_http.h"
#include "forestry_map/tiles/tile_id.h"
#include "forestry_map/tiles/tile_source.h"
#include "foundation/timer.h"

namespace forestry_map {

// One rectangle where orthophoto tiles exist, at zoom levels lowestZoom to
// highestZoom.
struct OrthophotoCoverage {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;
  int lowestZoom = 0;
  int highestZoom = 0;

  bool operator==(const OrthophotoCoverage&) const = default;
  LatLngBounds bounds() const { return {south, west, north, east}; }
  // Whether the tile lies at one of the zoom levels and overlaps the
  // rectangle by more than an edge.
  bool hasTile(int z, int x, int y) const;
};

// Everything the orthophoto tiles need, filled by the host from the
// backend client. Compared by identity: hold it as OrthophotoTilesRef; a new
// object (even with equal content) is a new source whose tiles load afresh.
struct OrthophotoTiles {
  using HeadersFn = std::function<std::optional<TileHeaders>()>;
  using KeptTileFn = std::function<QCoro::Task<std::optional<QByteArray>>(int z, int x, int y)>;
  using KeepTileFn = std::function<QCoro::Task<>(int z, int x, int y, QByteArray bytes)>;

  // The base URL of the authenticated tile path ("/{z}/{x}/{y}.webp" follows).
  std::string tilesUrl;
  // The request headers, none while nobody is signed in.
  HeadersFn tileHeaders;
  std::vector<OrthophotoCoverage> coverages;
  KeptTileFn keptTile;
  KeepTileFn keepTile;

  // True when a coverage overlaps `bounds`.
  bool isInView(const LatLngBounds& bounds) const;
  bool hasTile(const TileId& tile) const;
  // The smallest lowest and the largest highest zoom of the coverages.
  int lowestZoom() const;
  int highestZoom() const;
};
using OrthophotoTilesRef = std::shared_ptr<const OrthophotoTiles>;

// The tiles of one OrthophotoTiles object: a tile outside every coverage is
// empty without a request; else the kept tile, else one fetched with the
// tile headers (giving up after `timeout`) and kept only when it decodes.
// Has its own HTTP client (a network manager of its own) over the shared
// gate; dropping the source closes it.
class OrthophotoTileSource : public TileSource {
 public:
  OrthophotoTileSource(OrthophotoTilesRef tiles, TileGate& gate, std::string userAgent,
                       foundation::TimerFactory& timers = foundation::TimerFactory::system(),
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));
  ~OrthophotoTileSource() override;

  std::string key() const override { return _key; }
  bool hasTile(const TileId& tile) const override { return _tiles->hasTile(tile); }
  QCoro::Task<QImage> load(TileId tile, int priority, std::shared_ptr<TileCancel> cancel) override;

  const OrthophotoTilesRef& tiles() const { return _tiles; }
  const TileHttpClient& client() const { return *_client; }

 private:
  OrthophotoTilesRef _tiles;
  std::unique_ptr<TileHttpClient> _client;
  std::chrono::milliseconds _timeout;
  std::string _key;
  foundation::Lifetime _lifetime;
};

}  // namespace forestry_map
