#include "ui/map/card/map_card.h"

#include <algorithm>
#include <utility>

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QStackedLayout>
#include <QStringList>
#include <QVBoxLayout>

#include "forestry_map/forest/location_marker.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/forest/markings_layer.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "foundation/async.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "services/gps/device_position.h"
#include "services/preferences/lightweight_mode.h"
#include "ui/map/layer_filter/map_menu_button.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/map/card/map_card_forwarding.h"
#include "ui/map/card/map_forwarding.h"
#include "ui/map/layers/estimated_piles_layer.h"
#include "ui/map/layers/forwarder_track_layer.h"
#include "ui/map/layers/frozen_layers.h"
#include "ui/map/layers/in_view_layers.h"
#include "ui/map/layers/log_cards_layer.h"
#include "ui/map/layers/unique_stems_layer.h"
#include "ui/map/map_buttons.h"
#include "ui/map/street_map_note.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/workspace/assortment_grouping_dialog.h"
#include "ui/workspace/unique_logs/distribution_panel.h"
#include "ui/workspace/unique_logs/log_cards_button.h"
#include "ui/workspace/unique_logs/log_cards_row.h"

namespace ui::workspace {

namespace {

using forestry_map::Camera;
using forestry_map::LatLng;
using services::LayerType;

// The prepared geometry of one machine's stems: the machine's positions in
// stem order, the stems' positions, and (machine, stem) pairs for stems
// with a receiver-position-1 point.
struct MachineGeometry {
  std::vector<LatLng> track;
  std::vector<LatLng> stems;
  std::vector<std::pair<LatLng, LatLng>> toStem;
};

MachineGeometry geometryOf(const std::vector<local_db::StemWithLogsAndCoordinates>& stems) {
  MachineGeometry g;
  for (const auto& stem : stems) {
    if (stem.coordinates.empty()) continue;
    g.track.push_back(stem.position0);
    g.stems.push_back(stem.position1 ? *stem.position1 : stem.position0);
    if (stem.position1) g.toStem.emplace_back(stem.position0, *stem.position1);
  }
  return g;
}

// The map's texts, English where no translation has them.
QString mapViewText(const char* id) {
  const QString text = i18n::t(id);
  return text.isNull() ? forestry_map::englishMapViewText(id) : text;
}

}  // namespace

MapCard::MapCard(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId, Parts parts,
                 QWidget* parent)
    : QWidget(parent), _sources(std::move(parts.sources)), _parts(std::move(parts)) {
  setObjectName(QStringLiteral("mapCard"));
  _controller = std::make_unique<MapCardController>(*_sources, harvestObjectId, harvestSubObjectId, _parts.log);
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);

  _spinner = new QWidget;
  _spinner->setObjectName(QStringLiteral("mapCardLoading"));
  auto* spinnerLayout = new QVBoxLayout(_spinner);
  spinnerLayout->addWidget(new BusySpinner(32), 0, Qt::AlignCenter);
  _stack->addWidget(_spinner);

  _message = new QLabel;
  _message->setObjectName(QStringLiteral("mapCardMessage"));
  _message->setAlignment(Qt::AlignCenter);
  _message->setWordWrap(true);
  _stack->addWidget(_message);

  connectController();
  i18n::relabelOnLanguageChange(this, [this] { retranslate(); });
  render();
}

void MapCard::connectController() {
  connect(_controller.get(), &MapCardController::changed, this, [this] { render(); });
  connect(_controller.get(), &MapCardController::markingsChanged, this,
          [this](const std::vector<shared_kernel::Marking>& markings) {
            if (_markingsLayer) _markingsLayer->setMarkings(markings);
          });
  connect(&_controller->finder(), &services::UniqueLogsBloc::settled, this, [this] {
    refreshPiles();
    refreshUniqueStems();
    refreshLogCards();
  });
  connect(_controller.get(), &MapCardController::reviewChanged, this, [this] {
    refreshPiles();
    refreshDistribution();
  });
  connect(&_controller->layerSwitches(), &LayerFilterBloc::changed, this, [this] { refreshLayers(); });
  connect(_controller.get(), &MapCardController::loadTracksChanged, this, [this] { refreshForwarderTracks(); });
  connect(_controller.get(), &MapCardController::pilesChanged, this, [this] { refreshPiles(); });
  connect(_controller.get(), &MapCardController::progressChanged, this, [this] { refreshLoadLine(); });
  connect(&_controller->distribution(), &services::UniqueLogDistributionBloc::changed, this,
          [this] { refreshDistribution(); });
}

