/*
 * Draws a map's switchable base with overlays on top, and credits their sources in a line over the
 * map. Changes from the host, the menu or the late arrival of the cached tile provider all end in
 * one rebuild step, which compares what is wanted with what was built and replaces just the parts
 * that differ. Painting and camera moves then go through the resulting child layers, bottom to
 * top. The last camera is remembered, so that layers built later start with the current view. The
 * menu and the no-coverage notice are widgets made when the layer is attached to a map; before
 * that, the steps that update them do nothing.
 */
#include "forestry_map/tiles/switchable_tile_layer.h"

#include <algorithm>
#include <functional>

#include <QDate>
#include <QEvent>
#include <QPainter>

#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/sweden_orthophoto_layer.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_provider.h"
#include "forestry_map/tiles/tile_services.h"
#include "forestry_map/tiles/tile_source.h"

namespace forestry_map {

namespace {

// The leading 0xAD is the alpha, so the map shows faintly through the box.
constexpr QRgb kAttributionBox = 0xAD222222;
const QString kStreetMapAttribution = QStringLiteral("© OpenStreetMap contributors");
const QString kLantmateriet = QStringLiteral("© Lantmäteriet");
const QString kSkogsstyrelsen = QStringLiteral("© Skogsstyrelsen");
// Street-map tiles exist up to this zoom; deeper views enlarge them.
constexpr int kStreetMapMaxZoom = 19;
constexpr int kTerrainMaxZoom = 17;

// The notice over the map, read again from the texts on a language switch;
// `bottom` tells how far above the map's bottom edge it stands.
class NoCoverageNotice : public QLabel {
 public:
  NoCoverageNotice(TileTextLookup texts, std::function<int()> bottom)
      : _texts(std::move(texts)), _bottom(std::move(bottom)) {
    // The style sheet below selects by this name; the two must change together.
    setObjectName(QStringLiteral("noCoverageNotice"));
    // Clicks and drags go through the notice to the map beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_StyledBackground);
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel#noCoverageNotice { background: rgba(34, 34, 34, 235); color: white;"
                                 " font-weight: bold; border-radius: 8px; padding: 10px 16px; }"));
    // The label is still hidden and without a parent here, so this sets the text and places
    // nothing.
    relabel();
  }

  // Centred above the attribution line, under the map's other controls
  // (panels, bars, buttons).
  void place() {
    // Without a map as parent there is nothing to stand on, so the parent must be set before the
    // notice is placed.
    auto* map = qobject_cast<MapWidget*>(parentWidget());
    if (!map) return;
    map->addControl(this, Qt::AlignHCenter | Qt::AlignBottom, QMargins(0, 0, 0, _bottom()));
    lower();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) relabel();
  }

 private:
  void relabel() {
    setText(_texts("map.tiles.noCoverage"));
    // Placed again for its new width.
    if (!isHidden()) place();
  }

  TileTextLookup _texts;
  std::function<int()> _bottom;
};

}  // namespace

// Builds at once with whatever is there. If the shared provider is not ready, the first rebuild
// leaves the base empty, and awaitProvider() rebuilds when it comes.
SwitchableTileLayer::SwitchableTileLayer(TileServices& services, Config config, TileTextLookup texts,
                                         QObject* parent)
    : Layer(parent), _services(services), _config(std::move(config)), _texts(std::move(texts)) {
  _baseType = _config.baseType;
  preferPhoto();
  _provider = _services.cachedProviders().current();
  if (!_provider) foundation::startDetached(awaitProvider(this, _lifetime.token()), "SwitchableTileLayer");
  rebuild();
}

// The lifetime ends first, so that a provider wait still under way finds its token dead and leaves
// this object alone. The two widgets may already have gone with the map; their QPointers are then
// null and nothing is deleted twice.
SwitchableTileLayer::~SwitchableTileLayer() {
  _lifetime.end();
  if (_selector) delete _selector.data();
  if (_noCoverage) delete _noCoverage.data();
}

