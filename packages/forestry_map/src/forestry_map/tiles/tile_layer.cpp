/*
 * Keeps the map view filled with raster tiles. A camera change picks a tile zoom and range, calls
 * off loads that fell out of it and starts the missing ones, nearest first. A finished load puts
 * its image in the shared decoded cache and asks for a repaint, while painting only reads that
 * cache and starts nothing. The loading map ties each tile to the cancel object of its current
 * load, and tiles in the failed set are skipped by later camera changes.
 */
#include "forestry_map/tiles/tile_layer.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTransform>

#include "forestry_map/tiles/tile_image.h"
#include "foundation/async.h"

namespace forestry_map {

namespace {

constexpr std::size_t kRequestedKept = 8192;

// How far a tile lies outside the range, in rings (0 inside).
int ringsOutside(const QRect& range, int x, int y) {
  // The larger of the two offsets counts, not their sum: with columns 4 to 7 and rows 2 to 5
  // visible, tile (9, 6) is 2 rings out.
  const int dx = x < range.left() ? range.left() - x : x > range.right() ? x - range.right() : 0;
  const int dy = y < range.top() ? range.top() - y : y > range.bottom() ? y - range.bottom() : 0;
  return std::max(dx, dy);
}

}  // namespace

TileLayer::TileLayer(std::shared_ptr<TileSource> source, DecodedTileCache& cache, TileLayerOptions options,
                     QObject* parent)
    : Layer(parent), _source(std::move(source)), _sourceKey(_source->key()), _cache(cache), _options(options) {}

TileLayer::~TileLayer() {
  // The lifetime ends first, so a load resumed by the cancelling finds its token dead and leaves
  // this layer alone.
  _lifetime.end();
  cancelAll();
}

void TileLayer::cancelAll() {
  // cancel() may run its callback at once, so the member is emptied first and the loop walks a map
  // that nothing else can reach.
  auto loading = std::exchange(_loading, {});
  for (auto& [tile, cancel] : loading) cancel->cancel();
}

std::optional<int> TileLayer::tileZoom(const Camera& camera) const {
  if (!std::isfinite(camera.zoom()) || camera.zoom() < _options.minZoom) return std::nullopt;
  const int rounded = static_cast<int>(std::lround(camera.zoom()));
  // Camera zoom 17.6 with a native maximum of 16 rounds to 18 and is held at 16, whose tiles are
  // then drawn about three times as large. The inner max keeps the upper bound from falling below
  // the lower one, which clamp requires.
  return std::clamp(rounded, _options.minNativeZoom, std::max(_options.minNativeZoom, _options.maxNativeZoom));
}

QRect TileLayer::tileRange(const Camera& camera, int zoom, int rings) const {
  // Side of a tile in world pixels at the camera's zoom: zoom 14.5 uses level 15, drawn at about
  // 0.71 of kTileSize.
  const double tileSpan = kTileSize * std::exp2(camera.zoom() - zoom);
  const QRectF world = camera.visibleWorldRect();
  const int last = (1 << zoom) - 1;
  const int left = std::clamp(static_cast<int>(std::floor(world.left() / tileSpan)) - rings, 0, last);
  // The last column is inclusive, hence the minus 1: a view ending exactly on a tile border does
  // not take in the next column.
  const int right = std::clamp(static_cast<int>(std::ceil(world.right() / tileSpan)) - 1 + rings, 0, last);
  const int top = std::clamp(static_cast<int>(std::floor(world.top() / tileSpan)) - rings, 0, last);
  const int bottom = std::clamp(static_cast<int>(std::ceil(world.bottom() / tileSpan)) - 1 + rings, 0, last);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void TileLayer::cameraChanged(const Camera& camera) {
  const auto zoom = camera.hasSize() ? tileZoom(camera) : std::nullopt;
  if (!zoom) {
    cancelAll();
    return;
  }
  const QRect visible = tileRange(camera, *zoom);
  const QRect pan = tileRange(camera, *zoom, std::max(0, _options.panBuffer));
  // Never narrower than the pan range, or tiles requested there would be called off and requested
  // again at each camera change.
  const QRect keep = tileRange(camera, *zoom, std::max({0, _options.keepBuffer, _options.panBuffer}));

  // Loads that left the keep buffer (or the zoom level) are called off.
  for (auto it = _loading.begin(); it != _loading.end();) {
    const TileId& tile = it->first;
    if (tile.z != *zoom || !keep.contains(tile.x, tile.y)) {
      // Copied and erased before cancel(), which may run other code at once, so the iterator is
      // already past the entry by then.
      auto cancel = it->second;
      it = _loading.erase(it);
      cancel->cancel();
    } else {
      ++it;
    }
  }

  struct Wanted {
    TileId tile;
    int rings;
    double distance;
  };
  std::vector<Wanted> wanted;
  // The centre in fractional tile units, comparable with the tile middles at x + 0.5 and y + 0.5.
  const QPointF centre = camera.centreWorld() / std::exp2(camera.zoom() - *zoom) / kTileSize;
  for (int y = pan.top(); y <= pan.bottom(); ++y) {
    for (int x = pan.left(); x <= pan.right(); ++x) {
      const TileId tile{*zoom, x, y};
      if (_loading.contains(tile) || _failed.contains(tile) || _cache.contains(keyOf(tile))) continue;
      if (!_source->hasTile(tile)) continue;
      const double dx = x + 0.5 - centre.x();
      const double dy = y + 0.5 - centre.y();
      wanted.push_back({tile, ringsOutside(visible, x, y), dx * dx + dy * dy});
    }
  }
  // Visible tiles first, nearest the centre first.
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
    return a.rings != b.rings ? a.rings < b.rings : a.distance < b.distance;
  });
  for (const auto& w : wanted) {
    auto cancel = std::make_shared<TileCancel>();
    // Entered before the load starts, since the coroutine runs at once and may finish without
    // waiting; it must find its entry to remove it.
    _loading.emplace(w.tile, cancel);
    // A record for looking at, not a log of the whole run.
    if (_requested.size() >= kRequestedKept) _requested.erase(_requested.begin(), _requested.begin() + kRequestedKept / 2);
    _requested.push_back(w.tile);
    foundation::startDetached(load(this, _lifetime.token(), _source, w.tile, w.rings, cancel), "TileLayer");
  }
}