void MapCard::setCompact(bool compact) { _compact = compact; }

void MapCard::setCoveredTop(int height) {
  if (height == _coveredTop) return;
  _coveredTop = height;
  if (_logCardsLayer) _logCardsLayer->requestRepaint();
}

void MapCard::showObject(std::int64_t harvestObjectId, std::optional<std::int64_t> harvestSubObjectId) {
  if (harvestObjectId == _controller->harvestObjectId() && harvestSubObjectId == _controller->harvestSubObjectId() &&
      !_controller->isDisposed()) {
    return;
  }
  release();
  _controller = std::make_unique<MapCardController>(*_sources, harvestObjectId, harvestSubObjectId, _parts.log);
  connectController();
  render();
  if (isVisible()) _controller->start();
}

void MapCard::release() {
  _forwarding.reset();
  _liveTrack.reset();
  _controller->dispose();
  if (_map && (!_mapCompact || !_compact)) {
    // The full form's controls hold the old controller's parts: they go
    // with the map and are made again.
    dropMap();
  } else if (_view) {
    // The compact form keeps its map; the old object's stems go with its
    // layers.
    _view->setHostLayers({});
  } else if (_map) {
    _map->clearLayers();
  }
  forgetLayers();
  _layersFor = nullptr;
  // Until the next object's stems are read.
  _stack->setCurrentWidget(_spinner);
  refreshLoadLine();
}

MapCard::~MapCard() {
  // The forwarding rows leave the map first; the controller's disposal then
  // releases their draft and review and answers a pending review no.
  _forwarding.reset();
  _liveTrack.reset();
  // The controller's followers end before the sources go.
  _controller->dispose();
  dropMap();
  _controller.reset();
}

void MapCard::dropMap() {
  _forwarding.reset();
  _liveTrack.reset();
  if (_view) {
    _map = nullptr;
    delete std::exchange(_view, nullptr);
  }
  delete std::exchange(_map, nullptr);
  forgetLayers();
  _layersFor = nullptr;
  // Every control over the map went with it.
  _mapButtons = nullptr;
  _logCardsButton = nullptr;
  _logCardsRow = nullptr;
  _layerFilter = nullptr;
  _assortmentFilter = nullptr;
  _sheet = nullptr;
  _uniqueLogList = nullptr;
  _distributionPanel = nullptr;
  _loadLine = nullptr;
  _streetMapNote = nullptr;
  _loadLineText.clear();
  _orthophoto = nullptr;
}

void MapCard::forgetLayers() {
  _toStemLayers.clear();
  _trackLayers.clear();
  _stemLayers.clear();
  _markingsLayer = nullptr;
  _overMarkings = nullptr;
  _forwarderTrackLayer = nullptr;
  _pilesLayer = nullptr;
  _uniqueStemsLayer = nullptr;
  _logCardsLayer = nullptr;
  _markerLayer = nullptr;
  _distributionLayer = nullptr;
  _distributionDrawn = {};
}

void MapCard::placeMapButtons() {
  if (!_map || !_mapButtons) return;
  // Under the column of buttons down the right edge where the map is tall
  // enough, else beside it: on a short map (a banner over the page) the two
  // would overlap.
  const int columnBottom = mapColumnTop(5) - 4;
  const int top = _map->height() - 46 - _mapButtons->height();
  const int fromRight = top >= columnBottom + 4 ? 8 : 8 + kMapColumnButton + 8;
  if (_mapButtons->parentWidget() == _map && _mapButtonsFromRight == fromRight) return;
  _mapButtonsFromRight = fromRight;
  _mapButtons->place(fromRight);
}