// Static, with the object passed as a plain pointer, because the layer may be destroyed during the
// wait. After the co_await, `self` may be touched only once `alive` has been checked.
QCoro::Task<> SwitchableTileLayer::awaitProvider(SwitchableTileLayer* self, foundation::Lifetime::Token alive) {
  auto creating = self->_services.cachedProviders().create();
  auto provider = co_await std::move(creating);
  if (!alive) co_return;
  self->_provider = std::move(provider);
  self->rebuild();
}

bool SwitchableTileLayer::swedenAvailable() const {
  return _config.orthophoto && !_config.orthophoto->coverages.empty();
}

// Moves from the street map to the Swedish photo and nowhere else: a configured black or German
// base stays, and so does whatever the operator chose.
void SwitchableTileLayer::preferPhoto() {
  if (!_operatorChose && swedenAvailable() && _baseType == TileLayerType::openStreetMap) {
    _baseType = TileLayerType::swedenOrthophoto;
  }
}

// The new config's baseType is not taken over: the current base stays unless preferPhoto() moves
// it. An existing Swedish layer gets the new tiles in place, and rebuild() then drops it if there
// are none.
void SwitchableTileLayer::setConfig(Config config) {
  _config = std::move(config);
  preferPhoto();
  if (_sweden) _sweden->setTiles(_config.orthophoto);
  rebuild();
}

// Even choosing the type already shown counts as a choice, and from then on preferPhoto() changes
// nothing.
void SwitchableTileLayer::chooseBaseType(TileLayerType type) {
  _operatorChose = true;
  _baseType = type;
  rebuild();
}

void SwitchableTileLayer::toggleOverlay(OverlayLayerType type) {
  // erase() returns how many entries it removed: 1 means the overlay was on and is now off, 0
  // means it was off and is inserted.
  if (!_overlays.erase(type)) _overlays.insert(type);
  rebuild();
}

// Makes the street map that also lies under both photo bases, and watches whether its tiles
// arrive. The `loaded` flag is shared by the two handlers and belongs to this one layer, so a
// newly built street map starts without the history of the last.
std::unique_ptr<TileLayer> SwitchableTileLayer::streetMap() {
  TileLayerOptions options;
  options.maxNativeZoom = kStreetMapMaxZoom;
  options.panBuffer = 10;
  options.keepBuffer = 10;
  auto layer = std::make_unique<TileLayer>(
      UrlTileSource::xyz(_services.hosts().streetMap + "/{z}/{x}/{y}.png", _provider), _services.decoded(), options);
  // Unreachable while its tiles fail and none has come.
  auto loaded = std::make_shared<bool>(false);
  connect(layer.get(), &TileLayer::tileLoaded, this, [this, loaded] {
    *loaded = true;
    setStreetMapUnreachable(false);
  });
  // A failure after the first loaded tile is ignored: the server was reached, and single tiles may
  // still fail.
  connect(layer.get(), &TileLayer::tileFailed, this, [this, loaded] {
    if (!*loaded) setStreetMapUnreachable(true);
  });
  return layer;
}

void SwitchableTileLayer::setStreetMapUnreachable(bool unreachable) {
  // Tiles load and fail in numbers; the signal goes out only when the state really changes.
  if (unreachable == _streetUnreachable) return;
  _streetUnreachable = unreachable;
  emit streetMapUnreachableChanged(unreachable);
}

// Passes the child's repaint requests on as this layer's own. The child also gets the last known
// camera, as it would otherwise wait for the next move to learn the view.
void SwitchableTileLayer::adopt(Layer* layer) {
  connect(layer, &Layer::repaintRequested, this, qOverload<>(&Layer::requestRepaint));
  if (_camera) layer->cameraChanged(*_camera);
}

