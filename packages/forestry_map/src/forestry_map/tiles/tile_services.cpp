#include "forestry_map/tiles/tile_services.h"

namespace forestry_map {

TileServices::TileServices(Options options)
    : _options(std::move(options)),
      _gate(_options.requestsPerHost),
      _client(std::make_unique<TileHttpClient>(_gate, _options.userAgent, *_options.timers)),
      _decoded(_options.decodedCacheBytes),
      _factory(std::make_unique<CachedTileProviderFactory>(*_client, _options.diskCache)),
      _network(std::make_shared<NetworkTileProvider>(*_client)) {}

TileServices::~TileServices() = default;

}  // namespace forestry_map