void MapCard::placeStreetMapNote() {
  if (!_map || !_streetMapNote) return;
  // The top left holds the load and distribution panels, the right edge a
  // column of buttons, the bottom the bars and the card row: the note stands
  // right-aligned under the column while the map buttons leave that place
  // free (a tall map), else in the map's middle, as in the small form, clear
  // of a bar across its top.
  const bool underColumn = !_compact && (!_mapButtons || _mapButtonsFromRight == 8);
  if (underColumn) {
    // As wide as the room right of the panels (shown or not: one that shows
    // later is not covered), on more lines where that is narrow.
    int panelsRight = 0;
    for (QWidget* panel : {static_cast<QWidget*>(_distributionPanel), loadPanel()}) {
      if (panel) panelsRight = std::max(panelsRight, 8 + std::max(panel->width(), panel->sizeHint().width()));
    }
    _streetMapNote->setMaximumWidth(std::max(120, _map->width() - panelsRight - 8 - 8));
    _streetMapNote->place(Qt::AlignRight | Qt::AlignTop, QMargins(0, mapColumnTop(5), 8, 0));
  } else {
    _streetMapNote->setMaximumWidth(QWIDGETSIZE_MAX);
    _streetMapNote->place(Qt::AlignCenter, {});
  }
}

void MapCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_controller->isShown()) _controller->start();
}

void MapCard::changeEvent(QEvent* event) { QWidget::changeEvent(event); }

bool MapCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _map && event->type() == QEvent::Resize) {
    if (_logCardsRow) _logCardsRow->setMaximumWidth(std::max(0, _map->width() - 8 - 76));
    placeMapButtons();
    placeStreetMapNote();
    placeDistributionPanel();
    placeSheet();
    if (_loadLine) {
      // Cut to the new width.
      _loadLineText.clear();
      refreshLoadLine();
    }
  }
  if (watched == _distributionPanel && event->type() == QEvent::LayoutRequest) {
    // The panel asks for another height only when what it holds changed.
    const QSize wanted = _distributionPanel->sizeHint()
                             .expandedTo(_distributionPanel->minimumSize())
                             .boundedTo(_distributionPanel->maximumSize());
    if (wanted != _distributionPanel->size()) placeDistributionPanel();
  }
  if (watched == loadPanel() && (event->type() == QEvent::Resize || event->type() == QEvent::Move ||
                                 event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    placeDistributionPanel();
  }
  return QWidget::eventFilter(watched, event);
}

void MapCard::retranslate() { render(); }

void MapCard::render() {
  // The stack places only its current page: the page shown next takes the
  // card's whole area.
  struct Place {
    MapCard* card;
    ~Place() {
      if (auto* page = card->_stack->currentWidget()) page->setGeometry(card->contentsRect());
    }
  } place{this};
  switch (_controller->phase()) {
    case MapCardPhase::loading:
      _stack->setCurrentWidget(_spinner);
      return;
    case MapCardPhase::failed:
      _message->setText(i18n::t("harvestObject.stemsFailed"));
      _stack->setCurrentWidget(_message);
      return;
    case MapCardPhase::loaded:
      break;
  }
  if (!_controller->hasStemCoordinates()) {
    _message->setText(i18n::t("harvestObject.noStems"));
    _stack->setCurrentWidget(_message);
    return;
  }
  if (!_map) {
    buildMap();
  } else if (_layersFor != _controller.get()) {
    replaceLayers();
  }
  refreshLayers();
  refreshLoadLine();
  _stack->setCurrentWidget(_view ? static_cast<QWidget*>(_view) : _map);
}

forestry_map::LatLngBounds MapCard::stemBounds() const {
  std::vector<LatLng> firstRows;
  for (const auto& stem : *_controller->allStems()) {
    if (!stem.coordinates.empty()) firstRows.push_back({stem.coordinates[0].latitude, stem.coordinates[0].longitude});
  }
  const auto bounds = forestry_map::LatLngBounds::around(firstRows);
  return bounds ? *bounds : forestry_map::LatLngBounds::around({LatLng{63.0, 15.0}}).value();
}

