#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "forestry_map/layer.h"
#include "forestry_map/projection.h"
#include "forestry_map/tiles/orthophoto_tiles.h"
#include "forestry_map/tiles/tile_selector.h"
#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/timer.h"

class QMenu;

namespace forestry_map {

class MapWidget;
class SwitchableTileLayer;
class TileServices;

// The key (object name) of the map element inside both views.
inline constexpr const char* kMapViewKey = "map_view";

// The English texts of the map views ("map.location", "map.centerMapHere",
// "map.setCurrentLocation"), then those of the tile layers.
QString englishMapViewText(const char* id);

// One entry of a map's right-click menu: its text and what choosing it does
// (after the menu closed).
struct MapMenuEntry {
  QString text;
  std::function<void()> chosen;
};

// The right-click menu's first entry: "Location: " and the point's latitude
// and longitude with two decimals ("Location: 63.12, 15.99").
QString locationMenuText(const LatLng& point, const TileTextLookup& texts);

// What the map views share: the program's tile services, the clock and
// timers for animations, the texts and the console of their diagnostics.
struct MapViewServices {
  TileServices& tiles;
  foundation::Clock& clock = foundation::Clock::system();
  foundation::TimerFactory& timers = foundation::TimerFactory::system();
  TileTextLookup texts = englishMapViewText;
  foundation::ConsoleWriter console = foundation::stdoutConsole();
};

// The map of the object map card: the switchable base map with overlays at
// the bottom, the host's layers above it in their order, a right-click menu
// with the location and the host's entries, and trackpad zoom. It starts
// with `bounds` fitted with 20 pixels of padding.
class ForestryMapView : public QWidget {
  Q_OBJECT

 public:
  // Receives the right-clicked point; returns the host's menu entries.
  using ContextMenuBuilder = std::function<std::vector<MapMenuEntry>(const LatLng& point)>;

  struct Config {
    // Gestures with animations (the card passes it off in lightweight mode):
    // without it a swipe does not fling and a double tap zooms at once.
    bool animate = true;
    LatLngBounds bounds;
    // Drawn above the tiles, first at the bottom. The view owns them.
    std::vector<std::unique_ptr<Layer>> hostLayers;
    // The view's object name (none: "forestryMapView").
    QString key;
    std::function<void(const LatLng& point)> onTap;
    OrthophotoTilesRef orthophoto;
    ContextMenuBuilder contextMenu;
    std::string terrainTilesUrl;
    // Space under the attribution line.
    QMargins attributionPadding;
    // Radius of the rounded corners the view is clipped to (0: square).
    double cornerRadius = 0;
  };

  static constexpr double kFitPadding = 20;
  static constexpr int kMenuEntryHeight = 48;
  static constexpr int kRoundedAttributionPadding = 30;
  static constexpr double kRoundedCornerRadius = 8;

  ForestryMapView(MapViewServices services, Config config, QWidget* parent = nullptr);
  ~ForestryMapView() override;

  // The card's form: at least 30 pixels of attribution padding at the
  // bottom (a host whose own controls take the bottom edge asks for more in
  // `config`) and corners rounded with radius 8.
  static std::unique_ptr<ForestryMapView> roundedCorners(MapViewServices services, Config config,
                                                         QWidget* parent = nullptr);

  MapWidget* map() const { return _map; }
  SwitchableTileLayer* tileLayer() const { return _tiles; }
  // The host layers, bottom to top.
  const std::vector<Layer*>& hostLayers() const { return _hostLayers; }
  // Replaces the host layers (the old ones are deleted).
  void setHostLayers(std::vector<std::unique_ptr<Layer>> layers);
  const Config& config() const { return _config; }
  double cornerRadius() const { return _config.cornerRadius; }
  // The open right-click menu, if any.
  QMenu* contextMenu() const { return _menu.data(); }

  // Opens the right-click menu for `point` at the screen position `global`
  // (what a right click does).
  void openContextMenu(const LatLng& point, const QPoint& global);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateMask();

  MapViewServices _services;
  Config _config;
  MapWidget* _map = nullptr;
  SwitchableTileLayer* _tiles = nullptr;
  std::vector<Layer*> _hostLayers;
  QPointer<QMenu> _menu;
};

// Builds and opens a map's right-click menu at `global`: the location entry,
// then `entries`, each 48 pixels high; choosing one closes the menu first.
QMenu* openMapContextMenu(const LatLng& point, const QPoint& global, const std::vector<MapMenuEntry>& entries,
                          const TileTextLookup& texts, QWidget* owner);

}  // namespace forestry_map