// Brings the built layers in line with the chosen base, overlays, config and provider. It may be
// called after any change, since parts whose inputs are the same are left alone.
void SwitchableTileLayer::rebuild() {
  if (_baseType != TileLayerType::swedenOrthophoto || !_config.orthophoto) _sweden.reset();
  // Layers that stay the same are kept, with their loads.
  const auto base = std::make_pair(_baseType, _provider.get());
  // The provider is part of the key. Built without one, the key is {type, null} and the base stays
  // empty; when the provider arrives, the key differs and the same type is built properly.
  if (_builtBase != base) {
    _base.clear();
    _blackSurface = false;
    // The old street map's failures say nothing about the one built next.
    setStreetMapUnreachable(false);
    _builtBase = base;
    if (_provider) {
      switch (_baseType) {
        case TileLayerType::openStreetMap: _base.push_back(streetMap()); break;
        case TileLayerType::black: _blackSurface = true; break;
        case TileLayerType::germanyOrthophoto:
          // First in the list and so painted lowest: it shows wherever no state's photo covers it.
          _base.push_back(streetMap());
          for (const auto& state : germanStateOrthophotos()) {
            WmsOptions wms{state.wmsUrl(_services.hosts()), {state.layer}, state.version};
            TileLayerOptions options;
            options.maxNativeZoom = kStreetMapMaxZoom;
            _base.push_back(std::make_unique<TileLayer>(UrlTileSource::wms(wms, _provider, state.boxes),
                                                        _services.decoded(), options));
          }
          break;
        // Just the street map beneath; the photo itself is held in _sweden, so that new tiles can
        // be set on it without a rebuild of the base.
        case TileLayerType::swedenOrthophoto: _base.push_back(streetMap()); break;
      }
      for (auto& layer : _base) adopt(layer.get());
    }
  }
  if (_provider && _baseType == TileLayerType::swedenOrthophoto && _config.orthophoto && !_sweden) {
    _sweden = std::make_unique<SwedenOrthophotoLayer>(_config.orthophoto, _services);
    adopt(_sweden.get());
  }

  // A new terrain address drops all overlay layers, not just the terrain ones; the loop below
  // makes the switched-on ones again.
  if (_builtTerrainUrl != _config.terrainTilesUrl) {
    _overlayLayers.clear();
    _builtTerrainUrl = _config.terrainTilesUrl;
  }
  // Switched-off overlays go first, then missing ones are added. An overlay that stays on keeps
  // its layer and the tiles it is loading.
  std::erase_if(_overlayLayers, [this](const auto& entry) { return !_overlays.contains(entry.first); });
  for (const auto type : _overlays) {
    if (_overlayLayers.contains(type)) continue;
    const OverlaySource source = overlaySource(type);
    TileLayerOptions options;
    options.minZoom = overlayMinZoom(type);
    std::shared_ptr<TileSource> tiles;
    if (const auto* wms = std::get_if<SkogsstyrelsenWms>(&source)) {
      // Overlays use the plain network source instead of _provider, so they can be built before
      // the cached provider exists.
      tiles = UrlTileSource::wms({wms->wmsUrl(_services.hosts().forestAgency), wms->layers, "1.1.1"},
                                 _services.network());
      options.maxNativeZoom = kStreetMapMaxZoom;
    } else {
      const auto& terrain = std::get<TerrainTiles>(source);
      tiles = UrlTileSource::xyz(terrain.urlTemplate(_config.terrainTilesUrl), _services.network());
      options.maxNativeZoom = kTerrainMaxZoom;
    }
    auto layer = std::make_unique<TileLayer>(std::move(tiles), _services.decoded(), options);
    adopt(layer.get());
    _overlayLayers.emplace(type, std::move(layer));
  }
  updateSelector();
  updateNotice();
  requestRepaint();
  emit rebuilt();
}

// Decides by the chosen base, not by what has been built. The street map and the black surface are
// no photos, so nothing can be missing from them.
bool SwitchableTileLayer::photoMissingIn(const Camera& camera) const {
  switch (_baseType) {
    case TileLayerType::germanyOrthophoto: return germanStatesInView(camera).empty();
    case TileLayerType::swedenOrthophoto:
      return !_config.orthophoto || !_config.orthophoto->isInView(camera.visibleBounds());
    case TileLayerType::openStreetMap:
    case TileLayerType::black: return false;
  }
  return false;
}