std::vector<std::unique_ptr<forestry_map::Layer>> MapCard::makeLayers() {
  _layersFor = _controller.get();
  // The host layers, bottom to top; the map view (or the bare map) owns them.
  std::vector<std::unique_ptr<forestry_map::Layer>> layers;

  // Row 1: per machine in load order, machine-to-stem lines (zoom 18 on)
  // and the machine's track; the stems go above the forwarder's tracks and
  // the pile dots (rows 5 and 6), so that at the object's zoom the lines and
  // dots lie under the stems as the machine track does. Both stacks are
  // frozen into a picture while the view rests in lightweight mode.
  const bool lightweight = services::LightweightMode::on();
  std::vector<std::unique_ptr<forestry_map::Layer>> machineLayers;
  std::vector<std::unique_ptr<forestry_map::Layer>> stemLayers;
  for (const auto& machine : _controller->stemsPerMachine()) {
    const auto geometry = geometryOf(machine);
    if (geometry.track.empty()) continue;
    std::vector<MachineStemPair> pairs;
    pairs.reserve(geometry.toStem.size());
    for (const auto& [from, to] : geometry.toStem) pairs.push_back({from, to});
    auto toStem = std::make_unique<MachineToStemInViewLayer>(std::move(pairs));
    toStem->setObjectName(QStringLiteral("machineToStemLayer"));
    _toStemLayers.push_back(toStem.get());
    machineLayers.push_back(std::move(toStem));
    auto track = std::make_unique<forestry_map::MachineTrackLayer>(
        geometry.track, forestry_map::MachineTrackStyle::objectMapCard(lightweight));
    track->setObjectName(QStringLiteral("machineTrackLayer"));
    _trackLayers.push_back(track.get());
    machineLayers.push_back(std::move(track));
    auto stems = std::make_unique<StemsInViewLayer>(geometry.stems);
    stems->setObjectName(QStringLiteral("stemsLayer"));
    _stemLayers.push_back(stems.get());
    stemLayers.push_back(std::move(stems));
  }
  {
    auto frozen = std::make_unique<FrozenLayers>(std::move(machineLayers), _parts.timers);
    frozen->setObjectName(QStringLiteral("machineLayers"));
    layers.push_back(std::move(frozen));
  }

  // Row 5: the forwarder's stored load tracks but the active load's.
  {
    auto tracks = std::make_unique<ForwarderTrackLayer>();
    tracks->setObjectName(QStringLiteral("forwarderTrackLayer"));
    _forwarderTrackLayer = tracks.get();
    layers.push_back(std::move(tracks));
  }
  connect(_controller.get(), &MapCardController::loadTracksChanged, this, [this] { refreshForwarderTracks(); });
  _liveTrack =
      _sources->followTrackPoints([this](const services::TrackPoints& points) { takeLiveTrack(points); });

  // Row 6: the estimated piles with the marks of the finder's first four
  // unique logs.
  {
    auto piles = std::make_unique<EstimatedPilesLayer>();
    piles->setObjectName(QStringLiteral("pilesLayer"));
    _pilesLayer = piles.get();
    layers.push_back(std::move(piles));
  }

  // The stems of every machine, over the tracks and piles.
  {
    auto frozen = std::make_unique<FrozenLayers>(std::move(stemLayers), _parts.timers);
    frozen->setObjectName(QStringLiteral("stemLayers"));
    layers.push_back(std::move(frozen));
  }

  // Row 2: the markings.
  {
    auto markings = std::make_unique<forestry_map::MarkingsLayer>(_controller->markings());
    markings->setObjectName(QStringLiteral("markingsLayer"));
    _markingsLayer = markings.get();
    layers.push_back(std::move(markings));
  }

  // Row 7: where unique logs are likely, at close zoom (not in the compact
  // form, which has no switch for it). The forwarding rows 3 and 4 go right
  // under it, over the markings.
  _overMarkings = nullptr;
  if (!_compact) {
    layers.push_back(makeDistributionLayer());
    _overMarkings = layers.back().get();
  }

  // Row 8: where the finder's first unique logs lie, seen from its location.
  {
    auto stems = std::make_unique<UniqueStemsLayer>();
    stems->setObjectName(QStringLiteral("uniqueStemsLayer"));
    _uniqueStemsLayer = stems.get();
    layers.push_back(std::move(stems));
  }

  // Row 9: the log cards at the piles (or at the logs themselves).
  {
    auto cards = std::make_unique<LogCardsLayer>();
    cards->setObjectName(QStringLiteral("logCardsLayer"));
    // Clear of the controls over the map (and of a bar over the card).
    cards->setKeepClear([this] { return controlRects(); });
    _logCardsLayer = cards.get();
    layers.push_back(std::move(cards));
  }

  // Row 10: where the machine is, its HDOP as the accuracy ring.
  if (auto* device = _sources->devicePosition()) {
    if (!_moved) _moved = device->movedBy(services::PositionMoves::locationMarker, this);
    auto* moved = static_cast<services::ThinnedPositions*>(_moved);
    auto marker = std::make_unique<forestry_map::LocationMarker>(
        std::nullopt, 0, forestry_map::LocationMarker::kDefaultReferenceDistance, lightweight);
    marker->setObjectName(QStringLiteral("locationMarker"));
    auto place = [marker = QPointer<forestry_map::LocationMarker>(marker.get()), moved] {
      if (!marker) return;
      const auto& position = moved->current();
      if (!position) {
        marker->setPosition(std::nullopt, 0);
        return;
      }
      marker->setPosition(LatLng{position->latitude, position->longitude}, position->hdop);
    };
    place();
    connect(moved, &services::ThinnedPositions::changed, marker.get(), place);
    _markerLayer = marker.get();
    layers.push_back(std::move(marker));
  }
  return layers;
}

