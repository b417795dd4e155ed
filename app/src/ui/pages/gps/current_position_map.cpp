#include "ui/pages/gps/current_position_map.h"

#include <QLabel>
#include <QVBoxLayout>

#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_provider.h"
#include "forestry_map/tiles/tile_services.h"
#include "forestry_map/tiles/tile_source.h"
#include "ui/map/layers/gps_location_marker.h"
#include "ui/map/street_map_note.h"
#include "ui/map/layers/track_log_layer.h"

namespace ui {

namespace {

using forestry_map::TileCancel;
using forestry_map::TileId;

// The street map's XYZ tiles through the program's shared disk-cached
// provider, each request naming the package in its User-Agent.
class StreetMapTileSource : public forestry_map::TileSource {
 public:
  explicit StreetMapTileSource(forestry_map::TileServices& services)
      : _services(services),
        _template(services.hosts().streetMap + CurrentPositionMap::kTilePath),
        _userAgent(CurrentPositionMap::userAgent(services.client().userAgent())) {}

  // The same tiles as any other view of the street map: one cache entry.
  std::string key() const override { return "xyz:" + _template; }
  bool hasTile(const TileId&) const override { return true; }

  QCoro::Task<QImage> load(TileId tile, int priority, std::shared_ptr<TileCancel> cancel) override {
    const QUrl url = forestry_map::xyzTileUrl(_template, tile);
    forestry_map::TileHeaders headers{{"User-Agent", _userAgent}};
    auto creating = _services.cachedProviders().create();
    std::shared_ptr<forestry_map::TileProvider> provider = co_await std::move(creating);
    auto loading = provider->load(forestry_map::TileFetch{url, std::move(headers), priority, std::move(cancel)});
    co_return co_await std::move(loading);
  }

 private:
  forestry_map::TileServices& _services;
  std::string _template;
  std::string _userAgent;
};

}  // namespace

const QString CurrentPositionMap::kAttribution = QStringLiteral("© OpenStreetMap contributors");

std::string CurrentPositionMap::userAgent(const std::string& clientUserAgent) {
  if (clientUserAgent.empty()) return kPackageName;
  return clientUserAgent + " " + kPackageName;
}

CurrentPositionMap::CurrentPositionMap(Parts parts, QWidget* parent)
    : QWidget(parent), _keepAlive(std::move(parts.keepAlive)) {
  setObjectName(QStringLiteral("currentPositionMap"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _map = new forestry_map::MapWidget(parts.clock, parts.timers, forestry_map::Camera(kStartCentre, kStartZoom), this);
  forestry_map::MapGestures gestures;
  gestures.rotate = true;
  _map->setGestures(gestures);
  layout->addWidget(_map);

  forestry_map::TileLayerOptions options;
  options.maxNativeZoom = kMaxNativeZoom;
  _tiles = _map->add(std::make_unique<forestry_map::TileLayer>(std::make_shared<StreetMapTileSource>(parts.tiles),
                                                               parts.tiles.decoded(), options));
  _marker = _map->add(std::make_unique<GpsLocationMarker>());
  _track = _map->add(std::make_unique<TrackLogLayer>(parts.track));

  _attribution = new QLabel(kAttribution);
  _attribution->setObjectName(QStringLiteral("mapAttribution"));
  // Dark text on a light box whatever the application's theme: it sits on
  // the map's light tiles, not on the page.
  _attribution->setStyleSheet(QStringLiteral(
      "QLabel { background-color: rgba(255, 255, 255, 200); color: #333333; padding: 1px 4px; font-size: 11px; }"));
  _map->addControl(_attribution, Qt::AlignRight | Qt::AlignBottom);
  // A blank street map says why, as every map does.
  _streetMapNote = new StreetMapNote(*_map, *_tiles);

  follow(parts.position.current());
  connect(&parts.position, &services::DevicePosition::changed, this,
          [this](const services::DevicePosition::Value& position) { follow(position); });
}

CurrentPositionMap::~CurrentPositionMap() {
  // The layers and their loads go before the tile services they use.
  delete _map;
  _map = nullptr;
}

void CurrentPositionMap::follow(const services::DevicePosition::Value& position) {
  if (position) {
    _marker->setPoint(forestry_map::LatLng{position->latitude, position->longitude}, position->hdop);
  } else {
    _marker->setPoint(std::nullopt);
  }
  _track->setVisible(position.has_value());
}

}  // namespace ui
