#include "ui/workspace/card/map_card.h"

#include <algorithm>
#include <span>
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
#include "ui/map/map_menu_button.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/workspace/card/map_card_forwarding.h"
#include "ui/workspace/forwarding/landing_layers.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"
#include "ui/workspace/forwarding/map_forwarding.h"
#include "ui/workspace/card/layers/estimated_piles_layer.h"
#include "ui/map/layers/forwarder_track_layer.h"
#include "ui/workspace/card/layers/frozen_layers.h"
#include "ui/workspace/card/layers/in_view_layers.h"
#include "ui/workspace/card/layers/log_cards_layer.h"
#include "ui/workspace/card/layers/unique_stems_layer.h"
#include "ui/workspace/card/map_buttons.h"
#include "ui/map/street_map_note.h"
#include "ui/shell/widgets/message_bars.h"
#include "ui/workspace/assortment_grouping_dialog.h"
#include "ui/workspace/unique_logs/distribution_panel.h"
#include "ui/workspace/card/layers/unique_logs_distribution_layer.h"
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

MachineGeometry geometryOf(std::span<const services::HarvestedStem> stems) {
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
            if (_layers.markings) _layers.markings->setMarkings(markings);
          });
  connect(&_controller->finder(), &services::UniqueLogsBloc::settled, this, [this] {
    refreshPiles();
    refreshUniqueStems();
    refreshLogCards();
  });
  connect(_controller.get(), &MapCardController::reviewChanged, this, [this] {
    refreshPiles();
    refreshDistribution();
    // Ended, the review gives the panels back over what it framed: the
    // machine comes out from under them once they are placed.
    if (!_controller->review()) {
      QMetaObject::invokeMethod(
          this, [this] {
            if (_controls.mapButtons && !_controller->review()) _controls.mapButtons->keepMachineClear();
          },
          Qt::QueuedConnection);
    }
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
  if (_layers.logCards) _layers.logCards->requestRepaint();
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
  _controls = {};
  _loadLineText.clear();
  _orthophoto = nullptr;
}

void MapCard::forgetLayers() {
  _layers = {};
  _distributionDrawn = {};
}

int MapCard::bottomReach() const {
  if (_view && _view->tileLayer()) return std::max(Grabber::kHeight, _view->tileLayer()->attributionReach());
  return Grabber::kHeight;
}

void MapCard::placeMapButtons() {
  if (!_map || !_controls.mapButtons) return;
  // Under the column of buttons down the right edge where the map is tall
  // enough, else beside it: on a short map (a banner over the page) the two
  // would overlap.
  const int columnBottom = mapColumnTop(5) - 4;
  const int top = _map->height() - MapButtons::kFromBottom - _controls.mapButtons->height();
  const int fromRight = top >= columnBottom + 4 ? 8 : 8 + kMapColumnButton + 8;
  if (_controls.mapButtons->parentWidget() == _map && _mapButtonsFromRight == fromRight) return;
  _mapButtonsFromRight = fromRight;
  _controls.mapButtons->place(fromRight);
}

namespace {

// A place the street-map note may take over the map: a corner, the margins
// from it and the widest the note may be there.
struct NoteSpot {
  Qt::Alignment corner;
  QMargins margins;
  int width;
};

// The narrowest the note is made: narrower, its text would take a column of
// short lines.
constexpr int kLeastNoteWidth = 140;
// Around the map's centre, where the machine's position disc stands while
// the map follows it, the note never lies.
constexpr int kCentreClear = 32;

}  // namespace

void MapCard::placeStreetMapNote() {
  if (!_map || !_controls.streetMapNote) return;
  StreetMapNote* note = _controls.streetMapNote;
  // Where the map's other controls lie at its present size.
  _map->placeControls();
  // What the note keeps off: every control and panel over the map (the
  // button column down the right edge, the map buttons, the load and
  // distribution panels with their headers, a bar over the card's top, the
  // sheet), the attribution line, and the map's centre.
  std::vector<QRect> taken;
  for (const QRectF& control : controlRects()) taken.push_back(control.toAlignedRect());
  std::erase_if(taken, [note](const QRect& r) { return r == note->geometry(); });
  // The attribution line keeps to the map's bottom edge; while the map is
  // being resized its camera still has the old size.
  QRect attribution;
  if (_view && _view->tileLayer()) {
    const Camera& camera = _map->camera();
    attribution = _view->tileLayer()->attributionBox(camera).translated(
        0, _map->height() - static_cast<int>(camera.viewSize().height()));
    if (!attribution.isEmpty()) taken.push_back(attribution.adjusted(-4, -4, 4, 4));
  }
  const QPoint centre = _map->rect().center();
  taken.emplace_back(centre - QPoint(kCentreClear, kCentreClear), centre + QPoint(kCentreClear, kCentreClear));

  // The room right of the left panels (shown or not: one that shows later
  // is not covered) and left of the button column.
  int panelsRight = 0;
  for (QWidget* panel : {static_cast<QWidget*>(_controls.distributionPanel), loadPanel()}) {
    if (panel) panelsRight = std::max(panelsRight, 8 + std::max(panel->width(), panel->sizeHint().width()));
  }
  const int columnLeft = _compact ? _map->width() : _map->width() - 8 - kMapColumnButton;
  const int top = std::max(8, _coveredTop - _map->mapTo(this, QPoint(0, 0)).y() + 8);
  const int attributionTop = attribution.isEmpty() ? _map->height() - 8 : attribution.top();
  const int buttonsLeft = _controls.mapButtons ? _controls.mapButtons->geometry().left() : columnLeft;
  // Beside the attribution line the bottom row is narrow: the note keeps
  // only a small gap to the line and to the buttons.
  const int besideAttribution = attribution.isEmpty() ? 8 : attribution.right() + 1 + 4;
  // In order: under the button column, right-aligned; at the top between
  // the panels and the column; above the attribution line at the left;
  // beside the attribution line, left of the map buttons.
  const NoteSpot spots[] = {
      {Qt::AlignRight | Qt::AlignTop, QMargins(0, std::max(top, mapColumnTop(5)), 8, 0),
       _map->width() - panelsRight - 8 - 8},
      {Qt::AlignLeft | Qt::AlignTop, QMargins(panelsRight + 8, top, 0, 0), columnLeft - panelsRight - 8 - 8},
      {Qt::AlignLeft | Qt::AlignBottom, QMargins(8, 0, 0, _map->height() - attributionTop + 4),
       columnLeft - 8 - 8},
      {Qt::AlignLeft | Qt::AlignBottom,
       QMargins(besideAttribution, 0, 0, attribution.isEmpty() ? 8 : _map->height() - 1 - attribution.bottom()),
       std::min(buttonsLeft, columnLeft) - besideAttribution - 4},
  };
  for (const NoteSpot& spot : spots) {
    if (spot.width < kLeastNoteWidth) continue;
    note->setMaximumWidth(spot.width);
    const QSize size = note->sizeHint();
    const int x = spot.corner & Qt::AlignRight ? _map->width() - size.width() - spot.margins.right()
                                               : spot.margins.left();
    const int y = spot.corner & Qt::AlignBottom ? _map->height() - size.height() - spot.margins.bottom()
                                                : spot.margins.top();
    const QRect at(QPoint(x, y), size);
    const bool free = _map->rect().contains(at) &&
                      std::none_of(taken.begin(), taken.end(), [&](const QRect& r) { return r.intersects(at); });
    if (!free) continue;
    note->place(spot.corner, spot.margins);
    note->setRoom(true);
    return;
  }
  // No free place: the map's marks, controls and panels come first.
  note->setRoom(false);
}

void MapCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_controller->isShown()) _controller->start();
}

