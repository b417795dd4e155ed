// The object map card's menus and panels over the map: the layer menu, the
// assortment menu, the unique-log distribution and its panel, the bottom
// sheet with the unique-log list, and the reaction to lightweight mode.

#include <algorithm>
#include <utility>

#include "forestry_map/forest/location_marker.h"
#include "forestry_map/forest/machine_track_layer.h"
#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"
#include "forestry_map/views/forestry_map_view.h"
#include "foundation/async.h"
#include "services/preferences/lightweight_mode.h"
#include "ui/workspace/card/layer_filter/assortment_filter.h"
#include "ui/workspace/card/layer_filter/draggable_sheet.h"
#include "ui/map/map_menu_button.h"
#include "ui/workspace/forwarding/load_panel.h"
#include "ui/workspace/forwarding/map_forwarding.h"
#include "ui/workspace/card/layer_filter/layer_filter_selector.h"
#include "ui/workspace/card/map_card.h"
#include "ui/workspace/card/map_card_forwarding.h"
#include "ui/workspace/unique_logs/distribution_panel.h"
#include "ui/workspace/unique_logs/log_cards_row.h"
#include "ui/workspace/unique_logs/unique_log_list.h"
#include "ui/workspace/card/layers/unique_logs_distribution_layer.h"

namespace ui::workspace {

namespace {
// The sheet: how far a drag moves it (pixels for the whole height), its
// collapsed height and the height of the list it holds.
constexpr double kSheetDragScale = 600;
// Collapsed, the sheet is its grabber alone.
constexpr int kSheetCollapsedHeight = Grabber::kHeight;
constexpr int kSheetListHeight = 300;
}  // namespace

std::unique_ptr<forestry_map::Layer> MapCard::makeDistributionLayer(LayerBuild&) {
  // Not in the compact form, which has no switch for it.
  if (_compact) return nullptr;
  // A tap on a location selects its position for the panel's charts.
  auto layer = std::make_unique<UniqueLogsDistributionLayer>(
      [self = QPointer<MapCard>(this)](const services::UniqueLogsForLocation& location) {
        if (self) self->_controller->selectDistributionLocation(location.location);
      });
  _layers.distribution = layer.get();
  return layer;
}

void MapCard::buildOverlays() {
  // Above the layer stack, below the controls: the layer menu at the right
  // edge, right under the map's tile button, and the card's buttons below it
  // (mapColumnTop).
  _controls.layerFilter = _map->add(std::make_unique<LayerFilterLayer>(_controller->layerSwitches()));
  _controls.layerFilter->setObjectName(QStringLiteral("layerFilterLayer"));

  // The assortment menu at the right edge, under the layer menu: a choice sets
  // the chosen keys (and turns the piles on); its grouping item edits the
  // groups.
  _controls.assortmentFilter = new AssortmentFilter(
      _controller->assortments(), _controller->chosenAssortmentKeys(),
      [this](AssortmentFilter::Keys keys) { _controller->chooseAssortments(std::move(keys)); },
      [this] { foundation::startDetached(editGroups(), "map card: assortment grouping", &_parts.log); });
  _controls.assortmentFilter->setObjectName(QStringLiteral("assortmentFilter"));
  _map->addControl(_controls.assortmentFilter, Qt::AlignRight | Qt::AlignTop, QMargins(0, mapColumnTop(2), 8, 0));

  // Row 11: the distribution panel, made on the next turn of the event
  // loop: its charts take longer to build than a frame lasts, and this turn
  // already lands the stems and builds the map.
  QMetaObject::invokeMethod(this, [this] { buildDistributionPanel(); }, Qt::QueuedConnection);

  // Row 14: the sheet over the whole map, its grabber high when collapsed, holding
  // the finder's unique logs (each with its pile's position, when it has
  // one) in a list 300 high.
  _controls.uniqueLogList = new UniqueLogList(
      _controller->finder(), [this](const services::UniqueLog& log) -> std::optional<shared_kernel::LatLng> {
        if (const auto* pile = _controller->pileOf(log)) return pile->position;
        return std::nullopt;
      });
  _controls.uniqueLogList->setObjectName(QStringLiteral("uniqueLogList"));
  _controls.uniqueLogList->setFixedHeight(kSheetListHeight);
  _controls.sheet = new DraggableSheet(kSheetDragScale, kSheetCollapsedHeight, _controls.uniqueLogList, _parts.clock, _parts.timers,
                              _map);
  _controls.sheet->setObjectName(QStringLiteral("uniqueLogSheet"));
  placeSheet();
  _controls.sheet->show();

  connect(&services::LightweightMode::notifier(), &services::LightweightMode::changed, this,
          [this](bool on) { applyLightweight(on); });
}

void MapCard::buildDistributionPanel() {
  if (_controls.distributionPanel || !_map) return;
  // A column at the top-left corner, under the load panel when there is one.
  _controls.distributionPanel = new DistributionPanel(_controller->distribution());
  _controls.distributionPanel->setObjectName(QStringLiteral("distributionPanel"));
  // Placed again whenever what it holds asks for another size (the charts
  // of a first tapped location, a section opened or closed).
  _controls.distributionPanel->installEventFilter(this);
  placeDistributionPanel();
  if (auto* panel = loadPanel()) panel->installEventFilter(this);
  refreshDistribution();
}

void MapCard::refreshDistribution() {
  const bool shown = _controller->layerSwitches().isOn(services::LayerType::uniqueLogsDistribution);
  if (_layers.distribution) {
    _layers.distribution->setVisible(shown);
    const auto& state = _controller->distribution().current();
    const DistributionDrawn drawn{state.results.data(), state.results.size(), state.settings.uniqueLogsThreshold};
    if (shown && drawn != _distributionDrawn) {
      // The layer draws each location's ratio and hands a tapped location
      // on: it gets those alone, not every location's lists of logs (tens
      // of thousands of locations, each with its neighbourhood's logs).
      std::vector<services::UniqueLogsForLocation> circles;
      circles.reserve(state.results.size());
      for (const auto& result : state.results) circles.push_back({result.location, {}, {}, result.ratio});
      _layers.distribution->setResults(std::move(circles), state.settings.uniqueLogsThreshold);
      _distributionDrawn = drawn;
    }
  }
  if (_controls.distributionPanel) {
    // Hidden while a load review is open: the map is the piles'.
    _controls.distributionPanel->setVisible(shown && !_controller->review());
    _controls.distributionPanel->setSelectedLocation(_controller->selectedDistributionLocation());
  }
}

void MapCard::applyOrthophoto() {
  if (!_view || !_view->tileLayer()) return;
  auto tiles = _sources->orthophoto();
  if (tiles == _orthophoto) return;
  _orthophoto = std::move(tiles);
  _view->tileLayer()->setConfig({forestry_map::TileLayerType::openStreetMap, _parts.terrainTilesUrl, _orthophoto,
                                 _view->config().attributionPadding});
}

void MapCard::refreshOverlays() {
  applyOrthophoto();
  refreshDistribution();
  if (!_controls.assortmentFilter) return;
  // The menu is rebuilt only for a new list.
  _controls.assortmentFilter->setAssortments(_controller->assortments());
  if (_controls.assortmentFilter->chosen() != _controller->chosenAssortmentKeys()) {
    _controls.assortmentFilter->setChosen(_controller->chosenAssortmentKeys());
  }
}

QWidget* MapCard::loadPanel() const {
  return _forwarding ? _forwarding->rows().panel() : nullptr;
}

void MapCard::placeDistributionPanel() {
  if (!_map || !_controls.distributionPanel) return;
  int top = 8;
  if (auto* panel = loadPanel(); panel && !panel->isHidden()) top = panel->geometry().bottom() + 1 + 8;
  // It ends above the collapsed sheet and the attribution line over it:
  // what does not fit scrolls in its charts.
  _controls.distributionPanel->setMaximumHeight(std::max(0, _map->height() - top - bottomReach() - 8));
  // Placing shows a control: a hidden panel stays hidden.
  const bool hidden = _controls.distributionPanel->isHidden();
  _map->addControl(_controls.distributionPanel, Qt::AlignLeft | Qt::AlignTop, QMargins(8, top, 0, 0));
  if (hidden) _controls.distributionPanel->hide();
  placeSheet();
  // The street-map note keeps to the room right of the panel.
  placeStreetMapNote();
}

void MapCard::placeSheet() {
  if (!_controls.sheet || !_map) return;
  _controls.sheet->setGeometry(_map->rect());
  // Over the log-card row and the distribution panel, under the other
  // controls.
  _controls.sheet->lower();
  if (_controls.distributionPanel) _controls.distributionPanel->stackUnder(_controls.sheet);
  if (_controls.logCardsRow) _controls.logCardsRow->stackUnder(_controls.sheet);
}

std::vector<QRectF> MapCard::controlRects() const {
  std::vector<QRectF> rects;
  if (!_map) return rects;
  // A bar over the card's top edge.
  if (const int covered = _coveredTop - _map->mapTo(this, QPoint(0, 0)).y(); covered > 0) {
    rects.emplace_back(0, 0, _map->width(), covered);
  }
  for (QWidget* child : _map->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden()) continue;
    if (child == _controls.sheet) {
      // The sheet spans the map and shows its body at the bottom.
      if (QWidget* body = _controls.sheet->body(); body && !body->isHidden()) {
        rects.emplace_back(body->geometry().translated(_controls.sheet->pos()));
      }
      continue;
    }
    // What lies over the whole map lets the map through.
    if (child->geometry().contains(_map->rect())) continue;
    rects.emplace_back(child->geometry());
  }
  return rects;
}

void MapCard::applyLightweight(bool on) {
  if (!_map) return;
  for (auto* layer : _layers.tracks) {
    if (auto* track = qobject_cast<forestry_map::MachineTrackLayer*>(layer)) {
      track->setStyle(forestry_map::MachineTrackStyle::objectMapCard(on));
    }
  }
  // The location marker's rings turn plain (or back) with the tracks.
  if (_layers.marker) _layers.marker->setPlain(on);
  _map->setGestures(forestry_map::MapGestures::animated(!on));
  _map->update();
}

}  // namespace ui::workspace
