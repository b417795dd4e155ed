#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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

// The coverage rectangles in a grid of degrees, so that the rectangles that
// overlap a box are found in the few cells under it rather than by testing
// every rectangle. Rectangles that span very many cells are tested always;
// a box over very many cells (or one that is not finite or turned inside
// out) falls back to testing every rectangle.
class CoverageIndex {
 public:
  explicit CoverageIndex(const std::vector<OrthophotoCoverage>& coverages);

  // Whether a coverage overlaps `box` by more than an edge; with `zoom`,
  // only coverages that hold that zoom level count.
  bool overlaps(const LatLngBounds& box, std::optional<int> zoom = std::nullopt) const;

 private:
  static std::uint64_t cellKey(std::int64_t column, std::int64_t row);
  bool cellRange(const LatLngBounds& box, std::int64_t& west, std::int64_t& south, std::int64_t& east,
                 std::int64_t& north) const;
  bool matches(std::uint32_t index, const LatLngBounds& box, std::optional<int> zoom) const;

  const std::vector<OrthophotoCoverage>& _coverages;
  double _cell = 1;  // degrees
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> _cells;
  std::vector<std::uint32_t> _wide;
};

// An index made on first use and kept with the value it was made for; a
// copy starts without one.
class CoverageIndexCache {
 public:
  CoverageIndexCache() = default;
  CoverageIndexCache(const CoverageIndexCache&) {}
  CoverageIndexCache& operator=(const CoverageIndexCache&);

  const CoverageIndex& of(const std::vector<OrthophotoCoverage>& coverages) const;
  // Whether the index of `coverages` is made (the next `of` then only finds it).
  bool madeFor(const std::vector<OrthophotoCoverage>& coverages) const;

 private:
  mutable std::mutex _mutex;
  mutable std::unique_ptr<CoverageIndex> _index;
  mutable const OrthophotoCoverage* _data = nullptr;
  mutable std::size_t _size = 0;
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
  // The coverages indexed, for the tile choice at every camera change; the
  // coverages are not to change once asked.
  CoverageIndexCache coverageIndex;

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
