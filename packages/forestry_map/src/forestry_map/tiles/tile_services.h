#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "forestry_map/tiles/decoded_tile_cache.h"
#include "forestry_map/tiles/tile_http.h"
#include "forestry_map/tiles/tile_provider.h"
#include "foundation/timer.h"

namespace forestry_map {

// The hosts of the public map services (settings; tests point them at a
// local server). The paths below them are fixed by the layers.
struct TileHosts {
  std::string streetMap = "https://tile.openstreetmap.org";
  std::string forestAgency = "https://geodpags.skogsstyrelsen.se";
  std::string rhinelandPalatinate = "https://geo4.service24.rlp.de";
  std::string bavaria = "https://geoservices.bayern.de";
  std::string badenWuerttemberg = "https://owsproxy.lgl-bw.de";

  bool operator==(const TileHosts&) const = default;
};

// What every map view of the process shares for its tiles: the one request
// gate (2 in flight per host), the HTTP client with the application's user
// agent, the decoded-tile cache and the shared disk-cached provider. Built
// once by the composition root and handed to the map views.
class TileServices {
 public:
  struct Options {
    TileHosts hosts;
    // Empty: tileUserAgent() of the application's name and version, as
    // "Brannoc/1.2.0 forestry_map".
    std::string userAgent;
    int requestsPerHost = 2;
    std::size_t decodedCacheBytes = 192u * 1024u * 1024u;
    CachedTileProviderFactory::Options diskCache;
    foundation::TimerFactory* timers = &foundation::TimerFactory::system();
    // How long an orthophoto tile may take.
    std::chrono::milliseconds orthophotoTimeout{20000};
  };

  explicit TileServices(Options options);
  ~TileServices();
  TileServices(const TileServices&) = delete;
  TileServices& operator=(const TileServices&) = delete;

  // Ends every tile request still under way at once (waiting for a place
  // at the gate, or for an answer that may never come), as cancelled, and
  // refuses later ones at once: the program calls it as it ends, while the
  // views that await those requests are still whole.
  void close();

  const Options& options() const { return _options; }
  const TileHosts& hosts() const { return _options.hosts; }
  TileGate& gate() { return _gate; }
  TileHttpClient& client() { return *_client; }
  DecodedTileCache& decoded() { return _decoded; }
  CachedTileProviderFactory& cachedProviders() { return *_factory; }
  // Straight from the network, no disk cache (the overlays).
  const std::shared_ptr<TileProvider>& network() const { return _network; }

 private:
  Options _options;
  TileGate _gate;
  std::unique_ptr<TileHttpClient> _client;
  DecodedTileCache _decoded;
  std::unique_ptr<CachedTileProviderFactory> _factory;
  std::shared_ptr<TileProvider> _network;
};

}  // namespace forestry_map
