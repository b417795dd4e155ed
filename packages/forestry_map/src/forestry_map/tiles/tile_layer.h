#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QRect>

#include "forestry_map/layer.h"
#include "forestry_map/tiles/decoded_tile_cache.h"
#include "forestry_map/tiles/tile_http.h"
#include "forestry_map/tiles/tile_id.h"
#include "forestry_map/tiles/tile_source.h"
#include "foundation/lifetime.h"

namespace forestry_map {

struct TileLayerOptions {
  // Below this camera zoom the layer draws and loads nothing.
  int minZoom = 0;
  // Tiles exist from minNativeZoom to maxNativeZoom; deeper camera zooms
  // draw enlarged tiles of maxNativeZoom (nothing deeper is asked for).
  int minNativeZoom = 0;
  int maxNativeZoom = 19;
  // Rings of tiles around the view loaded ahead of a pan.
  int panBuffer = 0;
  // Rings of tiles around the view whose loading goes on; loads of tiles
  // beyond it (or of another zoom level) are cancelled.
  int keepBuffer = 2;
  double opacity = 1.0;
};

// A layer of map tiles from a tile source. Requests start on the UI thread
// when the camera changes, visible tiles first, then the pan buffer ring by
// ring; images decode off the UI thread into the decoded-tile cache shared
// by every view, and painting only draws what is there (a missing tile
// shows an enlarged part of a lower tile when one is at hand). A tile that
// failed is not asked for again by this layer; a new layer asks again.
class TileLayer : public Layer {
  Q_OBJECT

 public:
  TileLayer(std::shared_ptr<TileSource> source, DecodedTileCache& cache, TileLayerOptions options = {},
            QObject* parent = nullptr);
  ~TileLayer() override;

  void paint(QPainter& painter, const Camera& camera) override;
  void cameraChanged(const Camera& camera) override;

  const std::shared_ptr<TileSource>& source() const { return _source; }
  const TileLayerOptions& options() const { return _options; }

  // The zoom level of the tiles drawn for `camera`; none below minZoom.
  std::optional<int> tileZoom(const Camera& camera) const;
  // Tile columns and rows (inclusive) of the view at `zoom`, widened by
  // `rings` tiles on each side and kept inside the world.
  QRect tileRange(const Camera& camera, int zoom, int rings = 0) const;

  // The tiles this layer asked its source for, in order (the latest few
  // thousand).
  const std::vector<TileId>& requested() const { return _requested; }
  int loading() const { return static_cast<int>(_loading.size()); }

 signals:
  // A tile arrived in the cache (after which the layer asks to be painted).
  void tileLoaded(const forestry_map::TileId& tile);
  // A tile could not be had (unreachable server, an error answer, a bad
  // image); it stays empty.
  void tileFailed(const forestry_map::TileId& tile);

 private:
  static QCoro::Task<> load(TileLayer* self, foundation::Lifetime::Token alive, std::shared_ptr<TileSource> source,
                            TileId tile, int priority, std::shared_ptr<TileCancel> cancel);
  DecodedTileCache::Key keyOf(const TileId& tile) const { return {_sourceKey, tile}; }
  void cancelAll();

  std::shared_ptr<TileSource> _source;
  std::string _sourceKey;
  DecodedTileCache& _cache;
  TileLayerOptions _options;
  std::unordered_map<TileId, std::shared_ptr<TileCancel>> _loading;
  std::unordered_set<TileId> _failed;
  std::vector<TileId> _requested;
  foundation::Lifetime _lifetime;
};

}  // namespace forestry_map
