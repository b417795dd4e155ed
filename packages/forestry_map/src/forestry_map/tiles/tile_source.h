#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "forestry_map/tiles/tile_http.h"
#include "forestry_map/tiles/tile_id.h"

namespace forestry_map {

class TileProvider;

// Where the tiles of one tile layer come from.
class TileSource {
 public:
  virtual ~TileSource() = default;
  // The source's key in the decoded-tile cache: equal keys give equal tiles.
  virtual std::string key() const = 0;
  // Whether the tile exists; one that does not is left empty, unasked.
  virtual bool hasTile(const TileId& tile) const = 0;
  // The tile's image; throws TileError.
  virtual QCoro::Task<QImage> load(TileId tile, int priority, std::shared_ptr<TileCancel> cancel) = 0;
};

// "{z}", "{x}" and "{y}" of `urlTemplate` replaced by the tile's numbers.
QUrl xyzTileUrl(const std::string& urlTemplate, const TileId& tile);

// A WMS GetMap request for one 256-px tile in EPSG:3857.
struct WmsOptions {
  // The endpoint, up to and including its "?" (more query items may follow).
  std::string baseUrl;
  std::vector<std::string> layers;
  // "1.1.1" names the projection with SRS=, "1.3.0" with CRS=.
  std::string version = "1.1.1";
  std::string format = "image/png";
  bool transparent = true;
};

// The GetMap URL of a tile: its box in EPSG:3857 metres (minx,miny,maxx,maxy).
QUrl wmsTileUrl(const WmsOptions& options, const TileId& tile);

// Tiles at URLs made from the tile's coordinates, loaded by a provider,
// optionally only inside some latitude/longitude boxes.
class UrlTileSource : public TileSource {
 public:
  using UrlOf = std::function<QUrl(const TileId&)>;

  UrlTileSource(std::string key, UrlOf urlOf, std::shared_ptr<TileProvider> provider,
                std::vector<LatLngBounds> loadBounds = {});

  static std::shared_ptr<UrlTileSource> xyz(const std::string& urlTemplate, std::shared_ptr<TileProvider> provider,
                                            std::vector<LatLngBounds> loadBounds = {});
  static std::shared_ptr<UrlTileSource> wms(const WmsOptions& options, std::shared_ptr<TileProvider> provider,
                                            std::vector<LatLngBounds> loadBounds = {});

  std::string key() const override { return _key; }
  bool hasTile(const TileId& tile) const override;
  QCoro::Task<QImage> load(TileId tile, int priority, std::shared_ptr<TileCancel> cancel) override;

  QUrl urlOf(const TileId& tile) const { return _urlOf(tile); }
  const std::shared_ptr<TileProvider>& provider() const { return _provider; }

 private:
  std::string _key;
  UrlOf _urlOf;
  std::shared_ptr<TileProvider> _provider;
  std::vector<LatLngBounds> _loadBounds;
};

}  // namespace forestry_map