void MapCard::changeEvent(QEvent* event) { QWidget::changeEvent(event); }

bool MapCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _map && event->type() == QEvent::Resize) {
    if (_controls.logCardsRow) _controls.logCardsRow->setMaximumWidth(std::max(0, _map->width() - 8 - 76));
    placeMapButtons();
    if (_controls.distributionPanel) {
      placeDistributionPanel();  // places the sheet and the street-map note after it
    } else {
      placeStreetMapNote();
      placeSheet();
    }
    if (_controls.loadLine) {
      // Cut to the new width.
      _loadLineText.clear();
      refreshLoadLine();
    }
  }
  if (watched == _controls.distributionPanel && event->type() == QEvent::LayoutRequest) {
    // The panel asks for another height only when what it holds changed.
    const QSize wanted = _controls.distributionPanel->sizeHint()
                             .expandedTo(_controls.distributionPanel->minimumSize())
                             .boundedTo(_controls.distributionPanel->maximumSize());
    if (wanted != _controls.distributionPanel->size()) placeDistributionPanel();
  }
  if (watched == _controls.distributionPanel && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    // The street-map note keeps off the panel while it shows.
    placeStreetMapNote();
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

// The card's layers over the tiles, bottom to top (the rows of the layer
// stack the comments number). The forwarding rows 3 and 4 go right over
// the markings, under the distribution; row 12 over the location marker.
const MapCard::LayerRow MapCard::kLayerRows[] = {
    // Row 1: per machine in load order, machine-to-stem lines (zoom 18 on)
    // and the machine's track, frozen into a picture while the view rests
    // in lightweight mode.
    {"machineLayers", &MapCard::makeMachineLayers},
    // Row 5: the forwarder's stored load tracks but the active load's.
    {"forwarderTrackLayer", &MapCard::makeForwarderTracks},
    // Row 6: the estimated piles with the marks of the finder's first four
    // unique logs.
    {"pilesLayer", &MapCard::makePiles},
    // The stems of every machine, over the tracks and piles, so that at the
    // object's zoom the lines and dots lie under the stems as the machine
    // track does; frozen as row 1 is.
    {"stemLayers", &MapCard::makeStems},
    // Row 2: the markings.
    {"markingsLayer", &MapCard::makeMarkings},
    // Row 7: where unique logs are likely, at close zoom.
    {"distributionLayer", &MapCard::makeDistributionLayer},
    // Row 8: where the finder's first unique logs lie, seen from its
    // location.
    {"uniqueStemsLayer", &MapCard::makeUniqueStems},
    // Row 9: the log cards at the piles (or at the logs themselves).
    {"logCardsLayer", &MapCard::makeLogCards},
    // Row 10: where the machine is, its HDOP as the accuracy ring.
    {"locationMarker", &MapCard::makeLocationMarker},
};

std::vector<std::unique_ptr<forestry_map::Layer>> MapCard::makeLayers() {
  _layersFor = _controller.get();
  _layers = {};
  LayerBuild build{.lightweight = services::LightweightMode::on(), .stems = {}};
  std::vector<std::unique_ptr<forestry_map::Layer>> layers;
  for (const auto& row : kLayerRows) {
    auto layer = (this->*row.make)(build);
    if (!layer) continue;
    layer->setObjectName(QString::fromLatin1(row.name));
    layers.push_back(std::move(layer));
  }
  return layers;
}

std::unique_ptr<forestry_map::Layer> MapCard::makeMachineLayers(LayerBuild& build) {
  std::vector<std::unique_ptr<forestry_map::Layer>> machineLayers;
  for (const auto& machine : _controller->stemsPerMachine()) {
    const auto geometry = geometryOf(machine);
    if (geometry.track.empty()) continue;
    std::vector<MachineStemPair> pairs;
    pairs.reserve(geometry.toStem.size());
    for (const auto& [from, to] : geometry.toStem) pairs.push_back({from, to});
    auto toStem = std::make_unique<MachineToStemInViewLayer>(std::move(pairs));
    toStem->setObjectName(QStringLiteral("machineToStemLayer"));
    _layers.toStem.push_back(toStem.get());
    machineLayers.push_back(std::move(toStem));
    auto track = std::make_unique<forestry_map::MachineTrackLayer>(
        geometry.track, forestry_map::MachineTrackStyle::objectMapCard(build.lightweight));
    track->setObjectName(QStringLiteral("machineTrackLayer"));
    _layers.tracks.push_back(track.get());
    machineLayers.push_back(std::move(track));
    auto stems = std::make_unique<StemsInViewLayer>(geometry.stems);
    stems->setObjectName(QStringLiteral("stemsLayer"));
    _layers.stems.push_back(stems.get());
    build.stems.push_back(std::move(stems));
  }
  return std::make_unique<FrozenLayers>(std::move(machineLayers), _parts.timers);
}

std::unique_ptr<forestry_map::Layer> MapCard::makeForwarderTracks(LayerBuild&) {
  auto tracks = std::make_unique<ForwarderTrackLayer>();
  _layers.forwarderTracks = tracks.get();
  _liveTrack =
      _sources->followTrackPoints([this](const services::TrackPoints& points) { takeLiveTrack(points); });
  return tracks;
}

std::unique_ptr<forestry_map::Layer> MapCard::makePiles(LayerBuild&) {
  auto piles = std::make_unique<EstimatedPilesLayer>();
  _layers.piles = piles.get();
  return piles;
}

std::unique_ptr<forestry_map::Layer> MapCard::makeStems(LayerBuild& build) {
  return std::make_unique<FrozenLayers>(std::move(build.stems), _parts.timers);
}

std::unique_ptr<forestry_map::Layer> MapCard::makeMarkings(LayerBuild&) {
  auto markings = std::make_unique<forestry_map::MarkingsLayer>(_controller->markings());
  _layers.markings = markings.get();
  return markings;
}

std::unique_ptr<forestry_map::Layer> MapCard::makeUniqueStems(LayerBuild&) {
  auto stems = std::make_unique<UniqueStemsLayer>();
  _layers.uniqueStems = stems.get();
  return stems;
}

std::unique_ptr<forestry_map::Layer> MapCard::makeLogCards(LayerBuild&) {
  auto cards = std::make_unique<LogCardsLayer>();
  // Clear of the controls over the map (and of a bar over the card).
  cards->setKeepClear([this] { return controlRects(); });
  _layers.logCards = cards.get();
  return cards;
}

std::unique_ptr<forestry_map::Layer> MapCard::makeLocationMarker(LayerBuild& build) {
  auto* device = _sources->devicePosition();
  if (!device) return nullptr;
  if (!_moved) _moved = device->movedBy(services::PositionMoves::locationMarker, this);
  auto* moved = static_cast<services::ThinnedPositions*>(_moved);
  auto marker = std::make_unique<forestry_map::LocationMarker>(
      std::nullopt, 0, forestry_map::LocationMarker::kDefaultReferenceDistance, build.lightweight);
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
  _layers.marker = marker.get();
  return marker;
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
    // The attribution line stands above the collapsed sheet, whole.
    if (!_compact) config.attributionPadding = QMargins(0, 0, 0, Grabber::kHeight);
    _view = forestry_map::ForestryMapView::roundedCorners(std::move(services), std::move(config)).release();
    _map = _view->map();
    _stack->addWidget(_view);
    // A blank street map says why, as every map does.
    if (auto* tiles = _view->tileLayer()) {
      _controls.streetMapNote = new StreetMapNote(*_map, *tiles);
      // Its size changes with the language: its place is chosen again.
      connect(_controls.streetMapNote, &StreetMapNote::relabelled, this, &MapCard::placeStreetMapNote);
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
    _controls.loadLine = new QLabel;
    _controls.loadLine->setObjectName(QStringLiteral("mapCardLoadLine"));
    _controls.loadLine->setContentsMargins(8, 4, 8, 4);
    _controls.loadLine->setStyleSheet(QStringLiteral("#mapCardLoadLine { background: rgba(0, 0, 0, 153); color: white; "
                                            "border-radius: 4px; }"));
    _map->addControl(_controls.loadLine, Qt::AlignLeft | Qt::AlignBottom, QMargins(8, 0, 0, 8));
    _controls.loadLine->hide();
    _map->installEventFilter(this);
    return;
  }

  // Controls: the log-card mode (right edge, the column's last row).
  _controls.logCardsButton = new LogCardsButton(_controller->logCards(), [this](services::LogCards mode) {
    chooseLogCards(mode);
  });
  _controls.logCardsButton->setObjectName(QStringLiteral("logCardsButton"));
  _map->addControl(_controls.logCardsButton, Qt::AlignRight | Qt::AlignTop, QMargins(0, mapColumnTop(4), 8, 0));

  // Row 13: the cards along the bottom (8 from the left, 76 from the right,
  // 8 above the collapsed sheet and the attribution line over it).
  _controls.logCardsRow = new LogCardsRow;
  _controls.logCardsRow->setObjectName(QStringLiteral("logCardsRow"));
  _map->addControl(_controls.logCardsRow, Qt::AlignLeft | Qt::AlignBottom, QMargins(8, 0, 0, bottomReach() + 8));
  // Its width is bounded before the map places its controls.
  _map->installEventFilter(this);

  // Follow the machine, zoom in and out (8 from the right, 16 above the
  // collapsed sheet); they need the machine's position.
  if (auto* device = _sources->devicePosition()) {
    _controls.mapButtons = new MapButtons({*_map, *device, _parts.clock, _parts.timers}, _map);
    _controls.mapButtons->setObjectName(QStringLiteral("mapButtons"));
    // The machine stays out from under the card's controls, and so does the
    // flag of a landing it stands at (above the landing's point).
    using forwarding::LandingsLayer;
    const double halfFlag = std::max(LandingsLayer::kFlagWidth / 2, forestry_map::LocationMarker::kCentreRadius);
    _controls.mapButtons->setKeepClear(
        [this] { return controlRects(); },
        QMarginsF(halfFlag, LandingsLayer::kFlagHeight, halfFlag, forestry_map::LocationMarker::kCentreRadius));
    placeMapButtons();
  }
  placeStreetMapNote();
  buildForwarding(_layers.distribution);
  buildOverlays();
  // The load review keeps its piles clear of every control over the map, as
  // they lie when it frames them (the distribution panel is made later),
  // and its bar off the map buttons.
  if (_forwarding) {
    _forwarding->rows().setControlsToClear({_controls.mapButtons});
    _forwarding->rows().setKeepClear([this] { return controlRects(); });
  }
}

void MapCard::refreshLoadLine() {
  if (!_controls.loadLine) return;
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
  _controls.loadLine->setToolTip(text);
  const int room = std::max(0, (_map ? _map->width() : width()) - 16 - 16);
  _controls.loadLine->setText(_controls.loadLine->fontMetrics().elidedText(text, Qt::ElideRight, room));
  // Placed again for its new size.
  if (_map) _map->addControl(_controls.loadLine, Qt::AlignLeft | Qt::AlignBottom, QMargins(8, 0, 0, 8));
  _controls.loadLine->setVisible(!text.isEmpty());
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
  anchors.underRow12 = _layers.marker ? _layers.marker : static_cast<forestry_map::Layer*>(_layers.logCards);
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
  for (auto* layer : _layers.toStem) layer->setVisible(switches.isOn(LayerType::machineToStem));
  for (auto* layer : _layers.tracks) layer->setVisible(switches.isOn(LayerType::machineTrack));
  for (auto* layer : _layers.stems) layer->setVisible(switches.isOn(LayerType::stems));
  if (_layers.markings) _layers.markings->setVisible(switches.isOn(LayerType::machineMarkings));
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
  if (!_layers.forwarderTracks) return;
  const bool shown = _controller->layerSwitches().isOn(LayerType::forwarderTrack);
  _layers.forwarderTracks->setVisible(shown);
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
  _layers.forwarderTracks->setTracks(std::move(tracks), live ? _livePoints : services::TrackPoints());
}

void MapCard::takeLiveTrack(const services::TrackPoints& points) {
  _livePoints = points;
  if (!_layers.forwarderTracks || !_controller->layerSwitches().isOn(LayerType::forwarderTrack)) return;
  // Another active load changes which stored tracks are drawn.
  const auto load = activeLoad(_sources->progress(), _controller->harvestObjectId());
  if (load != _tracksLoad) {
    refreshForwarderTracks();
    return;
  }
  _layers.forwarderTracks->setLive(load && load->second ? points : services::TrackPoints());
}

void MapCard::refreshUniqueStems() {
  if (!_layers.uniqueStems) return;
  auto& c = *_controller;
  const bool shown = c.layerSwitches().isOn(LayerType::uniqueLogs);
  _layers.uniqueStems->setVisible(shown);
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
  _layers.uniqueStems->setStems(state.currentLocation, std::move(stems));
}

void MapCard::refreshLogCards() {
  auto& c = *_controller;
  if (_controls.logCardsButton) _controls.logCardsButton->setMode(c.logCards());
  const auto& state = c.finder().current();
  if (_layers.logCards) {
    auto atPiles = c.cardsAtPiles();
    _layers.logCards->setVisible(!atPiles.empty() && state.currentLocation.has_value());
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
    _layers.logCards->setInputs(std::move(inputs));
  }
  if (_controls.logCardsRow) {
    auto inRow = c.cardsInRow();
    _controls.logCardsRow->setVisible(!inRow.empty());
    _controls.logCardsRow->setCards(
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
  if (!_layers.piles) return;
  auto& c = *_controller;
  const bool shown = c.layerSwitches().isOn(LayerType::estimatedPiles) && !c.review();
  _layers.piles->setVisible(shown);
  if (!shown) return;
  const auto marks =
      c.layerSwitches().isOn(LayerType::uniqueLogs) ? c.pileMarks(c.finder().current().uniqueLogs) : PileMarks{};
  _layers.piles->setPiles(c.visiblePiles(), marks);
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