void MapCard::replaceLayers() {
  forgetLayers();
  auto layers = makeLayers();
  const auto fitted = stemBounds();
  if (_view) {
    _view->setHostLayers(std::move(layers));
    const double pad = forestry_map::ForestryMapView::kFitPadding;
    _map->controller().fitBoundsWhenReady(fitted, QMarginsF(pad, pad, pad, pad));
  } else {
    _map->clearLayers();
    for (auto& layer : layers) _map->addLayer(std::move(layer));
    _map->controller().fitBoundsWhenReady(fitted, QMarginsF(24, 24, 24, 24));
  }
}

void MapCard::buildMap() {
  const auto fitted = stemBounds();
  _mapCompact = _compact;
  auto layers = makeLayers();

  if (_parts.tiles) {
    forestry_map::MapViewServices services{*_parts.tiles, _parts.clock, _parts.timers, mapViewText};
    forestry_map::ForestryMapView::Config config;
    config.animate = !services::LightweightMode::on();
    config.bounds = fitted;
    config.hostLayers = std::move(layers);
    config.key = QStringLiteral("mapCardMap");
    config.terrainTilesUrl = _parts.terrainTilesUrl;
    _orthophoto = _sources->orthophoto();
    config.orthophoto = _orthophoto;
    config.contextMenu = [this](const LatLng& point) { return menuEntries(point); };
    _view = forestry_map::ForestryMapView::roundedCorners(std::move(services), std::move(config)).release();
    _map = _view->map();
    _stack->addWidget(_view);
    // A blank street map says why, as every map does.
    if (auto* tiles = _view->tileLayer()) {
      _streetMapNote = new StreetMapNote(*_map, *tiles);
      placeStreetMapNote();
    }
    // After the view opened its menu.
    connect(_map, &forestry_map::MapWidget::secondaryTapped, this,
            [this](const LatLng& point, const QPoint&) { decorateMenu(_view->contextMenu(), point); });
  } else {
    // Without tile services: the layers on a bare map.
    _map = new forestry_map::MapWidget(_parts.clock, _parts.timers, Camera(fitted.centre(), 15), this);
    _map->setObjectName(QStringLiteral("mapCardMap"));
    _map->setGestures(forestry_map::MapGestures::animated(!services::LightweightMode::on()));
    _map->controller().fitBoundsWhenReady(fitted, QMarginsF(24, 24, 24, 24));
    for (auto& layer : layers) _map->addLayer(std::move(layer));
    _stack->addWidget(_map);
    connect(_map, &forestry_map::MapWidget::secondaryTapped, this,
            [this](const LatLng& point, const QPoint& global) {
              decorateMenu(forestry_map::openMapContextMenu(point, global, menuEntries(point), mapViewText, this),
                           point);
            });
  }
  if (_compact) {
    // No controls over the compact map: not even the base-map button.
    if (_view && _view->tileLayer() && _view->tileLayer()->selector()) _view->tileLayer()->selector()->hide();
    // One line at the bottom left, over the attribution's space: what the
    // active load holds when it is this object's.
    _loadLine = new QLabel;
    _loadLine->setObjectName(QStringLiteral("mapCardLoadLine"));
    _loadLine->setContentsMargins(8, 4, 8, 4);
    _loadLine->setStyleSheet(QStringLiteral("#mapCardLoadLine { background: rgba(0, 0, 0, 153); color: white; "
                                            "border-radius: 4px; }"));
    _map->addControl(_loadLine, Qt::AlignLeft | Qt::AlignBottom, QMargins(8, 0, 0, 8));
    _loadLine->hide();
    _map->installEventFilter(this);
    return;
  }

  // Controls: the log-card mode (right edge, the column's last row).
  _logCardsButton = new LogCardsButton(_controller->logCards(), [this](services::LogCards mode) {
    chooseLogCards(mode);
  });
  _logCardsButton->setObjectName(QStringLiteral("logCardsButton"));
  _map->addControl(_logCardsButton, Qt::AlignRight | Qt::AlignTop, QMargins(0, mapColumnTop(4), 8, 0));

  // Row 13: the cards along the bottom (8 from the left, 76 from the right,
  // 38 from the bottom).
  _logCardsRow = new LogCardsRow;
  _logCardsRow->setObjectName(QStringLiteral("logCardsRow"));
  _map->addControl(_logCardsRow, Qt::AlignLeft | Qt::AlignBottom, QMargins(8, 0, 0, 38));
  // Its width is bounded before the map places its controls.
  _map->installEventFilter(this);

  // Follow the machine, zoom in and out (8 from the right, 46 from the
  // bottom); they need the machine's position.
  if (auto* device = _sources->devicePosition()) {
    _mapButtons = new MapButtons({*_map, *device, _parts.clock, _parts.timers}, _map);
    _mapButtons->setObjectName(QStringLiteral("mapButtons"));
    placeMapButtons();
  }
  placeStreetMapNote();
  buildForwarding(_overMarkings);
  buildOverlays();
  // The load review keeps its piles clear of every control over the map, as
  // they lie when it frames them (the distribution panel is made later),
  // and its bar off the map buttons.
  if (_forwarding) {
    _forwarding->rows().setControlsToClear({_mapButtons});
    _forwarding->rows().setKeepClear([this] { return controlRects(); });
  }
}