void SwitchableTileLayer::updateNotice() {
  if (!_noCoverage) return;
  const bool shown = _camera && _camera->hasSize() && photoMissingIn(*_camera);
  // isHidden() is the opposite of shown, so unequal values mean the notice is already right.
  // Wanted (true) and visible (isHidden false) returns; wanted (true) and hidden (true) goes on to
  // show it.
  if (shown != _noCoverage->isHidden()) return;
  _noCoverage->setVisible(shown);
  // The cast holds because attached() is the one place that sets _noCoverage, and it makes a
  // NoCoverageNotice.
  if (shown) static_cast<NoCoverageNotice*>(_noCoverage.data())->place();
}

// With a text height of 13 and no padding the line reaches 4 + 0 + 13 + 4 = 21, and 21 + 8 is
// below 64, so 64 holds. With a bottom padding of 50 it reaches 71, and the notice stands at 79.
int SwitchableTileLayer::noticeBottom() const { return std::max(kNoticeBottom, attributionReach() + 8); }

void SwitchableTileLayer::updateSelector() {
  if (!_selector) return;
  TileSelector::State state;
  state.current = _baseType;
  state.available.assign(std::begin(kAllOverlays), std::end(kAllOverlays));
  state.switchedOn = _overlays;
  state.swedenOrthophotoAvailable = swedenAvailable();
  _selector->setState(std::move(state));
}

// The order here is the paint order: base, Swedish photo, overlays. The black surface is no layer
// and is missing from the list; paint() fills it itself.
std::vector<Layer*> SwitchableTileLayer::children() const {
  std::vector<Layer*> layers;
  for (const auto& layer : _base) layers.push_back(layer.get());
  if (_sweden && _provider) layers.push_back(_sweden.get());
  // Overlays in their declared order, whatever order they were switched on in.
  for (const auto& [type, layer] : _overlayLayers) layers.push_back(layer.get());
  return layers;
}

// Follows the chosen types rather than the built layers, so the credits stand before the base map
// has its provider. Repeats are dropped: the Swedish photo in view with a terrain overlay on gives
// the Lantmäteriet text once.
QStringList SwitchableTileLayer::attributions(const Camera& camera) const {
  QStringList texts;
  auto add = [&texts](const QString& text) {
    if (!texts.contains(text)) texts << text;
  };
  // The photo bases are credited to the street map too, since it lies under them.
  if (_baseType != TileLayerType::black) add(kStreetMapAttribution);
  if (_baseType == TileLayerType::germanyOrthophoto) {
    const int year = QDate::currentDate().year();
    for (const auto& state : germanStatesInView(camera)) add(state.attribution(year));
  }
  if (_baseType == TileLayerType::swedenOrthophoto && _config.orthophoto &&
      _config.orthophoto->isInView(camera.visibleBounds())) {
    add(kLantmateriet);
  }
  for (const auto type : kAllOverlays) {
    if (!_overlays.contains(type)) continue;
    add(std::holds_alternative<TerrainTiles>(overlaySource(type)) ? kLantmateriet : kSkogsstyrelsen);
  }
  return texts;
}

void SwitchableTileLayer::cameraChanged(const Camera& camera) {
  // Kept for adopt(), which hands it to layers made after this call.
  _camera = camera;
  for (auto* layer : children()) layer->cameraChanged(camera);
  updateNotice();
}

QFont SwitchableTileLayer::attributionFont(QFont font) {
  font.setPixelSize(11);
  return font;
}

