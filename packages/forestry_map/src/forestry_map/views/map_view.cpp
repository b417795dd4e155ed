#include "forestry_map/views/map_view.h"

#include <QMenu>
#include <QVBoxLayout>

#include "forestry_map/map_widget.h"
#include "forestry_map/primitives/marker_layer.h"
#include "forestry_map/primitives/polyline_layer.h"
#include "forestry_map/tiles/switchable_tile_layer.h"

namespace forestry_map {

MapView::MapView(MapViewServices services, Config config, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _controller(&config.controller),
      _onSetCurrentLocation(std::move(config.onSetCurrentLocation)) {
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

  _tiles = _map->add(std::make_unique<SwitchableTileLayer>(
      _services.tiles, SwitchableTileLayer::Config{TileLayerType::openStreetMap, config.terrainTilesUrl, nullptr, {}},
      _services.texts));

  ForestryMapController& controller = config.controller;
  if (controller.machineTrack()) showTrack(*controller.machineTrack());
  if (controller.harvestObjects()) showHarvestObjects(*controller.harvestObjects());
  connect(&controller, &ForestryMapController::machineTrackChanged, this, &MapView::showTrack);
  connect(&controller, &ForestryMapController::harvestObjectsChanged, this, &MapView::showHarvestObjects);

  auto ready = [this] {
    if (_controller) _controller->onMapReady(_map->controller());
  };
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
  delete _map;
  _map = nullptr;
}

void MapView::openContextMenu(const LatLng& point, const QPoint& global) {
  if (_services.console) _services.console("onSecondaryTap point: " + point.toString());
  if (_menu) _menu->close();
  std::vector<MapMenuEntry> entries;
  entries.push_back({_services.texts("map.setCurrentLocation"), [self = QPointer<MapView>(this), point] {
                       if (self && self->_onSetCurrentLocation) self->_onSetCurrentLocation(point);
                     }});
  entries.push_back({_services.texts("map.centerMapHere"), [self = QPointer<MapView>(this), point] {
                       if (self) self->_map->controller().moveTo(point);
                     }});
  _menu = openMapContextMenu(point, global, entries, _services.texts, this);
}

void MapView::showTrack(const ForestryMapController::Track& points) {
  std::vector<Polyline> lines;
  if (points.size() > 1) {
    Polyline line;
    line.points = points;
    line.colour = QColor::fromRgba(0xB4838383);
    line.width = kTrackWidth;
    lines.push_back(std::move(line));
  }
  if (!_track) {
    _track = _map->insertLayer(1, std::make_unique<PolylineLayer>(std::move(lines)));
  } else {
    static_cast<PolylineLayer*>(_track)->setPolylines(std::move(lines));
  }
}

void MapView::showHarvestObjects(const ForestryMapController::HarvestObjects& objects) {
  std::vector<Marker> pins;
  for (const auto& object : objects) {
    Marker pin;
    pin.point = object.location;
    pin.size = QSizeF(30, 30);
    pin.anchor = QPointF(0.5, 1);
    pin.draw = [](QPainter& p, const QRectF& box) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(Qt::red));
      p.drawEllipse(box.adjusted(6, 2, -6, -10));
    };
    pins.push_back(std::move(pin));
  }
  auto* layer = static_cast<MarkerLayer*>(_objects);
  if (!layer) {
    layer = _map->add(std::make_unique<MarkerLayer>());
    _objects = layer;
    layer->setOnTap([this](std::size_t index, const MapPointerEvent&) {
      const auto& latest = _controller ? _controller->harvestObjects() : std::nullopt;
      if (latest && index < latest->size() && _controller) {
        _controller->setSelectedHarvestObjectId((*latest)[index].harvestObject.id.id);
      }
    });
  }
  layer->setMarkers(std::move(pins));
}

}  // namespace forestry_map
