#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "forestry_map/views/forestry_map_view.h"
#include "foundation/logger.h"
#include "ui/hpr/hpr_grid.h"
#include "ui/hpr/hpr_list_view.h"

class QLabel;
class QTabWidget;

namespace services {
class HarvestMirror;
}

namespace ui {

// The HPR page: the harvest objects mirrored into the local database, as a
// grid of small object maps ("Grid") or as a list beside one large map
// ("Map") on which tapping an object draws the harvester's path through
// its stems. It only reads the local mirror. The Map tab's view is made
// when the tab is first shown.
class HprPage : public QWidget {
  Q_OBJECT
 public:
  struct Parts {
    services::HarvestMirror& organization;
    // The map views' tile services; none leaves the Map tab's map out.
    forestry_map::TileServices* tiles = nullptr;
    std::shared_ptr<void> keepTilesAlive;
    std::string terrainTilesUrl;
    HprGrid::CardFactory mapCard;
    std::function<void(const forestry_map::LatLng& point)> onSetCurrentLocation;
    foundation::Clock& clock = foundation::Clock::system();
    foundation::TimerFactory& timers = foundation::TimerFactory::system();
    foundation::Logger& log = foundation::logger();
  };

  explicit HprPage(Parts parts, QWidget* parent = nullptr);
  ~HprPage() override;

  QTabWidget* tabs() const { return _tabs; }
  HprGrid* grid() const { return _grid; }
  // None until the Map tab was first shown.
  HprListView* listView() const { return _listView; }
  void showMapTab();

 private:
  void relabel();
  void ensureListView();

  Parts _parts;
  QLabel* _title = nullptr;
  QTabWidget* _tabs = nullptr;
  HprGrid* _grid = nullptr;
  QWidget* _mapTab = nullptr;
  QPointer<HprListView> _listView;
};

}  // namespace ui
