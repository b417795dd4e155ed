/*
 * Shows one harvest object's stems, markings, piles and machine position on a map, or a spinner or
 * text while there is no map to show. The controller holds the state: its change signal leads to
 * render(), which picks the page, builds the map the first time stems with coordinates are there,
 * and afterwards only asks the layers to repaint. The layers' paint callbacks read the switches,
 * markings and piles from the controller at each paint, while the stem geometry is computed once
 * at the build. Because these callbacks reach back into the card, the map has to be destroyed
 * before the controller.
 */
#include "ui/pages/workspace/object_map/map_card.h"

#include <cmath>
#include <utility>

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "forestry_map/map_widget.h"
#include "forestry_map/primitives/painter_layer.h"
#include "foundation/async.h"
#include "i18n/error_texts.h"
#include "i18n/texts.h"
#include "services/device_position.h"
#include "services/lightweight_mode.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/workspace/assortment_grouping_dialog.h"
#include "ui/shell/widgets/message_bars.h"

namespace ui::workspace {

namespace {

using forestry_map::Camera;
using forestry_map::LatLng;
using services::LayerType;

// Written as 0xAARRGGBB. The track border has alpha 0x4F, 79 of 255, which is why the colours go
// through QColor::fromRgba: the plain QColor(QRgb) constructor ignores alpha.
constexpr QRgb kTrackLine = 0xFF00E5FF;
constexpr QRgb kTrackBorder = 0x4F777777;
constexpr QRgb kStemFill = 0xFFB22B2B;
constexpr QRgb kStemRing = 0xFFECA90D;
constexpr QRgb kMarkingFill = 0xFF292929;
constexpr QRgb kMarkingRing = 0xFFECA90D;
constexpr QRgb kPileFill = 0xFF1B5E20;
constexpr QRgb kMarkerFill = 0xFF1E88E5;

// A round symbol drawn once and blitted for every point.
QPixmap dotSprite(int diameter, QColor fill, QColor ring, qreal ringWidth) {
  const qreal ratio = 2.0;
  // Holds twice the pixels in each direction for sharp drawing on dense screens: diameter 8 gives
  // 16 by 16 pixels. With the device pixel ratio set before the painter opens, all drawing below
  // stays in logical units.
  QPixmap sprite(QSize(diameter, diameter) * ratio);
  sprite.setDevicePixelRatio(ratio);
  // A new pixmap's content is undefined until it is filled.
  sprite.fill(Qt::transparent);
  QPainter p(&sprite);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ring, ringWidth));
  p.setBrush(fill);
  // The pen is centred on the outline, so half its width falls outside; another 0.5 leaves room
  // for the smoothed edge. Diameter 8 with ring 1.5 gives inset 1.25 and an ellipse 5.5 wide,
  // whose ring ends 0.5 from the sprite's border.
  const qreal inset = ringWidth / 2 + 0.5;
  p.drawEllipse(QRectF(inset, inset, diameter - 2 * inset, diameter - 2 * inset));
  return sprite;
}

// Works on projected screen points, not on coordinates. With margin 8 and a view 800 wide, x
// passes from -8 to 808, so a symbol whose centre is just outside still shows its visible part.
bool inView(const QPointF& p, const QSizeF& size, qreal margin) {
  return p.x() >= -margin && p.y() >= -margin && p.x() <= size.width() + margin && p.y() <= size.height() + margin;
}

// The prepared geometry of one machine's stems: the machine's positions in
// stem order, the stems' positions, and (machine, stem) pairs for stems
// with a receiver-position-1 point.
struct MachineGeometry {
  // Entry i here and entry i of the stems come from the same stem. The pairs in toStem can be
  // fewer and do not share that index.
  std::vector<LatLng> track;
  std::vector<LatLng> stems;
  std::vector<std::pair<LatLng, LatLng>> toStem;
};

MachineGeometry geometryOf(const std::vector<local_db::StemWithLogsAndCoordinates>& stems) {
  MachineGeometry g;
  for (const auto& stem : stems) {
    if (stem.coordinates.empty()) continue;
    g.track.push_back(stem.position0);
    // A stem without its own position is drawn where the machine stood and gets no line. Three
    // stems, one without coordinates and one without position1, give two track points, two stems
    // and one pair.
    g.stems.push_back(stem.position1 ? *stem.position1 : stem.position0);
    if (stem.position1) g.toStem.emplace_back(stem.position0, *stem.position1);
  }
  return g;
}

