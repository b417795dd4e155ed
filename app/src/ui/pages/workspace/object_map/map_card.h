#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "forestry_map/projection.h"
#include "forestry_map/views/forestry_map_view.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"
#include "ui/pages/workspace/object_map/map_card_controller.h"

class QLabel;
class QMenu;
class QStackedLayout;

namespace forestry_map {
class ForestryMapView;
class Layer;
class MapWidget;
class MarkingsLayer;
class TileServices;
}  // namespace forestry_map
namespace ui {
class DistributionPanel;
class LogCardsButton;
class LogCardsLayer;
class LogCardsRow;
class MapButtons;
class UniqueLogList;
class UniqueLogsDistributionLayer;
class UniqueStemsLayer;
}
namespace ui::shell {
class MessageBars;
}

namespace ui::workspace {

class AssortmentFilter;
class DraggableSheet;
class EstimatedPilesLayer;
class ForwarderTrackLayer;
class LayerFilterLayer;
class MapCardForwarding;

// The map of one harvest object on the workspace page: a progress indicator
// while the stems load, "No stems found" (or a short failure text) when
// there is nothing to draw, otherwise the map with its layers, the
// controls over it and the bottom sheet. What it shows comes from its
// controller; it starts the controller when first shown and disposes it
// when it goes.
class MapCard : public QWidget {
  Q_OBJECT

 public:
  // Opens the assortment grouping dialog over `parent` and gives the chosen
  // groups, or none when cancelled.
  using GroupingDialog = std::function<QCoro::Task<std::optional<std::vector<quorvane_api::AssortmentGroup>>>(
      QWidget* parent, std::vector<quorvane_api::AssortmentGroup> groups,
      std::vector<local_db::ObjectProduct> products)>;

  struct Parts {
    // Owned by the card.
    std::unique_ptr<MapCardSources> sources;
    // Shared by every map view; none draws the map without tiles.
    forestry_map::TileServices* tiles = nullptr;
    std::shared_ptr<void> keepTilesAlive;
    // Where the terrain tiles lie (empty: no terrain layer to choose).
    std::string terrainTilesUrl;
    foundation::Clock& clock = foundation::Clock::system();
    foundation::TimerFactory& timers = foundation::TimerFactory::system();
    foundation::Logger& log = foundation::logger();
    // Empty: the grouping item does nothing.
    GroupingDialog groupingDialog;
  };

  MapCard(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId, Parts parts,
          QWidget* parent = nullptr);
  ~MapCard() override;

  MapCardController& controller() { return *_controller; }

  // What shows now: the progress indicator, the centred text, or the map.
  QWidget* spinner() const { return _spinner; }
  QLabel* message() const { return _message; }
  // None until the stems are there.
  forestry_map::MapWidget* map() const { return _map; }
  // The rounded map view around map(); none without tile services (the map
  // then draws its layers without tiles) or before the stems are there.
  forestry_map::ForestryMapView* mapView() const { return _view; }

  // Over the map (none before the map is there): the layer menu, the
  // assortment menu, the bottom sheet with the unique-log list, the
  // distribution layer and its panel.
  LayerFilterLayer* layerFilter() const { return _layerFilter; }
  AssortmentFilter* assortmentFilter() const { return _assortmentFilter; }
  DraggableSheet* sheet() const { return _sheet; }
  UniqueLogList* uniqueLogList() const { return _uniqueLogList; }
  UniqueLogsDistributionLayer* distributionLayer() const { return _distributionLayer; }
  DistributionPanel* distributionPanel() const { return _distributionPanel; }

  // The forwarding rows on the map (load panel, landings, drawing, load
  // review); none before the map is there or without a forwarding service.
  MapCardForwarding* forwarding() const { return _forwarding.get(); }