void MapCard::refreshLoadLine() {
  if (!_loadLine) return;
  const auto progress = _controller->isShown() ? _sources->progress() : std::nullopt;
  QString text;
  if (progress && progress->load.harvestObjectId == _controller->harvestObjectId()) {
    // Only the names of the assortments on board; while the object's
    // products and groups are still being read a name is not known yet
    // (not unclassified): a neutral mark stands in for it.
    const bool known = _controller->assortmentsKnown();
    const auto assortments = known ? _controller->assortments() : std::vector<services::Assortment>{};
    QStringList names;
    for (const auto& entry : progress->onBoard()) {
      if (!known) {
        names << QStringLiteral("\u2026");
        break;
      }
      const auto it = std::find_if(assortments.begin(), assortments.end(),
                                   [&entry](const services::Assortment& a) { return a.key == entry.key; });
      names << (it != assortments.end() && it->name ? QString::fromStdString(*it->name)
                                                    : i18n::t("assortment.unclassified"));
    }
    if (!names.isEmpty()) text = i18n::t("hpr.loadLine", {names.join(QStringLiteral(", "))});
  }
  if (text == _loadLineText) return;
  _loadLineText = text;
  _loadLine->setToolTip(text);
  const int room = std::max(0, (_map ? _map->width() : width()) - 16 - 16);
  _loadLine->setText(_loadLine->fontMetrics().elidedText(text, Qt::ElideRight, room));
  // Placed again for its new size.
  if (_map) _map->addControl(_loadLine, Qt::AlignLeft | Qt::AlignBottom, QMargins(8, 0, 0, 8));
  _loadLine->setVisible(!text.isEmpty());
}

