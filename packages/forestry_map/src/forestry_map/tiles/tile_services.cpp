/*
 * Puts the tile stack together in member order, since the client is built on the gate and both
 * providers on the client, and shuts it down gate first.
 */
#include "forestry_map/tiles/tile_services.h"

#include <QCoreApplication>

namespace forestry_map {

namespace {

TileServices::Options withUserAgent(TileServices::Options options) {
  if (options.userAgent.empty()) {
    options.userAgent = tileUserAgent(QCoreApplication::applicationName().toStdString(),
                                      QCoreApplication::applicationVersion().toStdString());
  }
  return options;
}

}  // namespace

// The user agent is filled in before any other member reads it. `timers` is dereferenced here, so
// it must not be null.
TileServices::TileServices(Options options)
    : _options(withUserAgent(std::move(options))),
      _gate(_options.requestsPerHost),
      _client(std::make_unique<TileHttpClient>(_gate, _options.userAgent, *_options.timers)),
      _decoded(_options.decodedCacheBytes),
      _factory(std::make_unique<CachedTileProviderFactory>(*_client, _options.diskCache)),
      _network(std::make_shared<NetworkTileProvider>(*_client)) {}

TileServices::~TileServices() = default;

void TileServices::close() {
  // The gate first: a place given back by an ending request goes to nobody.
  _gate.close();
  _client->close();
}

}  // namespace forestry_map