  // The log-card mode choice (LogCardsButton).
  void chooseLogCards(services::LogCards mode);
  // The assortment filter's grouping item: opens the grouping dialog (only
  // with an organization) and saves its groups; a failing save shows its
  // reason in a red message bar.
  QCoro::Task<> editGroups();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render();
  void buildMap();
  void buildForwarding();
  void refreshLayers();
  void refreshPiles();
  void refreshForwarderTracks();
  void refreshUniqueStems();
  void refreshLogCards();
  // A card of the bottom row tapped: holds its log and moves the camera to
  // the log's place (the held log's card releases it and leaves the camera).
  void tapRowCard(const services::UniqueLog& log);
  void retranslate();

  // ---- layer menu, assortment menu, sheet and distribution
  // (map_card_overlays.cpp)
  // The layer menu, the assortment menu, the distribution panel and the
  // sheet over the built map.
  void buildOverlays();
  // Row 7 of the layer stack: the unique-log distribution.
  std::unique_ptr<forestry_map::Layer> makeDistributionLayer();
  // The distribution layer and panel: shown while their switch is on, fed
  // from the distribution holder and the selected location.
  // The distribution panel (row 11), made once after the map.
  void buildDistributionPanel();
  void refreshDistribution();
  // Follows the switches, the assortments, the distribution and the
  // selected location.
  void refreshOverlays();
  // Lightweight mode switched: the tracks' drawing, the location marker's
  // rings and the map's gestures.
  void applyLightweight(bool on);
  // The orthophoto source's newest tiles to the map's tile layer.
  void applyOrthophoto();
  // Keeps the sheet over the whole map, under its controls.
  void placeSheet();
  // The distribution panel under the load panel (top-left corner).
  void placeDistributionPanel();
  QWidget* loadPanel() const;
  // The right-click menu's entries of this card.
  std::vector<forestry_map::MapMenuEntry> menuEntries(const forestry_map::LatLng& point);
  // Names the open right-click menu and its entry so that choosing the
  // entry's action (keyboard) sets the location as a click does.
  void decorateMenu(QMenu* menu, const forestry_map::LatLng& point);

  std::unique_ptr<MapCardSources> _sources;
  Parts _parts;
  std::unique_ptr<MapCardController> _controller;
  QStackedLayout* _stack = nullptr;
  QWidget* _spinner = nullptr;
  QLabel* _message = nullptr;
  forestry_map::ForestryMapView* _view = nullptr;
  forestry_map::MapWidget* _map = nullptr;
  std::vector<forestry_map::Layer*> _toStemLayers;
  std::vector<forestry_map::Layer*> _trackLayers;
  std::vector<forestry_map::Layer*> _stemLayers;
  forestry_map::MarkingsLayer* _markingsLayer = nullptr;
  ForwarderTrackLayer* _forwarderTrackLayer = nullptr;
  EstimatedPilesLayer* _pilesLayer = nullptr;
  MapButtons* _mapButtons = nullptr;
  UniqueStemsLayer* _uniqueStemsLayer = nullptr;
  LogCardsLayer* _logCardsLayer = nullptr;
  LogCardsButton* _logCardsButton = nullptr;
  LogCardsRow* _logCardsRow = nullptr;
  forestry_map::Layer* _markerLayer = nullptr;
  LayerFilterLayer* _layerFilter = nullptr;
  AssortmentFilter* _assortmentFilter = nullptr;
  DraggableSheet* _sheet = nullptr;
  UniqueLogList* _uniqueLogList = nullptr;
  UniqueLogsDistributionLayer* _distributionLayer = nullptr;
  // Which results the distribution layer was given: a new list of results
  // is made while the one before still lives, so its address differs.
  struct DistributionDrawn {
    const void* results = nullptr;
    std::size_t count = 0;
    double threshold = 0;
    friend bool operator==(const DistributionDrawn&, const DistributionDrawn&) = default;
  };
  DistributionDrawn _distributionDrawn;
  DistributionPanel* _distributionPanel = nullptr;
  forestry_map::OrthophotoTilesRef _orthophoto;
  std::unique_ptr<MapCardForwarding> _forwarding;
  // The active load's live track, drawn with the stored ones (row 5).
  std::unique_ptr<QObject> _liveTrack;
};

}  // namespace ui::workspace