void MapCard::buildForwarding(forestry_map::Layer* overMarkings) {
  auto parts = _sources->forwardingParts();
  if (!parts || !_map) return;
  parts->log = &_parts.log;
  // Rows 3 and 4 over the markings (row 2), which lie over the stems, the
  // forwarder track and the piles; row 12 over the location marker
  // (row 10), else over the log cards (row 9).
  MapCardForwarding::Anchors anchors;
  anchors.underRow3 = overMarkings;
  anchors.underRow12 = _markerLayer ? _markerLayer : static_cast<forestry_map::Layer*>(_logCardsLayer);
  _forwarding = std::make_unique<MapCardForwarding>(*_controller, *parts, *_map, anchors);
}

std::vector<forestry_map::MapMenuEntry> MapCard::menuEntries(const LatLng& point) {
  return {{mapViewText("map.setCurrentLocation"),
           [self = QPointer<MapCard>(this), point] {
             if (self) self->_controller->setCurrentLocation(point, self->_parts.clock.nowUtc());
           }}};
}

void MapCard::decorateMenu(QMenu* menu, const LatLng& point) {
  if (!menu) return;
  menu->setObjectName(QStringLiteral("mapCardMenu"));
  const QString text = mapViewText("map.setCurrentLocation");
  for (auto* action : menu->actions()) {
    if (action->text() != text) continue;
    action->setObjectName(QStringLiteral("setCurrentLocation"));
    connect(action, &QAction::triggered, this,
            [this, point] { _controller->setCurrentLocation(point, _parts.clock.nowUtc()); });
  }
}

void MapCard::refreshLayers() {
  if (!_map) return;
  const auto& switches = _controller->layerSwitches();
  for (auto* layer : _toStemLayers) layer->setVisible(switches.isOn(LayerType::machineToStem));
  for (auto* layer : _trackLayers) layer->setVisible(switches.isOn(LayerType::machineTrack));
  for (auto* layer : _stemLayers) layer->setVisible(switches.isOn(LayerType::stems));
  if (_markingsLayer) _markingsLayer->setVisible(switches.isOn(LayerType::machineMarkings));
  refreshForwarderTracks();
  refreshPiles();
  refreshUniqueStems();
  refreshLogCards();
  refreshOverlays();
}

namespace {

// The active load (its id, and whether it is the card's object's).
std::optional<std::pair<std::string, bool>> activeLoad(const std::optional<services::LoadProgress>& progress,
                                                       std::int64_t harvestObjectId) {
  if (!progress) return std::nullopt;
  return std::pair{progress->load.id, progress->load.harvestObjectId == harvestObjectId};
}

}  // namespace

void MapCard::refreshForwarderTracks() {
  if (!_forwarderTrackLayer) return;
  const bool shown = _controller->layerSwitches().isOn(LayerType::forwarderTrack);
  _forwarderTrackLayer->setVisible(shown);
  if (!shown) return;
  const auto progress = _sources->progress();
  _tracksLoad = activeLoad(progress, _controller->harvestObjectId());
  std::vector<ForwarderTrackLayer::Track> tracks;
  for (const auto& [load, points] : _controller->loadTracks()) {
    if (progress && progress->load.id == load) continue;
    ForwarderTrackLayer::Track& line = tracks.emplace_back();
    line.reserve(points->size());
    for (const auto& p : *points) line.push_back({p.latitude, p.longitude});
  }
  // Then the live track of the active load when it is this object's.
  const bool live = _tracksLoad && _tracksLoad->second;
  _forwarderTrackLayer->setTracks(std::move(tracks), live ? _livePoints : services::TrackPoints());
}

void MapCard::takeLiveTrack(const services::TrackPoints& points) {
  _livePoints = points;
  if (!_forwarderTrackLayer || !_controller->layerSwitches().isOn(LayerType::forwarderTrack)) return;
  // Another active load changes which stored tracks are drawn.
  const auto load = activeLoad(_sources->progress(), _controller->harvestObjectId());
  if (load != _tracksLoad) {
    refreshForwarderTracks();
    return;
  }
  _forwarderTrackLayer->setLive(load && load->second ? points : services::TrackPoints());
}

