#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QFont>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QLabel>
#include <QStringList>

#include "forestry_map/layer.h"
#include "forestry_map/tiles/orthophoto_tiles.h"
#include "forestry_map/tiles/tile_layer_types.h"
#include "forestry_map/tiles/tile_selector.h"
#include "foundation/lifetime.h"

namespace forestry_map {

class SwedenOrthophotoLayer;
class TileLayer;
class TileProvider;
class TileServices;

// The base map with forest overlays, the attribution line and the layers
// button: the first layer of every forestry map, its attribution line drawn
// over all of the map's layers. The base map appears once
// the shared disk-cached provider is there; overlays load straight from the
// network. While the operator has not chosen a base map, orthophoto tiles
// with coverage switch the street map to the Swedish photo.
class SwitchableTileLayer : public Layer {
  Q_OBJECT

 public:
  struct Config {
    TileLayerType baseType = TileLayerType::openStreetMap;
    // The backend's public terrain storage (hill shade and slope below it).
    std::string terrainTilesUrl;
    OrthophotoTilesRef orthophoto;
    // Extra space under the attribution line.
    QMargins attributionPadding;
  };

  SwitchableTileLayer(TileServices& services, Config config, TileTextLookup texts = englishTileText,
                      QObject* parent = nullptr);
  ~SwitchableTileLayer() override;

  // The host's new configuration (new orthophoto tiles, padding).
  void setConfig(Config config);

  TileLayerType baseType() const { return _baseType; }
  const std::set<OverlayLayerType>& overlays() const { return _overlays; }
  bool operatorChose() const { return _operatorChose; }
  bool hasCachedProvider() const { return static_cast<bool>(_provider); }

  // What the operator does through the menu.
  void chooseBaseType(TileLayerType type);
  void toggleOverlay(OverlayLayerType type);

  // The attribution texts for the camera, in order, without repeats.
  QStringList attributions(const Camera& camera) const;
  // Where the attribution line stands on the map for the camera (empty
  // when there is none): what a host keeps its own notes off.
  QRect attributionBox(const Camera& camera) const;
  // How far up from the map's bottom edge the attribution line reaches (its
  // padding, its 4 pixels of gap and its box), whether a line shows or not:
  // what a host keeps its controls above.
  int attributionReach() const;
  // Whether the base map is an aerial photo of which no coverage lies in
  // the camera's view (the Swedish photo without coverage there, or the
  // German one outside its states): the map then says so in a notice
  // ("map.tiles.noCoverage") centred above the attribution line, over the
  // layers and under the map's other controls.
  bool photoMissingIn(const Camera& camera) const;
  // The notice (none before the layer is on a map).
  QLabel* noCoverageNotice() const { return _noCoverage.data(); }
  static constexpr int kNoticeBottom = 64;
  // How far above the map's bottom edge the notice stands: kNoticeBottom,
  // or 8 pixels above the attribution line where the line reaches higher.
  int noticeBottom() const;
  // The drawn layers, bottom to top (for tests).
  std::vector<Layer*> children() const;
  TileSelector* selector() const { return _selector; }
  SwedenOrthophotoLayer* swedenLayer() const { return _sweden.get(); }
  // The street map could not be reached: its tiles failed and none came
  // since it was built (the map under it is blank).
  bool streetMapUnreachable() const { return _streetUnreachable; }

  void paint(QPainter& painter, const Camera& camera) override;
  // The attribution line, over every layer of the map.
  void paintOnTop(QPainter& painter, const Camera& camera) override;
  void cameraChanged(const Camera& camera) override;
  void attached(MapWidget& map) override;
  void detached(MapWidget& map) override;

 signals:
  // The layer was built again (a new base map, overlays or provider).
  void rebuilt();
  void streetMapUnreachableChanged(bool unreachable);

 private:
  static QFont attributionFont(QFont font);
  QRect lineBox(const QString& line, const QFont& font, const Camera& camera) const;
  bool swedenAvailable() const;
  void preferPhoto();
  void rebuild();
  void updateSelector();
  void updateNotice();
  std::unique_ptr<TileLayer> streetMap();
  void setStreetMapUnreachable(bool unreachable);
  void adopt(Layer* layer);
  static QCoro::Task<> awaitProvider(SwitchableTileLayer* self, foundation::Lifetime::Token alive);

  TileServices& _services;
  Config _config;
  TileTextLookup _texts;
  TileLayerType _baseType = TileLayerType::openStreetMap;
  std::set<OverlayLayerType> _overlays;
  bool _operatorChose = false;
  std::shared_ptr<TileProvider> _provider;
  std::vector<std::unique_ptr<Layer>> _base;
  std::unique_ptr<SwedenOrthophotoLayer> _sweden;
  std::map<OverlayLayerType, std::unique_ptr<TileLayer>> _overlayLayers;
  // What the base layers were built for (kept while it stays the same).
  std::optional<std::pair<TileLayerType, TileProvider*>> _builtBase;
  std::string _builtTerrainUrl;
  bool _blackSurface = false;
  bool _streetUnreachable = false;
  std::optional<Camera> _camera;
  QPointer<TileSelector> _selector;
  QPointer<QLabel> _noCoverage;
  QPointer<MapWidget> _map;
  foundation::Lifetime _lifetime;
};

}  // namespace forestry_map