// The map's texts, English where no translation has them.
QString mapViewText(const char* id) {
  const QString text = i18n::t(id);
  // The fallback applies to a null text only; a translation that is present but empty is kept.
  return text.isNull() ? forestry_map::englishMapViewText(id) : text;
}

}  // namespace

// _sources is declared before _parts, so it takes the sources out first and _parts receives the
// rest with a null sources pointer. Use _sources from here on.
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

  connect(_controller.get(), &MapCardController::changed, this, [this] { render(); });
  // Markings and finder results change only what a layer draws, so a repaint is enough. The layer
  // pointers are null until the map is built, and these signals may come earlier.
  connect(_controller.get(), &MapCardController::markingsChanged, this, [this] {
    if (_markingsLayer) _markingsLayer->requestRepaint();
  });
  connect(&_controller->finder(), &services::UniqueLogsBloc::changed, this, [this] {
    if (_pilesLayer) _pilesLayer->requestRepaint();
  });
  i18n::relabelOnLanguageChange(this, [this] { retranslate(); });
  render();
}

MapCard::~MapCard() {
  // The controller's followers end before the sources go.
  _controller->dispose();
  // With a map view the inner map goes along with it, so only the pointer is cleared; a bare map
  // is deleted by itself below. Each member is set to null before its widget's destructor runs.
  if (_view) {
    _map = nullptr;
    delete std::exchange(_view, nullptr);
  }
  delete std::exchange(_map, nullptr);
  // Last, since the paint callbacks use the controller. Left to QWidget's destructor, the map
  // would be deleted after the card's members were already gone.
  _controller.reset();
}

void MapCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come each time the card becomes visible again, so a controller that already counts
  // as shown is not started twice.
  if (!_controller->isShown()) _controller->start();
}

void MapCard::changeEvent(QEvent* event) { QWidget::changeEvent(event); }

void MapCard::retranslate() { render(); }

