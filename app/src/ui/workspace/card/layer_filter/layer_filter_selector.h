#pragma once

#include <functional>
#include <map>

#include <QPointer>
#include <QWidget>

#include "forestry_map/layer.h"
#include "ui/workspace/card/layer_filter/layer_filter_bloc.h"
#include "ui/map/map_menu_button.h"

class QAction;

namespace ui::workspace {

// The layer menu: a button (tooltip "Layer Filter") that opens a menu of
// one check item per layer in declared order, checked when the switches
// turn the layer on. Choosing an item calls the change callback with the
// layer and the opposite of its current value; the menu stays open.
class LayerFilterSelector : public QWidget {
  Q_OBJECT
 public:
  using OnChange = std::function<void(LayerType layer, bool value)>;

  LayerFilterSelector(LayerSwitches switches, OnChange onChange, QWidget* parent = nullptr);

  void setSwitches(LayerSwitches switches);
  const LayerSwitches& switches() const { return _switches; }

  MapMenuButton* button() const { return _button; }
  QMenu* menu() const { return _menu; }
  QAction* item(LayerType layer) const { return _items.at(layer); }

 private:
  void relabel();
  void syncChecks();
  bool isOn(LayerType layer) const;

  LayerSwitches _switches;
  OnChange _onChange;
  StayOpenMenu* _menu;
  MapMenuButton* _button;
  std::map<LayerType, QAction*> _items;
};

// The layer menu over a map: places a LayerFilterSelector 8 pixels in from
// the map's right edge, 48 from the top (right under the map's own tile
// button, which takes 8 to 48), shows the holder's switches and turns each
// choice into a user's LayerFilterEvent. Draws nothing itself.
class LayerFilterLayer : public forestry_map::Layer {
  Q_OBJECT
 public:
  static constexpr int kTop = mapColumnTop(1);
  static constexpr int kRight = 8;

  explicit LayerFilterLayer(LayerFilterBloc& bloc, QObject* parent = nullptr);
  ~LayerFilterLayer() override;

  void paint(QPainter&, const forestry_map::Camera&) override {}
  void attached(forestry_map::MapWidget& map) override;
  void detached(forestry_map::MapWidget& map) override;

  // The selector while the layer is on a map.
  LayerFilterSelector* selector() const { return _selector; }

 private:
  QPointer<LayerFilterBloc> _bloc;
  QPointer<LayerFilterSelector> _selector;
};

}  // namespace ui::workspace
