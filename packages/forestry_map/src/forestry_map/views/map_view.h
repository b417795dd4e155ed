#pragma once

#include <functional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "forestry_map/views/forestry_map_controller.h"
#include "forestry_map/views/forestry_map_view.h"

class QMenu;

namespace forestry_map {

class HarvestObjectsLayer;
class MachineTrackLayer;
class MapWidget;
class SwitchableTileLayer;

// The map of the HPR page, driven by a ForestryMapController: the base map,
// the machine track and the harvest objects' pins with labels, each layer
// showing the latest list the controller published (nothing before the
// first). It starts over the middle of Sweden (63 N 15 E, zoom 5), turns
// with two fingers and has no double-tap zoom. When the map is ready it
// hands its camera controller to the controller; when it goes away it
// disposes the controller.
class MapView : public QWidget {
  Q_OBJECT

 public:
  static constexpr LatLng kStartCentre{63.0, 15.0};
  static constexpr double kStartZoom = 5;
  static constexpr double kTrackWidth = 3;

  struct Config {
    // Not owned; outlives the view (the host made it).
    ForestryMapController& controller;
    std::string terrainTilesUrl;
    // "Set as current location" of the right-click menu (none: the entry
    // only closes the menu).
    std::function<void(const LatLng& point)> onSetCurrentLocation;
  };

  MapView(MapViewServices services, Config config, QWidget* parent = nullptr);
  ~MapView() override;

  MapWidget* map() const { return _map; }
  SwitchableTileLayer* tileLayer() const { return _tiles; }
  // The track and harvest-object layers; none until their first list.
  MachineTrackLayer* trackLayer() const { return _track; }
  HarvestObjectsLayer* harvestObjectsLayer() const { return _objects; }
  QMenu* contextMenu() const { return _menu.data(); }

  // Opens the right-click menu for `point` at `global`: the location,
  // "Set as current location" and "Center Map Here" (centres the map there
  // at the current zoom).
  void openContextMenu(const LatLng& point, const QPoint& global);

 private:
  void showTrack(const ForestryMapController::Track& points);
  void showHarvestObjects(const ForestryMapController::HarvestObjects& objects);

  MapViewServices _services;
  QPointer<ForestryMapController> _controller;
  std::function<void(const LatLng& point)> _onSetCurrentLocation;
  MapWidget* _map = nullptr;
  SwitchableTileLayer* _tiles = nullptr;
  MachineTrackLayer* _track = nullptr;
  HarvestObjectsLayer* _objects = nullptr;
  QPointer<QMenu> _menu;
};

}  // namespace forestry_map
