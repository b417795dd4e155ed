/*
 * Builds the map widget with its layers and connects taps, right clicks and corner clipping to the
 * host's configuration. Layers are added from the bottom up: the switchable tiles in the
 * constructor, then the host's layers through setHostLayers(), which can later replace only its
 * own. A right click passes from the map through openContextMenu(), which gathers the host's
 * entries, to openMapContextMenu(), which builds the popup. The map widget owns the layers, and
 * the view keeps plain pointers to them.
 */
#include "forestry_map/views/forestry_map_view.h"

#include <algorithm>
#include <cstring>

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "forestry_map/map_widget.h"
#include "forestry_map/tiles/switchable_tile_layer.h"

namespace forestry_map {

namespace {

// One entry of a map's right-click menu: its text on a row 48 pixels high.
class MapMenuRow : public QWidget {
 public:
  MapMenuRow(QString text, std::function<void()> chosen, QWidget* parent)
      : QWidget(parent), _text(std::move(text)), _chosen(std::move(chosen)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setFixedHeight(ForestryMapView::kMenuEntryHeight);
    // Text width plus 16 pixels on the left and 24 on the right: a text of 100 pixels needs 140.
    // Painting leaves it 140 - 32 = 108, so it fits.
    setMinimumWidth(16 + fontMetrics().horizontalAdvance(_text) + 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (underMouse()) p.fillRect(rect(), palette().color(QPalette::Midlight));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(16, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Only a left release inside the row counts, so dragging off the row before letting go chooses
    // nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _chosen) _chosen();
  }
  // The highlight depends on underMouse(), so entering and leaving must each trigger a repaint.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  QString _text;
  std::function<void()> _chosen;
};

}  // namespace

// Map texts are searched first and any other id goes on to the tile texts. `id` must not be null,
// as strcmp() reads it.
QString englishMapViewText(const char* id) {
  struct Entry {
    const char* id;
    const char* text;
  };
  constexpr Entry kTexts[] = {
      {"map.location", "Location: "},
      {"map.setCurrentLocation", "Set as current location"},
      {"map.centerMapHere", "Center Map Here"},
  };
  for (const auto& entry : kTexts) {
    if (std::strcmp(entry.id, id) == 0) return QString::fromUtf8(entry.text);
  }
  return englishTileText(id);
}

QString locationMenuText(const LatLng& point, const TileTextLookup& texts) {
  // An empty lookup falls back to English. The numbers always use a decimal point, whatever the
  // system's locale.
  const TileTextLookup& lookup = texts ? texts : TileTextLookup(englishMapViewText);
  return lookup("map.location") + QString::number(point.latitude, 'f', 2) + QStringLiteral(", ") +
         QString::number(point.longitude, 'f', 2);
}

QMenu* openMapContextMenu(const LatLng& point, const QPoint& global, const std::vector<MapMenuEntry>& entries,
                          const TileTextLookup& texts, QWidget* owner) {
  auto* menu = new QMenu(owner);
  menu->setObjectName(QStringLiteral("mapContextMenu"));
  // popup() returns while the menu is still open, so the menu lives on the heap and deletes itself
  // once closed. A caller that keeps the pointer needs a guarded one.
  menu->setAttribute(Qt::WA_DeleteOnClose, true);
  menu->setStyleSheet(QStringLiteral("QMenu { background: palette(window); padding: 4px 0px;"
                                     " border: 1px solid palette(mid); }"));
  auto addRow = [menu](const QString& text, std::function<void()> chosen) {
    auto* action = new QWidgetAction(menu);
    auto* row = new MapMenuRow(text,
                               [menu, chosen = std::move(chosen)] {
                                 // Closing only schedules the deletion, so the menu and this
                                 // function still exist while `chosen` runs.
                                 menu->close();
                                 if (chosen) chosen();
                               },
                               menu);
    action->setDefaultWidget(row);
    // The row paints its own text; this copy makes it readable from the action as well.
    action->setText(text);
    menu->addAction(action);
  };
  // The location row has no action of its own: clicking it just closes the menu.
  addRow(locationMenuText(point, texts), {});
  for (const auto& entry : entries) addRow(entry.text, entry.chosen);
  menu->popup(global);
  return menu;
}

ForestryMapView::ForestryMapView(MapViewServices services, Config config, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _config(std::move(config)) {
  if (!_services.texts) _services.texts = englishMapViewText;
  setObjectName(_config.key.isEmpty() ? QStringLiteral("forestryMapView") : _config.key);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Zoom 5 on the centre is only a starting camera, until the fit requested below takes effect.
  _map = new MapWidget(_services.clock, _services.timers, Camera(_config.bounds.centre(), 5), this);
  _map->setObjectName(QString::fromLatin1(kMapViewKey));
  _map->setGestures(MapGestures::animated(_config.animate));
  layout->addWidget(_map);
  const double pad = kFitPadding;
  _map->controller().fitBoundsWhenReady(_config.bounds, QMarginsF(pad, pad, pad, pad));

  // The switchable layer opens the shared tile cache as soon as it is made.
  _tiles = _map->add(std::make_unique<SwitchableTileLayer>(
      _services.tiles,
      SwitchableTileLayer::Config{TileLayerType::openStreetMap, _config.terrainTilesUrl, _config.orthophoto,
                                  _config.attributionPadding},
      _services.texts));
  // Added after the tile layer so that the host's layers lie above it. The layers are moved out,
  // which leaves config().hostLayers empty from here on.
  setHostLayers(std::move(_config.hostLayers));

  connect(_map, &MapWidget::tapped, this, [this](const LatLng& point) {
    if (_config.onTap) _config.onTap(point);
  });
  connect(_map, &MapWidget::secondaryTapped, this,
          [this](const LatLng& point, const QPoint& global) { openContextMenu(point, global); });
  updateMask();
}

// Left to the QWidget destructor, the map would be deleted only after _config and _services are
// gone.
ForestryMapView::~ForestryMapView() {
  // The layers and their loads go before anything they use.
  delete _map;
  _map = nullptr;
}

std::unique_ptr<ForestryMapView> ForestryMapView::roundedCorners(MapViewServices services, Config config,
                                                                 QWidget* parent) {
  // The larger bottom padding wins: 0 becomes 30, while 45 stays 45. The other three sides are set
  // to 0.
  config.attributionPadding =
      QMargins(0, 0, 0, std::max(config.attributionPadding.bottom(), kRoundedAttributionPadding));
  config.cornerRadius = kRoundedCornerRadius;
  return std::make_unique<ForestryMapView>(std::move(services), std::move(config), parent);
}

void ForestryMapView::setHostLayers(std::vector<std::unique_ptr<Layer>> layers) {
  // Removing a layer deletes it, so the pointers are cleared before new ones are stored.
  for (Layer* old : _hostLayers) _map->removeLayer(old);
  _hostLayers.clear();
  for (auto& layer : layers) {
    // Null entries are skipped, so hostLayers() can be shorter than the list passed in.
    if (layer) _hostLayers.push_back(_map->addLayer(std::move(layer)));
  }
}

void ForestryMapView::openContextMenu(const LatLng& point, const QPoint& global) {
  if (_services.console) _services.console("onSecondaryTap point: " + point.toString());
  // An earlier menu is closed before the host is asked for entries, so at most one stays open. The
  // guarded pointer becomes null by itself when a menu is deleted.
  if (_menu) _menu->close();
  std::vector<MapMenuEntry> entries;
  // Entries are built anew for each click, because they may depend on the point.
  if (_config.contextMenu) entries = _config.contextMenu(point);
  _menu = openMapContextMenu(point, global, entries, _services.texts, this);
}

void ForestryMapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateMask();
}

void ForestryMapView::updateMask() {
  // A radius of 0 leaves the view square, with no mask at all.
  if (_config.cornerRadius <= 0) return;
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), _config.cornerRadius, _config.cornerRadius);
  // The mask has the widget's current size, so it must be rebuilt after each resize. It cuts off
  // mouse input in the corners as well as painting.
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace forestry_map
