#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "forestry_map/projection.h"
#include "forestry_map/views/forestry_map_view.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"
#include "ui/workspace/card/map_card_controller.h"

class QLabel;
class QMenu;
class QStackedLayout;

namespace forestry_map {
class ForestryMapView;
class Layer;
class LocationMarker;
class MapWidget;
class MarkingsLayer;
class TileServices;
}  // namespace forestry_map
namespace ui {
class StreetMapNote;
}
namespace ui::shell {
class MessageBars;
}

namespace ui {
class ForwarderTrackLayer;
}  // namespace ui

namespace ui::workspace {

class DistributionPanel;
class LogCardsButton;
class LogCardsLayer;
class LogCardsRow;
class MapButtons;
class UniqueLogList;
class UniqueLogsDistributionLayer;
class UniqueStemsLayer;

class AssortmentFilter;
class DraggableSheet;
class EstimatedPilesLayer;
class LayerFilterLayer;
class MapCardForwarding;

// The map of one harvest object on the workspace page: a progress indicator
// while the stems load, "No stems found" (or a short failure text) when
// there is nothing to draw, otherwise the map with its layers, the
// controls over it and the bottom sheet. What it shows comes from its
// controller; it starts the controller when first shown and disposes it
// when it goes. A card can be handed another object in place (the HPR grid
// reuses its cells' cards): the map and its view stay, and only the layers
// are made again for the new object's stems.
class MapCard : public QWidget {
  Q_OBJECT

 public:
  // Opens the assortment grouping dialog over `parent` and gives the chosen
  // groups, or none when cancelled.
  using GroupingDialog = std::function<QCoro::Task<std::optional<std::vector<services::AssortmentGroup>>>(
      QWidget* parent, std::vector<services::AssortmentGroup> groups,
      std::vector<services::ObjectProduct> products)>;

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

  // The grid's form: the map and its layers with no controls over it, and
  // one line naming the assortments of the active load when it is this
  // object's. Set before the stems land (a card already built keeps its
  // form until it is handed another object).
  void setCompact(bool compact);
  bool isCompact() const { return _compact; }
  // A bar of this height lies over the card's top edge (the grid's name
  // bar): the log cards keep clear of it.
  void setCoveredTop(int height);
  int coveredTop() const { return _coveredTop; }

  // Shows another object in place: the controller of the object shown until
  // now is disposed and one for the new object takes over (started at once
  // when the card shows, else when it is shown). The same object again
  // changes nothing.
  void showObject(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId);
  // Stops following the object shown and lets go of its stems (a card put
  // aside); showObject takes the card up again.
  void release();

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
  LayerFilterLayer* layerFilter() const { return _controls.layerFilter; }
  AssortmentFilter* assortmentFilter() const { return _controls.assortmentFilter; }
  DraggableSheet* sheet() const { return _controls.sheet; }
  UniqueLogList* uniqueLogList() const { return _controls.uniqueLogList; }
  UniqueLogsDistributionLayer* distributionLayer() const { return _layers.distribution; }
  DistributionPanel* distributionPanel() const { return _controls.distributionPanel; }
  // The compact form's line over the map's bottom left: the active load's
  // assortments when the load is this object's (none in the full form).
  QLabel* loadLine() const { return _controls.loadLine; }
  // Over the map while its street map cannot be reached (none without
  // tile services).
  StreetMapNote* streetMapNote() const { return _controls.streetMapNote; }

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
  // Follows the (new) controller's signals.
  void connectController();
  void buildMap();
  // The card's layers over the tiles, in the places the map view holds them
  // (the view or the bare map owns them): one table, kLayerRows, names and
  // makes them bottom to top, each into its place here; the places are
  // emptied together when the map lets its layers go.
  struct Layers {
    // Per machine, its machine-to-stem lines, its track and its stems.
    std::vector<forestry_map::Layer*> toStem;
    std::vector<forestry_map::Layer*> tracks;
    std::vector<forestry_map::Layer*> stems;
    ForwarderTrackLayer* forwarderTracks = nullptr;
    EstimatedPilesLayer* piles = nullptr;
    forestry_map::MarkingsLayer* markings = nullptr;
    // Right over the markings; none in the compact form.
    UniqueLogsDistributionLayer* distribution = nullptr;
    UniqueStemsLayer* uniqueStems = nullptr;
    LogCardsLayer* logCards = nullptr;
    // None without a device position.
    forestry_map::LocationMarker* marker = nullptr;
  };
  // What the rows of one set of layers hand on: the stems of every machine
  // are made with its track but lie above the piles.
  struct LayerBuild {
    bool lightweight = false;
    std::vector<std::unique_ptr<forestry_map::Layer>> stems;
  };
  // One row of the table: the layer's name and what makes it (none: the
  // card has no such layer in its form).
  struct LayerRow {
    const char* name;
    std::unique_ptr<forestry_map::Layer> (MapCard::*make)(LayerBuild& build);
  };
  static const LayerRow kLayerRows[];
  // The controls over the map: they go with the map, and their places are
  // emptied together.
  struct Controls {
    MapButtons* mapButtons = nullptr;
    LogCardsButton* logCardsButton = nullptr;
    LogCardsRow* logCardsRow = nullptr;
    LayerFilterLayer* layerFilter = nullptr;
    AssortmentFilter* assortmentFilter = nullptr;
    DraggableSheet* sheet = nullptr;
    UniqueLogList* uniqueLogList = nullptr;
    DistributionPanel* distributionPanel = nullptr;
    QLabel* loadLine = nullptr;
    StreetMapNote* streetMapNote = nullptr;
  };

