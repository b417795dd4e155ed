#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "forestry_map/views/forestry_map_controller.h"
#include "forestry_map/views/map_view.h"
#include "foundation/lifetime.h"
#include "foundation/logger.h"
#include "services/harvest_object/harvest_mirror.h"
#include "ui/map/street_map_note.h"

class QLabel;
class QListView;
class QStackedLayout;

namespace ui::models {
class HarvestObjectRowsModel;
}

namespace ui {

// The HPR page's list of harvest objects: the object name over the
// object's user id, one entry per cached object, following the local
// mirror live; a progress indicator until the first list. Entries do not
// react to taps.
class HarvestObjectList : public QWidget {
  Q_OBJECT
 public:
  explicit HarvestObjectList(services::HarvestMirror& organization, QWidget* parent = nullptr);
  ~HarvestObjectList() override;

  bool isLoading() const;
  QListView* list() const { return _list; }
  ui::models::HarvestObjectRowsModel* model() const { return _model; }

 signals:
  void listed(int count);

 private:
  void show(const services::HarvestMirror::Objects& objects);

  services::HarvestMirror::Handle _watch;
  QStackedLayout* _stack;
  QWidget* _progress;
  ui::models::HarvestObjectRowsModel* _model;
  QListView* _list;
};

// The HPR page's Map tab: the object list (300 pixels wide) beside a map
// of every cached object with a position. Tapping an object's pin draws
// the harvester's path through that object's stems; the last tap wins when
// taps come faster than the stems are read. The objects are read once,
// when the view starts.
class HprListView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kListWidth = 300;

  struct Parts {
    services::HarvestMirror& organization;
    forestry_map::MapViewServices map;
    std::string terrainTilesUrl;
    // "Set as current location" of the map's right-click menu.
    std::function<void(const forestry_map::LatLng& point)> onSetCurrentLocation;
    foundation::Logger& log = foundation::logger();
  };

  explicit HprListView(Parts parts, QWidget* parent = nullptr);
  ~HprListView() override;

  forestry_map::ForestryMapController& controller() { return *_controller; }
  forestry_map::MapView* mapView() const { return _mapView; }
  HarvestObjectList* objectList() const { return _objectList; }
  // Over the map while its street map cannot be reached.
  StreetMapNote* tilesNote() const { return _tilesNote; }
  // The cached objects last loaded (empty at first).
  const std::vector<services::ListedHarvestObject>& objects() const { return _objects; }

  // The objects with a position, as the map shows them.
  static std::vector<shared_kernel::HarvestObjectInfo> mapObjects(
      const std::vector<services::ListedHarvestObject>& objects);

 signals:
  // The objects were read and handed to the map.
  void objectsLoaded();
  // The track of the object was handed to the map.
  void trackShown(std::int64_t harvestObjectId);

 private:
  void onEvent(const forestry_map::ForestryMapEvent& event);
  QCoro::Task<> loadObjects();
  QCoro::Task<> showTrack(std::int64_t harvestObjectId);

  services::HarvestMirror& _organization;
  foundation::Logger& _log;
  std::unique_ptr<forestry_map::ForestryMapController> _controller;
  HarvestObjectList* _objectList = nullptr;
  forestry_map::MapView* _mapView = nullptr;
  StreetMapNote* _tilesNote = nullptr;
  std::vector<services::ListedHarvestObject> _objects;
  std::uint64_t _trackGeneration = 0;
  foundation::Lifetime _lifetime;
};

}  // namespace ui