void MapCard::render() {
  // The stack places only its current page: the page shown next takes the
  // card's whole area.
  struct Place {
    MapCard* card;
    // Runs at every return from render(), after the page has been chosen, so the early exits are
    // covered too.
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
  // Built once and kept: later renders reuse the map, and with it the camera position the user has
  // reached.
  if (!_map) buildMap();
  refreshLayers();
  _stack->setCurrentWidget(_view ? static_cast<QWidget*>(_view) : _map);
}

void MapCard::buildMap() {
  std::vector<LatLng> firstRows;
  for (const auto& stem : *_controller->allStems()) {
    // Only the first coordinate row of each stem counts towards the area the map opens on.
    if (!stem.coordinates.empty()) firstRows.push_back({stem.coordinates[0].latitude, stem.coordinates[0].longitude});
  }
  const auto bounds = forestry_map::LatLngBounds::around(firstRows);
  const auto fitted = bounds ? *bounds : forestry_map::LatLngBounds::around({LatLng{63.0, 15.0}}).value();
  // The host layers, bottom to top; the map view (or the bare map) owns them.
  std::vector<std::unique_ptr<forestry_map::Layer>> layers;
  auto add = [&layers](std::unique_ptr<forestry_map::PainterLayer> layer) {
    // The plain pointer is taken before ownership moves into the list. It stays valid because the
    // layer itself does not move, and the card keeps it to request repaints.
    auto* raw = layer.get();
    layers.push_back(std::move(layer));
    return raw;
  };

  // Rows 1a–1c: per machine, machine-to-stem lines (zoom 18 on), the
  // machine's track and the stems.
  const auto stemSprite = dotSprite(8, QColor::fromRgba(kStemFill), QColor::fromRgba(kStemRing), 1.5);
  for (const auto& machine : _controller->stemsPerMachine()) {
    // Shared, because the callback is stored with the layer and needs the geometry long after this
    // loop has ended. Each machine gets a layer of its own, so a later machine's lines lie over an
    // earlier machine's dots.
    auto geometry = std::make_shared<MachineGeometry>(geometryOf(machine));
    if (geometry->track.empty()) continue;
    auto* layer = add(std::make_unique<forestry_map::PainterLayer>(
        [this, geometry, stemSprite](QPainter& painter, const Camera& camera) {
          auto& switches = _controller->layerSwitches();
          const QSizeF size = camera.viewSize();
          // Phrased as "not below" so that a zoom that is not a number still draws the lines.
          if (switches.isOn(LayerType::machineToStem) && !(camera.zoom() < 18)) {
            painter.setPen(QPen(QColor::fromRgba(kStemRing), 3));
            for (const auto& [from, to] : geometry->toStem) {
              const QPointF a = camera.project(from), b = camera.project(to);
              // A line is kept when either end lies within 40 pixels of the view; one with both
              // ends farther out is skipped, even if it crosses.
              if (inView(a, size, 40) || inView(b, size, 40)) painter.drawLine(a, b);
            }
          }
          if (switches.isOn(LayerType::machineTrack) && geometry->track.size() > 1) {
            std::vector<QPointF> points;
            points.reserve(geometry->track.size());
            // All points are projected, in view or not, so that segments leading out of the view
            // or across it stay connected.
            for (const auto& p : geometry->track) points.push_back(camera.project(p));
            painter.setRenderHint(QPainter::Antialiasing, !services::LightweightMode::on());
            // The wide border goes down first and the track covers its middle: widths 8 and 5
            // leave 1.5 pixels of border on each side.
            painter.setPen(QPen(QColor::fromRgba(kTrackBorder), 8, Qt::SolidLine, Qt::RoundCap));
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
            painter.setPen(QPen(QColor::fromRgba(kTrackLine), 5, Qt::SolidLine, Qt::RoundCap));
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
            painter.setRenderHint(QPainter::Antialiasing, false);
          }
          if (switches.isOn(LayerType::stems)) {
            // Half the sprite's diameter of 8, to centre it on the point; change both together.
            // The markings below do the same with 6 for diameter 12.
            const QPointF half(4, 4);
            for (const auto& p : geometry->stems) {
              const QPointF at = camera.project(p);
              if (inView(at, size, 8)) painter.drawPixmap(at - half, stemSprite);
            }
          }
        }));
    layer->setObjectName(QStringLiteral("machineLayer"));
    _stemLayers.push_back(layer);
  }

  // Row 2: the markings.
  const auto markingSprite = dotSprite(12, QColor::fromRgba(kMarkingFill), QColor::fromRgba(kMarkingRing), 2.5);
  _markingsLayer = add(std::make_unique<forestry_map::PainterLayer>(
      [this, markingSprite](QPainter& painter, const Camera& camera) {
        // The switch and the markings are read at each paint, so a change needs a repaint and no
        // new layer.
        if (!_controller->layerSwitches().isOn(LayerType::machineMarkings)) return;
        for (const auto& marking : _controller->markings()) {
          painter.drawPixmap(camera.project(marking.location) - QPointF(6, 6), markingSprite);
        }
      }));
  _markingsLayer->setObjectName(QStringLiteral("markingsLayer"));

  // Row 6: the estimated piles with the marks of the finder's first four
  // unique logs.
  _pilesLayer = add(std::make_unique<forestry_map::PainterLayer>([this](QPainter& painter,
                                                                              const Camera& camera) {
    auto& c = *_controller;
    // Piles are hidden altogether while the controller has a review, whatever the switch says.
    if (!c.layerSwitches().isOn(LayerType::estimatedPiles) || c.review()) return;
    // With the unique-log switch off the marks are empty, so each pile takes the plain branch
    // below.
    const auto marks = c.layerSwitches().isOn(LayerType::uniqueLogs) ? c.pileMarks(c.finder().current().uniqueLogs)
                                                                     : PileMarks{};
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& pile : c.visiblePiles()) {
      const QPointF at = camera.project(pile.position);
      const auto mark = marks.find(pile.key());
      // Both branches set pen and brush themselves, since the pile before may have left the other
      // branch's behind, such as the black pen used for the number.
      if (mark == marks.end()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(QColor::fromRgba(kPileFill));
        painter.drawEllipse(at, 7, 7);
      } else {
        painter.setPen(QPen(mark->second.color, 3));
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, 10, 10);
        painter.setPen(Qt::black);
        // The text box of 20 by 20 encloses the circle of radius 10, which centres the number in
        // it.
        painter.drawText(QRectF(at.x() - 10, at.y() - 10, 20, 20), Qt::AlignCenter,
                         QString::number(mark->second.number));
      }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
  }));
  _pilesLayer->setObjectName(QStringLiteral("pilesLayer"));
  connect(_controller.get(), &MapCardController::pilesChanged, _pilesLayer,
          &forestry_map::PainterLayer::requestRepaint);

  // Rows 7–9 and 11 (distribution layer and panel, unique-stem flags, log
  // cards at piles) are placed here by their own parts of the card.

  // Row 10: where the machine is.
  if (auto* device = _sources->devicePosition()) {
    auto* moved = device->movedBy(this);
    // The callback holds a plain pointer to the thinned positions, so these must live as long as
    // the layer does.
    _markerLayer = add(std::make_unique<forestry_map::PainterLayer>([moved](QPainter& painter,
                                                                                 const Camera& camera) {
      const auto& position = moved->current();
      if (!position) return;
      const QPointF at = camera.project({position->latitude, position->longitude});
      // A radius of 20 metres turned into pixels: at 0.5 metres per pixel it is 40. The lower
      // limit keeps a scale of zero from dividing by zero.
      const qreal ring = 20.0 / std::max(camera.metresPerPixel(), 1e-6);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(30, 136, 229, 50));
      painter.drawEllipse(at, ring, ring);
      painter.setPen(QPen(Qt::white, 2));
      painter.setBrush(QColor::fromRgba(kMarkerFill));
      painter.drawEllipse(at, 7, 7);
      painter.setRenderHint(QPainter::Antialiasing, false);
    }));
    _markerLayer->setObjectName(QStringLiteral("locationMarker"));
    connect(moved, &services::ThinnedPositions::changed, _markerLayer,
            &forestry_map::PainterLayer::requestRepaint);
  }

  // Both branches receive the same layers in the same order and must set _map, which the controls
  // below and refreshLayers() rely on.
  if (_parts.tiles) {
    forestry_map::MapViewServices services{*_parts.tiles, _parts.clock, _parts.timers, mapViewText};
    forestry_map::ForestryMapView::Config config;
    config.animate = !services::LightweightMode::on();
    config.bounds = fitted;
    // Ownership of the layers passes on here; the card keeps only the plain pointers it stored
    // above.
    config.hostLayers = std::move(layers);
    config.key = QStringLiteral("mapCardMap");
    config.terrainTilesUrl = _parts.terrainTilesUrl;
    config.contextMenu = [this](const LatLng& point) { return menuEntries(point); };
    _view = forestry_map::ForestryMapView::roundedCorners(std::move(services), std::move(config)).release();
    _map = _view->map();
    _stack->addWidget(_view);
    // After the view opened its menu.
    connect(_map, &forestry_map::MapWidget::secondaryTapped, this,
            [this](const LatLng& point, const QPoint&) { decorateMenu(_view->contextMenu(), point); });
  } else {
    // Without tile services: the layers on a bare map.
    _map = new forestry_map::MapWidget(_parts.clock, _parts.timers, Camera(fitted.centre(), 15), this);
    _map->setObjectName(QStringLiteral("mapCardMap"));
    _map->setGestures(forestry_map::MapGestures::animated(!services::LightweightMode::on()));
    // A new map has no final size yet, so it starts at the centre with zoom 15 and fits the
    // bounds, with 24 pixels free on each side, once it can.
    _map->controller().fitBoundsWhenReady(fitted, QMarginsF(24, 24, 24, 24));
    for (auto& layer : layers) _map->addLayer(std::move(layer));
    _stack->addWidget(_map);
    connect(_map, &forestry_map::MapWidget::secondaryTapped, this,
            [this](const LatLng& point, const QPoint& global) {
              decorateMenu(forestry_map::openMapContextMenu(point, global, menuEntries(point), mapViewText, this),
                           point);
            });
  }
  // Controls: the log-card mode (right edge, 160 from the top).
  auto* cards = new QToolButton;
  cards->setObjectName(QStringLiteral("logCardsButton"));
  cards->setPopupMode(QToolButton::InstantPopup);
  cards->setText(QStringLiteral("▦"));
  auto* menu = new QMenu(cards);
  for (auto mode : {services::LogCards::off, services::LogCards::twoAtPiles, services::LogCards::fourAtPiles,
                    services::LogCards::fourAtBottom}) {
    auto* action = menu->addAction(QString::fromUtf8(services::logCardsName(mode).data()));
    action->setCheckable(true);
    // The mode is stored as a number so that the check marks can be matched when the menu opens.
    action->setData(static_cast<int>(mode));
    connect(action, &QAction::triggered, this, [this, mode] { chooseLogCards(mode); });
  }
  // A checkable action flips its own mark when chosen, which would leave several modes checked.
  // Setting all marks at each opening makes them follow the controller, also when the mode was
  // changed elsewhere.
  connect(menu, &QMenu::aboutToShow, cards, [this, menu] {
    for (auto* action : menu->actions()) {
      action->setChecked(action->data().toInt() == static_cast<int>(_controller->logCards()));
    }
  });
  cards->setMenu(menu);
  _map->addControl(cards, Qt::AlignRight | Qt::AlignTop, QMargins(0, 160, 8, 0));
}