QCoro::Task<> TileLayer::load(TileLayer* self, foundation::Lifetime::Token alive, std::shared_ptr<TileSource> source,
                              TileId tile, int priority, std::shared_ptr<TileCancel> cancel) {
  std::optional<QImage> image;
  try {
    auto loading = source->load(tile, priority, cancel);
    image = co_await std::move(loading);
  } catch (const std::exception&) {
    // A failed tile stays empty; nothing is reported.
  }
  // The token is checked before self is touched, as the layer may have gone during the wait. A
  // cancelled tile is not marked as failed, so it can be requested again.
  if (!alive || cancel->cancelled()) co_return;
  auto it = self->_loading.find(tile);
  // Only this load's own entry is removed, not one that a newer request for the same tile has put
  // there.
  if (it != self->_loading.end() && it->second == cancel) self->_loading.erase(it);
  if (!image) {
    self->_failed.insert(tile);
    emit self->tileFailed(tile);
    co_return;
  }
  self->_cache.insert(self->keyOf(tile), std::move(*image));
  emit self->tileLoaded(tile);
  self->requestRepaint();
}

void TileLayer::paint(QPainter& painter, const Camera& camera) {
  const auto zoom = camera.hasSize() ? tileZoom(camera) : std::nullopt;
  if (!zoom) return;
  const QRect visible = tileRange(camera, *zoom);
  const double span = kTileSize * std::exp2(camera.zoom() - *zoom);
  const QPointF centre = camera.centreWorld();
  const bool turned = camera.rotation() != 0;
  const QPointF origin = camera.worldToScreen(centre);
  if (turned) {
    // The screen vector of one world pixel along each axis, measured through the camera, lets the
    // turned view be drawn in world pixels relative to the centre.
    const QPointF ex = (camera.worldToScreen(centre + QPointF(1000, 0)) - origin) / 1000;
    const QPointF ey = (camera.worldToScreen(centre + QPointF(0, 1000)) - origin) / 1000;
    painter.setTransform(QTransform(ex.x(), ex.y(), ey.x(), ey.y(), origin.x(), origin.y()), true);
  }
  const bool enlarged = std::abs(span - kTileSize) > 1e-6 || turned;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, enlarged);
  painter.setOpacity(painter.opacity() * _options.opacity);

  // Where tile (x, y) goes: relative to the centre when turned, else on the
  // screen with edges on whole pixels (no seams between tiles).
  auto targetOf = [&](double x, double y, double w) {
    const double left = x * span - centre.x();
    const double top = y * span - centre.y();
    if (turned) return QRectF(left, top, w * span, w * span);
    // Each edge is rounded by itself rather than the width, so neighbours share it: with a span of
    // 300.4 from 0, edges fall on 0, 300 and 601.
    const double l = std::round(left + origin.x());
    const double t = std::round(top + origin.y());
    const double r = std::round(left + w * span + origin.x());
    const double b = std::round(top + w * span + origin.y());
    return QRectF(l, t, r - l, b - t);
  };

  for (int y = visible.top(); y <= visible.bottom(); ++y) {
    for (int x = visible.left(); x <= visible.right(); ++x) {
      const TileId tile{*zoom, x, y};
      if (auto image = _cache.find(keyOf(tile))) {
        painter.drawImage(targetOf(x, y, 1), *image);
        continue;
      }
      // A lower tile at hand stands in, enlarged, until this one arrives.
      for (int up = 1; up <= 4 && *zoom - up >= _options.minNativeZoom; ++up) {
        const TileId parent = tile.ancestor(*zoom - up);
        auto image = _cache.find(keyOf(parent));
        if (!image) continue;
        const int part = 1 << up;
        // Cuts out the part of the parent that covers this tile: two levels up, column 13 has
        // parent column 3 and is part 1 of 4, so a 256-pixel image is read from x = 64, 64 pixels
        // wide.
        const double size = static_cast<double>(image->width()) / part;
        const QRectF source((x - parent.x * part) * size, (y - parent.y * part) * size, size, size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(targetOf(x, y, 1), *image, source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, enlarged);
        break;
      }
    }
  }
}

}  // namespace forestry_map
