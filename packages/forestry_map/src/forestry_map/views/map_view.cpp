/*
 * Builds a map widget that fills its parent and keeps its layers in step with a controller. Lists
 * the controller already holds and lists it signals later reach the same two methods, which create
 * a layer for the first list and update that layer afterwards. In the other direction, the camera
 * controller, pin taps and the current-location callback carry events out. The map owns the
 * layers; the pointers kept here are borrowed and end with the map.
 */
#include "forestry_map/views/map_view.h"

#include <QMenu>
#include <QVBoxLayout>

#include "forestry_map/map_widget.h"
#include "forestry_map/forest/harvest_objects_layer.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/tiles/switchable_tile_layer.h"

namespace forestry_map {

MapView::MapView(MapViewServices services, Config config, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _controller(&config.controller),
      _onSetCurrentLocation(std::move(config.onSetCurrentLocation)) {
  // An empty std::function throws when called, so the fallback must be in place before the tile
  // layer and the menu use it.
  if (!_services.texts) _services.texts = englishMapViewText;
  setObjectName(QStringLiteral("mapView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _map = new MapWidget(_services.clock, _services.timers, Camera(kStartCentre, kStartZoom), this);
  _map->setObjectName(QString::fromLatin1(kMapViewKey));
  MapGestures gestures;
  gestures.doubleTapZoom = false;
  gestures.rotate = true;
  _map->setGestures(gestures);
  layout->addWidget(_map);

  // Added first, so the tiles take index 0 and showTrack can insert at 1.
  _tiles = _map->add(std::make_unique<SwitchableTileLayer>(
      _services.tiles, SwitchableTileLayer::Config{TileLayerType::openStreetMap, config.terrainTilesUrl, nullptr, {}},
      _services.texts));

  ForestryMapController& controller = config.controller;
  // The signals only tell later changes, so lists published before this view existed are shown
  // here.
  if (controller.machineTrack()) showTrack(*controller.machineTrack());
  if (controller.harvestObjects()) showHarvestObjects(*controller.harvestObjects());
  connect(&controller, &ForestryMapController::machineTrackChanged, this, &MapView::showTrack);
  connect(&controller, &ForestryMapController::harvestObjectsChanged, this, &MapView::showHarvestObjects);

  auto ready = [this] {
    if (_controller) _controller->onMapReady(_map->controller());
  };
  // A map that is already ready would not announce it again to a late listener, hence the direct
  // call.
  if (_map->controller().isReady()) {
    ready();
  } else {
    connect(&_map->controller(), &CameraController::mapEvent, this, [ready](const MapEvent& event) {
      if (event.kind == MapEventKind::ready) ready();
    });
  }
  connect(_map, &MapWidget::secondaryTapped, this,
          [this](const LatLng& point, const QPoint& global) { openContextMenu(point, global); });
}

MapView::~MapView() {
  if (_controller) _controller->dispose();
  // Left to ~QWidget, the child map would be deleted only after this class's members were gone.
  delete _map;
  _map = nullptr;
}

void MapView::openContextMenu(const LatLng& point, const QPoint& global) {
  if (_services.console) _services.console("onSecondaryTap point: " + point.toString());
  if (_menu) _menu->close();
  std::vector<MapMenuEntry> entries;
  // The point is copied because the entry runs later, when the caller's reference may have ended.
  entries.push_back({_services.texts("map.setCurrentLocation"), [self = QPointer<MapView>(this), point] {
                       if (self && self->_onSetCurrentLocation) self->_onSetCurrentLocation(point);
                     }});
  entries.push_back({_services.texts("map.centerMapHere"), [self = QPointer<MapView>(this), point] {
                       if (self) self->_map->controller().moveTo(point);
                     }});
  _menu = openMapContextMenu(point, global, entries, _services.texts, this);
}

void MapView::showTrack(const ForestryMapController::Track& points) {
  if (!_track) {
    // Under the pins, above the tiles.
    auto layer = std::make_unique<MachineTrackLayer>(points, MachineTrackStyle::hprMap());
    _track = layer.get();
    // Index 1 keeps the track below the pins even when the harvest objects arrived first.
    _map->insertLayer(1, std::move(layer));
  } else {
    _track->setPoints(points);
  }
}

void MapView::showHarvestObjects(const ForestryMapController::HarvestObjects& objects) {
  if (!_objects) {
    _objects = _map->add(std::make_unique<HarvestObjectsLayer>(
        objects,
        [self = QPointer<MapView>(this)](const shared_kernel::HarvestObjectInfo& object) {
          if (self && self->_controller) self->_controller->setSelectedHarvestObjectId(object.harvestObject.id.id);
        },
        QColor::fromRgba(forest_palette::kRed)));
  } else {
    _objects->setObjects(objects);
  }
}

}  // namespace forestry_map
