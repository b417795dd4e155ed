#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "services/forwarding/assortments.h"
#include "ui/map/map_menu_button.h"

class QAction;
class QLabel;

namespace ui::workspace {

// The assortment menu of the map card: a filter button (white at 54 %
// with no key chosen; amber with the number of chosen keys beside it) that
// opens a menu 4 pixels below: a hint, "All assortments" (checked when no
// key is chosen; chooses none), one check item per offered assortment with
// its check box and colour dot side by side, its name and log count
// (toggles its key), a divider and
// "Group assortments…" (calls the grouping callback and closes the menu).
// The check items keep the menu open.
class AssortmentFilter : public QWidget {
  Q_OBJECT
 public:
  using Keys = std::set<std::string>;
  using OnChange = std::function<void(Keys chosen)>;
  using OnGroup = std::function<void()>;

  AssortmentFilter(std::vector<services::Assortment> assortments, Keys chosen, OnChange onChange, OnGroup onGroup,
                   QWidget* parent = nullptr);

  void setAssortments(std::vector<services::Assortment> assortments);
  void setChosen(Keys chosen);
  const Keys& chosen() const { return _chosen; }

  MapMenuButton* button() const { return _button; }
  QMenu* menu() const { return _menu; }
  QAction* allItem() const { return _all; }
  // The check item of the assortment at `index` of the offered list.
  QAction* item(std::size_t index) const { return _items.at(index); }
  QAction* groupItem() const { return _group; }
  // The item's text, as the menu shows it.
  static QString itemText(const services::Assortment& assortment);

 private:
  void rebuild();
  void syncState();

  std::vector<services::Assortment> _assortments;
  Keys _chosen;
  OnChange _onChange;
  OnGroup _onGroup;
  StayOpenMenu* _menu;
  MapMenuButton* _button;
  QLabel* _hint = nullptr;
  QAction* _all = nullptr;
  std::vector<QAction*> _items;
  QAction* _group = nullptr;
};

}  // namespace ui::workspace