  // The host layers, bottom to top, for the controller's stems, by the
  // table's rows.
  std::vector<std::unique_ptr<forestry_map::Layer>> makeLayers();
  std::unique_ptr<forestry_map::Layer> makeMachineLayers(LayerBuild& build);
  std::unique_ptr<forestry_map::Layer> makeForwarderTracks(LayerBuild& build);
  std::unique_ptr<forestry_map::Layer> makePiles(LayerBuild& build);
  std::unique_ptr<forestry_map::Layer> makeStems(LayerBuild& build);
  std::unique_ptr<forestry_map::Layer> makeMarkings(LayerBuild& build);
  std::unique_ptr<forestry_map::Layer> makeUniqueStems(LayerBuild& build);
  std::unique_ptr<forestry_map::Layer> makeLogCards(LayerBuild& build);
  std::unique_ptr<forestry_map::Layer> makeLocationMarker(LayerBuild& build);
  // The stems' bounds (a default place without stems).
  forestry_map::LatLngBounds stemBounds() const;
  // The map stays; its layers are made again for the new controller.
  void replaceLayers();
  // Empties the places of the layers the map no longer holds.
  void forgetLayers();
  // Deletes the map, its view and everything over it.
  void dropMap();
  void refreshLoadLine();
  // The forwarding rows; rows 3 and 4 go right under `overMarkings`, the
  // layer right over the markings.
  void buildForwarding(forestry_map::Layer* overMarkings);
  void refreshLayers();
  void refreshPiles();
  void refreshForwarderTracks();
  // The active load's live track as sent: the layer takes what was added.
  void takeLiveTrack(const services::TrackPoints& points);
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
  // Row 7 of the layer stack: the unique-log distribution (none in the
  // compact form, which has no switch for it).
  std::unique_ptr<forestry_map::Layer> makeDistributionLayer(LayerBuild& build);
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
  // How far up from the map's bottom edge the collapsed sheet and the
  // attribution line above it reach: the controls along the bottom stand
  // above it.
  int bottomReach() const;
  // The follow and zoom buttons at the lower right, clear of the column above.
  // Puts the note over a blank street map where no panel or button is.
  void placeStreetMapNote();
  void placeMapButtons();
  // Where the map's buttons and panels lie over it (map coordinates): the
  // log cards keep clear of them.
  std::vector<QRectF> controlRects() const;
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
  bool _compact = false;
  // The form the map was built in.
  bool _mapCompact = false;
  // The controller the map's layers were made for.
  const MapCardController* _layersFor = nullptr;
  // The machine's position thinned to real movement, made once for the
  // location marker of every set of layers.
  QObject* _moved = nullptr;
  int _coveredTop = 0;
  QString _loadLineText;
  QStackedLayout* _stack = nullptr;
  QWidget* _spinner = nullptr;
  QLabel* _message = nullptr;
  forestry_map::ForestryMapView* _view = nullptr;
  forestry_map::MapWidget* _map = nullptr;
  Layers _layers;
  Controls _controls;
  // Where the map buttons were placed from the right edge.
  int _mapButtonsFromRight = 0;
  // Which results the distribution layer was given: a new list of results
  // is made while the one before still lives, so its address differs.
  struct DistributionDrawn {
    const void* results = nullptr;
    std::size_t count = 0;
    double threshold = 0;
    friend bool operator==(const DistributionDrawn&, const DistributionDrawn&) = default;
  };
  DistributionDrawn _distributionDrawn;
  forestry_map::OrthophotoTilesRef _orthophoto;
  std::unique_ptr<MapCardForwarding> _forwarding;
  // The active load's live track, drawn with the stored ones (row 5): the
  // follow, the points last sent, and the active load the tracks were last
  // laid out for (its id, and whether it is this object's).
  std::unique_ptr<QObject> _liveTrack;
  services::TrackPoints _livePoints;
  std::optional<std::pair<std::string, bool>> _tracksLoad;
};

}  // namespace ui::workspace
