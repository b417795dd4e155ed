#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QAbstractScrollArea>
#include <QPointer>

#include "foundation/logger.h"
#include "services/harvest_object/harvest_mirror.h"
#include "shared_kernel/harvest_object.h"

class QLabel;

namespace services {
class HarvestMirror;
}

namespace ui {

// One cell of the HPR grid: the object's map card filling it, under a bar
// across the top with the object name (white, medium weight, cut off with
// an ellipsis) on black at 60 %. A cell is reused for another object: it
// takes that object's name and card; an object map card stays and is
// handed the new object, any other card goes.
class HprGridCell : public QWidget {
  Q_OBJECT
 public:
  HprGridCell(const QString& name, QWidget* card, QWidget* parent = nullptr);

  // Shows another object: its name, and its card (none: "No harvest
  // object"). The card held until now is disposed unless it is `card`.
  void showObject(const QString& name, QWidget* card);
  // A cell put aside (until it shows another object): an object map card
  // lets go of its object and stays for the next one; any other card is
  // disposed.
  void dropCard();

  // None while the cell is put aside, but an object map card.
  QWidget* card() const { return _card; }
  QLabel* bar() const { return _bar; }
  const QString& name() const { return _name; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void takeCard(QWidget* card);
  // The bar's text is cut to the width only when the name or the width
  // changes, not at every move.
  void fitBar();
  // Tells a map card how much of its top the bar covers: its log cards
  // keep clear of it.
  void coverCard();

  QString _name;
  QWidget* _card = nullptr;
  QLabel* _bar;
  int _fittedWidth = -1;
};

// The HPR page's Grid tab: every cached harvest object as a cell of a grid
// whose cells are at most 500 pixels wide and exactly 200 high, without
// spacing, following the local mirror live; a progress indicator until the
// first list. The grid is virtualised: only the cells of the rows in view
// and of one row next to them follow an object; a cell scrolled away lets
// its card go idle (an object map card stops following its object and
// drops its stems) and is reused, with its card, for an object scrolled
// in, so the grid holds no more cells and cards than the rows in view and
// one more take. Object map cards show in their compact form.
class HprGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int kMaxCellWidth = 500;
  static constexpr int kCellHeight = 200;

  // Makes the map card of an object and its first sub-object (none without
  // one). Empty: each cell holds a light placeholder.
  using CardFactory = std::function<QWidget*(shared_kernel::HarvestObjectId,
                                             std::optional<shared_kernel::HarvestSubObjectId>, QWidget* parent)>;

  HprGrid(services::HarvestMirror& organization, CardFactory makeCard,
          foundation::Logger& log = foundation::logger(), QWidget* parent = nullptr);
  ~HprGrid() override;

  bool isLoading() const { return !_listed; }
  const std::vector<services::HarvestObjectWithSubObjects>& objects() const { return _objects; }
  int columns() const;
  int rows() const;
  // The cells that hold a live card, by index in the list.
  std::vector<int> liveIndexes() const;
  HprGridCell* cellAt(int index) const;
  // The cells at least partly in view.
  int visibleCellCount() const;
  // The list order's index range kept live: the rows in view and one more.
  std::pair<int, int> liveRows() const;

 signals:
  void listed(int count);
  // The live cells changed (after scrolling, resizing or a new list).
  void cellsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct Live {
    std::int64_t objectId = 0;
    std::optional<std::int64_t> subObjectId;
    QPointer<HprGridCell> cell;
  };
  void show(const std::vector<services::HarvestObjectWithSubObjects>& objects);
  void layoutCells();
  double cellWidth() const;
  QWidget* makeCard(const services::HarvestObjectWithSubObjects& object);
  // Hands an object map card the object in place; false for any other card.
  bool reuseCard(QWidget* card, const services::HarvestObjectWithSubObjects& object);

  CardFactory _makeCard;
  foundation::Logger& _log;
  std::unique_ptr<QObject> _watch;
  std::vector<services::HarvestObjectWithSubObjects> _objects;
  bool _listed = false;
  QWidget* _progress = nullptr;
  std::map<int, Live> _live;
  // Every cell made, owned by the grid: those in `_live` and the spare ones.
  std::vector<HprGridCell*> _cells;
  std::vector<HprGridCell*> _spare;
};

}  // namespace ui