std::vector<forestry_map::MapMenuEntry> MapCard::menuEntries(const LatLng& point) {
  return {{mapViewText("map.setCurrentLocation"),
           [self = QPointer<MapCard>(this), point] {
             if (self) self->_controller->setCurrentLocation(point, self->_parts.clock.nowUtc());
           }}};
}

void MapCard::decorateMenu(QMenu* menu, const LatLng& point) {
  // There may be no open menu to decorate.
  if (!menu) return;
  menu->setObjectName(QStringLiteral("mapCardMenu"));
  const QString text = mapViewText("map.setCurrentLocation");
  for (auto* action : menu->actions()) {
    // The entry is recognised by its text, so this must come from the same lookup that
    // menuEntries() uses.
    if (action->text() != text) continue;
    action->setObjectName(QStringLiteral("setCurrentLocation"));
    connect(action, &QAction::triggered, this,
            [this, point] { _controller->setCurrentLocation(point, _parts.clock.nowUtc()); });
  }
}

void MapCard::refreshLayers() {
  if (!_map) return;
  // The location marker is left out: it repaints on its own when the thinned positions change.
  for (auto* layer : _stemLayers) layer->requestRepaint();
  if (_markingsLayer) _markingsLayer->requestRepaint();
  if (_pilesLayer) _pilesLayer->requestRepaint();
}

