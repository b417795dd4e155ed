#pragma once

#include <functional>
#include <set>
#include <vector>

#include <QPointer>
#include <QToolButton>

#include "forestry_map/tiles/tile_layer_types.h"

#include <QMenu>

namespace forestry_map {

// The lookup of the map's own texts by id ("map.tiles.layers", ...); the
// host hands in the application's. englishTileText is the fallback.
using TileTextLookup = std::function<QString(const char* id)>;
QString englishTileText(const char* id);

// The layers button in the top-right corner of a map: a layers icon on a
// translucent dark rounded square, tooltip "Layers". Pressing it opens the
// menu of base maps (the Swedish photo only when available) and overlays;
// choosing an entry closes the menu and reports the choice.
class TileSelector : public QToolButton {
  Q_OBJECT

 public:
  struct State {
    TileLayerType current = TileLayerType::openStreetMap;
    std::vector<OverlayLayerType> available;
    std::set<OverlayLayerType> switchedOn;
    bool swedenOrthophotoAvailable = false;
  };

  explicit TileSelector(TileTextLookup texts = englishTileText, QWidget* parent = nullptr);
  ~TileSelector() override;

  void setState(State state);
  const State& state() const { return _state; }
  void setTexts(TileTextLookup texts);

  // Opens the menu (what a press does); the open menu while it is shown.
  void openMenu();
  QMenu* menu() const { return _menu; }

  // A glove's target: 44 pixels (9 mm on the cab screen).
  static constexpr int kSize = 44;

  // Its own size, whatever least size a style sheet gives it.
  QSize sizeHint() const override { return {kSize, kSize}; }
  QSize minimumSizeHint() const override { return {kSize, kSize}; }

 signals:
  void baseTypeChosen(forestry_map::TileLayerType type);
  void overlayToggled(forestry_map::OverlayLayerType type);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QMenu* buildMenu();

  TileTextLookup _texts;
  State _state;
  QPointer<QMenu> _menu;
};

}  // namespace forestry_map
