/*
 * Turns tile coordinates into request URLs and hands those to a provider that returns the image.
 * The xyz() and wms() factories each wrap one of the URL builders in a function, and the resulting
 * source calls it anew for every load. hasTile() is a separate question: load() does not repeat
 * the bounds check, so a caller that wants the bounds respected asks hasTile() first.
 */
#include "forestry_map/tiles/tile_source.h"

#include <QUrlQuery>

#include "forestry_map/tiles/tile_provider.h"

namespace forestry_map {

namespace {

std::string replaced(std::string text, const std::string& what, const std::string& with) {
  // The search resumes behind the inserted text, so a replacement is never scanned again. `what`
  // must not be empty: an empty pattern would be found without end.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

QString metres(double value) { return QString::number(value, 'f', 6); }

}  // namespace

QUrl xyzTileUrl(const std::string& urlTemplate, const TileId& tile) {
  std::string url = replaced(urlTemplate, "{z}", std::to_string(tile.z));
  url = replaced(std::move(url), "{x}", std::to_string(tile.x));
  url = replaced(std::move(url), "{y}", std::to_string(tile.y));
  return QUrl(QString::fromStdString(url));
}

QUrl wmsTileUrl(const WmsOptions& options, const TileId& tile) {
  QUrl url(QString::fromStdString(options.baseUrl));
  // Starts from the items already in the base URL, because setQuery() below replaces the whole
  // query and would otherwise drop them.
  QUrlQuery query(url);
  QStringList layers;
  for (const auto& layer : options.layers) layers << QString::fromStdString(layer);
  const auto box = tile_math::mercatorBox(tile);
  query.addQueryItem("SERVICE", "WMS");
  query.addQueryItem("REQUEST", "GetMap");
  query.addQueryItem("VERSION", QString::fromStdString(options.version));
  query.addQueryItem("LAYERS", layers.join(','));
  query.addQueryItem("STYLES", "");
  query.addQueryItem("FORMAT", QString::fromStdString(options.format));
  query.addQueryItem("TRANSPARENT", options.transparent ? "TRUE" : "FALSE");
  // Only the exact text "1.3.0" selects CRS; every other version string gets SRS. The box keeps
  // its x, y order in both cases.
  query.addQueryItem(options.version == "1.3.0" ? "CRS" : "SRS", "EPSG:3857");
  query.addQueryItem("BBOX", metres(box.minX) + "," + metres(box.minY) + "," + metres(box.maxX) + "," + metres(box.maxY));
  query.addQueryItem("WIDTH", "256");
  query.addQueryItem("HEIGHT", "256");
  url.setQuery(query);
  return url;
}

UrlTileSource::UrlTileSource(std::string key, UrlOf urlOf, std::shared_ptr<TileProvider> provider,
                             std::vector<LatLngBounds> loadBounds)
    : _key(std::move(key)), _urlOf(std::move(urlOf)), _provider(std::move(provider)), _loadBounds(std::move(loadBounds)) {}

std::shared_ptr<UrlTileSource> UrlTileSource::xyz(const std::string& urlTemplate,
                                                  std::shared_ptr<TileProvider> provider,
                                                  std::vector<LatLngBounds> loadBounds) {
  // The function holds its own copy of the template, as the source outlives this call.
  return std::make_shared<UrlTileSource>(
      "xyz:" + urlTemplate, [urlTemplate](const TileId& tile) { return xyzTileUrl(urlTemplate, tile); },
      std::move(provider), std::move(loadBounds));
}

std::shared_ptr<UrlTileSource> UrlTileSource::wms(const WmsOptions& options, std::shared_ptr<TileProvider> provider,
                                                  std::vector<LatLngBounds> loadBounds) {
  std::string key = "wms:" + options.baseUrl + "|" + options.version + "|";
  for (const auto& layer : options.layers) key += layer + ",";
  return std::make_shared<UrlTileSource>(
      std::move(key), [options](const TileId& tile) { return wmsTileUrl(options, tile); }, std::move(provider),
      std::move(loadBounds));
}

bool UrlTileSource::hasTile(const TileId& tile) const {
  // No boxes means no limit. Otherwise overlapping a single box is enough, so a tile that
  // straddles an edge is still loaded.
  if (_loadBounds.empty()) return true;
  const LatLngBounds box = tile_math::geoBox(tile);
  for (const auto& bounds : _loadBounds) {
    if (tile_math::overlapsInside(box, bounds)) return true;
  }
  return false;
}

QCoro::Task<QImage> UrlTileSource::load(TileId tile, int priority, std::shared_ptr<TileCancel> cancel) {
  // The local copy keeps the provider alive in the coroutine while it is suspended. The URL is
  // built before the wait and no member is read after it, so the result does not depend on this
  // source still existing.
  auto provider = _provider;
  auto loading = provider->load(TileFetch{_urlOf(tile), {}, priority, std::move(cancel)});
  co_return co_await std::move(loading);
}

}  // namespace forestry_map