void MapCard::chooseLogCards(services::LogCards mode) { _controller->chooseLogCards(mode); }

QCoro::Task<> MapCard::editGroups() {
  if (!_controller->organizationId() || !_parts.groupingDialog) co_return;
  // The card may be destroyed while the dialog or the save is pending. After each wait the guard
  // has to be checked before any member is used.
  QPointer<MapCard> self(this);
  auto editing = _parts.groupingDialog(this, _controller->groups(), _controller->objectProducts());
  auto groups = co_await std::move(editing);
  // No value means cancelled. An empty list of groups is a value and is saved.
  if (!self || !groups) co_return;
  try {
    auto saving = _controller->saveGroups(std::move(*groups));
    co_await std::move(saving);
  } catch (const std::exception& e) {
    // A save that succeeds touches nothing of the card afterwards, so only the failure path needs
    // this check.
    if (!self) co_return;
    _parts.log.w("map card: the assortment groups could not be saved", std::string(e.what()));
    // Without message bars around the card, the log entry above is the only trace of the failure.
    if (auto* bars = shell::MessageBars::of(this)) {
      bars->show({i18n::t("assortment.saveFailed", {i18n::errorText(e)}), shell::MessageKind::error,
                  shell::MessageBar::kFailureDuration});
    }
  }
}

}  // namespace ui::workspace
