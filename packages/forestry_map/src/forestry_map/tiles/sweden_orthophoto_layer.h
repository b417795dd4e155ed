#pragma once

#include <memory>

#include "forestry_map/layer.h"
#include "forestry_map/tiles/orthophoto_tiles.h"

namespace forestry_map {

class TileLayer;
class TileServices;

// The Swedish orthophoto tiles over the base map. Nothing without
// coverages or while the camera zoom is below the lowest coverage zoom
// minus one; then a tile layer drawn from the lowest zoom, with tiles from
// the lowest to the highest coverage zoom (deeper zooms enlarge tiles of
// the highest). Its tile source (with its own HTTP client) is made when the
// layer is first built and replaced when another OrthophotoTiles object is
// given, even one with equal content.
class SwedenOrthophotoLayer : public Layer {
  Q_OBJECT

 public:
  SwedenOrthophotoLayer(OrthophotoTilesRef tiles, TileServices& services, QObject* parent = nullptr);
  ~SwedenOrthophotoLayer() override;

  void setTiles(OrthophotoTilesRef tiles);
  const OrthophotoTilesRef& tiles() const { return _tiles; }

  void paint(QPainter& painter, const Camera& camera) override;
  void cameraChanged(const Camera& camera) override;

  // The tile layer once built (camera close enough), else null.
  TileLayer* tileLayer() const { return _layer.get(); }
  const OrthophotoTileSource* source() const { return _source.get(); }

 private:
  bool builtFor(const Camera& camera) const;

  OrthophotoTilesRef _tiles;
  TileServices& _services;
  std::shared_ptr<OrthophotoTileSource> _source;
  std::unique_ptr<TileLayer> _layer;
};

}  // namespace forestry_map