void MapCard::refreshUniqueStems() {
  if (!_uniqueStemsLayer) return;
  auto& c = *_controller;
  const bool shown = c.layerSwitches().isOn(LayerType::uniqueLogs);
  _uniqueStemsLayer->setVisible(shown);
  if (!shown) return;
  const auto& state = c.finder().current();
  const auto flags = c.uniqueStemFlags(state.uniqueLogs);
  auto stems = UniqueStemsLayer::stemsOf(
      state.uniqueLogs,
      [&c](const services::UniqueLog& log) -> std::optional<shared_kernel::LatLng> {
        if (const auto* pile = c.pileOf(log)) return pile->position;
        return std::nullopt;
      },
      [&flags](const services::UniqueLog&, int index) {
        return index >= 0 && static_cast<std::size_t>(index) < flags.size() && flags[index];
      });
  _uniqueStemsLayer->setStems(state.currentLocation, std::move(stems));
}

void MapCard::refreshLogCards() {
  auto& c = *_controller;
  if (_logCardsButton) _logCardsButton->setMode(c.logCards());
  const auto& state = c.finder().current();
  if (_logCardsLayer) {
    auto atPiles = c.cardsAtPiles();
    _logCardsLayer->setVisible(!atPiles.empty() && state.currentLocation.has_value());
    LogCardsLayer::Inputs inputs;
    if (state.currentLocation) inputs.location = *state.currentLocation;
    inputs.logs = std::move(atPiles);
    inputs.held = state.held;
    inputs.tap = [this](const services::UniqueLog& log) {
      _controller->finder().add(services::UniqueLogsHoldEvent{log});
    };
    inputs.place = [this](const services::UniqueLog& log) { return _controller->placeOf(log); };
    // From the location the cards stand for: the finder may move on while
    // their pictures are drawn, and the cards drawn meanwhile must look as
    // announced.
    inputs.metresToPile = [this, from = state.currentLocation](const services::UniqueLog& log) {
      return _controller->metresToPile(log, from);
    };
    _logCardsLayer->setInputs(std::move(inputs));
  }
  if (_logCardsRow) {
    auto inRow = c.cardsInRow();
    _logCardsRow->setVisible(!inRow.empty());
    _logCardsRow->setCards(
        std::move(inRow), [this](const services::UniqueLog& log) { return _controller->metresToPile(log); },
        state.held, [this](const services::UniqueLog& log) { tapRowCard(log); });
  }
}

void MapCard::tapRowCard(const services::UniqueLog& log) {
  // Tapping the held log's card releases it and leaves the camera.
  const auto to = _controller->tapCard(log);
  if (to && _map) _map->controller().moveTo(*to);
}

void MapCard::refreshPiles() {
  if (!_pilesLayer) return;
  auto& c = *_controller;
  const bool shown = c.layerSwitches().isOn(LayerType::estimatedPiles) && !c.review();
  _pilesLayer->setVisible(shown);
  if (!shown) return;
  const auto marks =
      c.layerSwitches().isOn(LayerType::uniqueLogs) ? c.pileMarks(c.finder().current().uniqueLogs) : PileMarks{};
  _pilesLayer->setPiles(c.visiblePiles(), marks);
}

void MapCard::chooseLogCards(services::LogCards mode) { _controller->chooseLogCards(mode); }

QCoro::Task<> MapCard::editGroups() {
  if (!_controller->organizationId() || !_parts.groupingDialog) co_return;
  QPointer<MapCard> self(this);
  auto editing = _parts.groupingDialog(this, _controller->groups(), _controller->objectProducts());
  auto groups = co_await std::move(editing);
  if (!self || !groups) co_return;
  try {
    auto saving = _controller->saveGroups(std::move(*groups));
    co_await std::move(saving);
  } catch (const std::exception& e) {
    if (!self) co_return;
    _parts.log.w("map card: the assortment groups could not be saved", std::string(e.what()));
    if (auto* bars = shell::MessageBars::of(this)) {
      bars->show({i18n::t("assortment.saveFailed", {i18n::errorText(e)}), shell::MessageKind::error,
                  shell::MessageBar::kFailureDuration});
    }
  }
}

}  // namespace ui::workspace
