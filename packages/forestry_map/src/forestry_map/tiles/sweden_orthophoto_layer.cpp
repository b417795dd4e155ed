/*
 * Wraps a tile layer that is built on the first camera change close enough to the coverages, and
 * passes camera changes and painting on to it. Once built, the layer survives zooming out, so
 * coming back reuses it; only new tiles or destruction drop it. Painting builds nothing, so a
 * camera change has to come first.
 */
#include "forestry_map/tiles/sweden_orthophoto_layer.h"

#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"

namespace forestry_map {

// The services are held by reference and must outlive this layer.
SwedenOrthophotoLayer::SwedenOrthophotoLayer(OrthophotoTilesRef tiles, TileServices& services, QObject* parent)
    : Layer(parent), _tiles(std::move(tiles)), _services(services) {}

SwedenOrthophotoLayer::~SwedenOrthophotoLayer() {
  // The tile layer goes before the source it draws from.
  _layer.reset();
  _source.reset();
}

void SwedenOrthophotoLayer::setTiles(OrthophotoTilesRef tiles) {
  if (tiles == _tiles) return;
  // Another object: the old source and its client go, tiles load afresh.
  _layer.reset();
  _source.reset();
  _tiles = std::move(tiles);
  requestRepaint();
}

bool SwedenOrthophotoLayer::builtFor(const Camera& camera) const {
  if (!_tiles || _tiles->coverages.empty()) return false;
  // With a lowest coverage zoom of 12, camera zoom 11 is enough and 10.9 is not.
  return camera.zoom() >= _tiles->lowestZoom() - 1;
}

void SwedenOrthophotoLayer::cameraChanged(const Camera& camera) {
  if (!builtFor(camera)) {
    if (_layer) _layer->cameraChanged(camera);  // below its zoom: calls off its loads
    return;
  }
  if (!_layer) {
    if (!_source) {
      _source = std::make_shared<OrthophotoTileSource>(_tiles, _services.gate(), _services.options().userAgent,
                                                       *_services.options().timers,
                                                       _services.options().orthophotoTimeout);
    }
    TileLayerOptions options;
    options.minZoom = _tiles->lowestZoom();
    options.minNativeZoom = _tiles->lowestZoom();
    options.maxNativeZoom = _tiles->highestZoom();
    _layer = std::make_unique<TileLayer>(_source, _services.decoded(), options);
    connect(_layer.get(), &Layer::repaintRequested, this, qOverload<>(&Layer::requestRepaint));
  }
  _layer->cameraChanged(camera);
}

void SwedenOrthophotoLayer::paint(QPainter& painter, const Camera& camera) {
  // The zoom is tested again because a built layer remains after the camera moves out.
  if (!_layer || !builtFor(camera)) return;
  _layer->paint(painter, camera);
}

}  // namespace forestry_map