// The 12 and 4 added to the text size are margins of 6 at each side and 2 above and below, which
// paintOnTop() takes off again. In a view 600 high, with no padding and a text height of 13, the
// box is 17 high and starts at 600 - 4 - 0 - 17 = 579.
QRect SwitchableTileLayer::lineBox(const QString& line, const QFont& font, const Camera& camera) const {
  const QFontMetrics metrics(font);
  const QMargins& pad = _config.attributionPadding;
  const int width = metrics.horizontalAdvance(line) + 12;
  const int height = metrics.height() + 4;
  return {4 + pad.left(), static_cast<int>(camera.viewSize().height()) - 4 - pad.bottom() - height, width, height};
}

// Must add up the same parts as lineBox(): gap, bottom padding, text height and inner margin. If
// one changes alone, controls placed by this value no longer clear the line.
int SwitchableTileLayer::attributionReach() const {
  const QFontMetrics metrics(attributionFont(_map ? _map->font() : QFont()));
  return 4 + _config.attributionPadding.bottom() + metrics.height() + 4;
}

QRect SwitchableTileLayer::attributionBox(const Camera& camera) const {
  const QStringList texts = attributions(camera);
  if (texts.isEmpty()) return {};
  // In the font the map paints with.
  const QFont font = attributionFont(_map ? _map->font() : QFont());
  return lineBox(texts.join(QStringLiteral(" · ")), font, camera);
}

void SwitchableTileLayer::paint(QPainter& painter, const Camera& camera) {
  if (_blackSurface) painter.fillRect(QRectF(QPointF(0, 0), camera.viewSize()), Qt::black);
  for (auto* layer : children()) {
    // Saved around each child, so that a pen, clip or transform it sets does not leak into the
    // next one.
    painter.save();
    layer->paint(painter, camera);
    painter.restore();
  }
}

void SwitchableTileLayer::paintOnTop(QPainter& painter, const Camera& camera) {
  // Over every layer of the map: stems and lines drawn after the tiles
  // never run across the line.
  const QStringList texts = attributions(camera);
  if (texts.isEmpty()) return;
  painter.save();
  // In the map's font, as attributionBox() measures it.
  painter.setFont(attributionFont(_map ? _map->font() : painter.font()));
  const QString line = texts.join(QStringLiteral(" · "));
  const QRect box = lineBox(line, painter.font(), camera);
  // fromRgba() keeps the alpha; building the QColor straight from the QRgb would make the box
  // opaque.
  painter.fillRect(box, QColor::fromRgba(kAttributionBox));
  // Opaque: white at 70 % over the translucent box over a light map reads
  // at under 4:1.
  painter.setPen(QColor(Qt::white));
  painter.drawText(box.adjusted(6, 2, -6, -2), Qt::AlignLeft | Qt::AlignVCenter, line);
  painter.restore();
}

// Makes the two widgets if they are not there. The selector gets its state before it is shown, and
// the notice starts hidden so that updateNotice() decides, from a camera that may already be
// known.
void SwitchableTileLayer::attached(MapWidget& map) {
  _map = &map;
  if (!_selector) {
    _selector = new TileSelector(_texts);
    connect(_selector, &TileSelector::baseTypeChosen, this, &SwitchableTileLayer::chooseBaseType);
    connect(_selector, &TileSelector::overlayToggled, this, &SwitchableTileLayer::toggleOverlay);
  }
  updateSelector();
  map.addControl(_selector, Qt::AlignTop | Qt::AlignRight, QMargins(8, 8, 8, 8));
  _selector->show();
  if (!_noCoverage) {
    _noCoverage = new NoCoverageNotice(_texts, [this] { return noticeBottom(); });
    // Set here because the notice looks for its map in its parent when it is placed.
    _noCoverage->setParent(&map);
    _noCoverage->hide();
  }
  updateNotice();
}

// Takes the widgets off the map before deleting them. The QPointers turn null, so later updates
// skip them and a new attached() makes fresh ones.
void SwitchableTileLayer::detached(MapWidget& map) {
  if (_selector) {
    map.removeControl(_selector);
    delete _selector.data();
  }
  if (_noCoverage) {
    map.removeControl(_noCoverage);
    delete _noCoverage.data();
  }
  _map = nullptr;
}

}  // namespace forestry_map
