/*
 * Lays out harvest objects in rows of cells, with widgets only for the rows near the view. A new
 * list, a resize and a scroll all lead to layoutCells, which first moves cells that no longer fit
 * to a spare list, then fills the live range from the spares before it makes new cells. Live
 * entries are keyed by list index and compared by object and first sub-object id, so a new list
 * keeps the cells whose ids still match. Each cell is the parent of its card and keeps the name
 * bar above it.
 */
#include "ui/hpr/hpr_grid.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "i18n/texts.h"
#include "ui/workspace/card/map_card.h"

namespace ui {

namespace {

// What a cell shows when no map card is made: the object's place, dark.
QWidget* placeholderCard(QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("hprCardPlace"));
  card->setStyleSheet(QStringLiteral("#hprCardPlace { background: #3a4a38; border: 1px solid #22281f; }"));
  return card;
}

}  // namespace

HprGridCell::HprGridCell(const QString& name, QWidget* card, QWidget* parent) : QWidget(parent), _name(name) {
  _bar = new QLabel(this);
  _bar->setContentsMargins(8, 4, 8, 4);
  _bar->setObjectName(QStringLiteral("hprCellBar"));
  // Black at 60 % under white text, whatever the theme.
  _bar->setStyleSheet(QStringLiteral("#hprCellBar { background: rgba(0, 0, 0, 153); color: white; }"));
  QFont font = _bar->font();
  font.setWeight(QFont::Medium);
  _bar->setFont(font);
  _bar->setVisible(!name.isEmpty());
  // Comes last because takeCard raises and measures the bar. The bar has no text yet: the first
  // resize event sets it, since _fittedWidth starts at -1.
  takeCard(card);
}

void HprGridCell::showObject(const QString& name, QWidget* card) {
  takeCard(card);
  if (name != _name) {
    _name = name;
    // No real width equals -1, so fitBar cuts the new name even when the cell's width is
    // unchanged.
    _fittedWidth = -1;
  }
  _bar->setVisible(!_name.isEmpty());
  fitBar();
  // takeCard has already reported the covered top, but with the bar's former visibility and
  // height, so it is reported again here.
  coverCard();
}

void HprGridCell::dropCard() {
  if (auto* mapCard = qobject_cast<workspace::MapCard*>(_card)) {
    mapCard->release();
    return;
  }
  delete _card;
  _card = nullptr;
}

void HprGridCell::takeCard(QWidget* card) {
  // layoutCells hands a reused map card back to the cell that already holds it. Returning here
  // keeps the delete below from destroying it.
  if (card && card == _card) {
    _card->show();
    _bar->raise();
    coverCard();
    return;
  }
  delete _card;
  if (!card) {
    // A cell without an object.
    auto* empty = new QLabel(i18n::t("hpr.noObject"), this);
    empty->setAlignment(Qt::AlignCenter);
    card = empty;
  }
  _card = card;
  // Taking a new parent hides a widget and stacks it above its siblings, so the card is then shown
  // and the bar raised over it.
  _card->setParent(this);
  _card->setGeometry(rect());
  _card->show();
  _bar->raise();
  coverCard();
}

void HprGridCell::coverCard() {
  if (auto* mapCard = qobject_cast<workspace::MapCard*>(_card)) {
    // isHidden looks at the bar's own setting, whereas isVisible would also be false while the
    // cell itself is not shown. bottom() is the last pixel row inside the bar: a bar 28 high at
    // the top gives 27 + 1 = 28.
    mapCard->setCoveredTop(_bar->isHidden() ? 0 : _bar->geometry().bottom() + 1);
  }
}

void HprGridCell::fitBar() {
  if (width() == _fittedWidth) return;
  _fittedWidth = width();
  // The 16 is the bar's left and right margins, 8 each; the 8 added to the font height below is
  // its top and bottom margins, 4 each.
  const int textWidth = std::max(0, width() - 16);
  _bar->setText(_bar->fontMetrics().elidedText(_name, Qt::ElideRight, textWidth));
  _bar->setGeometry(0, 0, width(), _bar->fontMetrics().height() + 8);
}

void HprGridCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_card) _card->setGeometry(rect());
  fitBar();
  coverCard();
}

HprGrid::HprGrid(services::HarvestMirror& organization, CardFactory makeCard, foundation::Logger& log,
                 QWidget* parent)
    : QAbstractScrollArea(parent), _makeCard(std::move(makeCard)), _log(log) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(40);

  _progress = new QWidget(viewport());
  auto* column = new QVBoxLayout(_progress);
  auto* bar = new QProgressBar(_progress);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedWidth(120);
  column->addStretch(1);
  column->addWidget(bar, 0, Qt::AlignCenter);
  column->addStretch(1);

  // Followed last, since show uses the progress widget and the scroll bar set up above.
  _watch = organization.followHarvestObjects([this](const services::HarvestMirror::Objects& objects) { show(objects); });
}

HprGrid::~HprGrid() {
  // The cells and their cards go before the watch and the factory's parts.
  _live.clear();
  _spare.clear();
  for (auto* cell : _cells) delete cell;
  _cells.clear();
}

void HprGrid::show(const std::vector<services::HarvestObjectWithSubObjects>& objects) {
  _objects = objects;
  _listed = true;
  _log.i("hpr: " + std::to_string(_objects.size()) + " harvest objects");
  _progress->hide();
  layoutCells();
  emit listed(static_cast<int>(_objects.size()));
}

int HprGrid::columns() const {
  const int width = viewport()->width();
  // Rounding up keeps cells within the maximum: 500 pixels give one column, 501 give two, 1100
  // give three. The minimum of 1 also protects the divisions in rows and cellWidth while the
  // viewport has no width.
  return std::max(1, static_cast<int>(std::ceil(static_cast<double>(width) / kMaxCellWidth)));
}

int HprGrid::rows() const {
  const int n = static_cast<int>(_objects.size());
  return (n + columns() - 1) / columns();
}

double HprGrid::cellWidth() const { return static_cast<double>(viewport()->width()) / columns(); }

std::pair<int, int> HprGrid::liveRows() const {
  const int rowCount = rows();
  // An empty range, last before first, so that loops over it do nothing.
  if (rowCount == 0) return {0, -1};
  const int top = verticalScrollBar()->value();
  const int bottom = top + std::max(1, viewport()->height());
  int first = std::clamp(top / kCellHeight, 0, rowCount - 1);
  // The -1 leaves out a row that starts just where the view ends: at the top of a view 400 high,
  // 399 / 200 gives row 1, not row 2.
  int last = std::clamp((bottom - 1) / kCellHeight, 0, rowCount - 1);
  // One row next to the view: the one below, else (at the end) the one above.
  if (last + 1 < rowCount) {
    ++last;
  } else if (first > 0) {
    --first;
  }
  return {first, last};
}

int HprGrid::visibleCellCount() const {
  const int rowCount = rows();
  if (rowCount == 0) return 0;
  const int top = verticalScrollBar()->value();
  const int bottom = top + std::max(1, viewport()->height());
  const int first = std::clamp(top / kCellHeight, 0, rowCount - 1);
  const int last = std::clamp((bottom - 1) / kCellHeight, 0, rowCount - 1);
  int count = 0;
  for (int row = first; row <= last; ++row) {
    // The last row may be short: with 7 objects in 3 columns, row 2 counts min(3, 7 - 6) = 1.
    count += std::min(columns(), static_cast<int>(_objects.size()) - row * columns());
  }
  return count;
}

std::vector<int> HprGrid::liveIndexes() const {
  std::vector<int> indexes;
  for (const auto& [index, live] : _live) {
    if (live.cell) indexes.push_back(index);
  }
  return indexes;
}

HprGridCell* HprGrid::cellAt(int index) const {
  auto it = _live.find(index);
  return it == _live.end() ? nullptr : it->second.cell.data();
}

QWidget* HprGrid::makeCard(const services::HarvestObjectWithSubObjects& object) {
  std::optional<shared_kernel::HarvestSubObjectId> sub;
  if (!object.subObjects.empty()) sub = shared_kernel::HarvestSubObjectId{object.subObjects.front().id};
  QWidget* card = _makeCard ? _makeCard(shared_kernel::HarvestObjectId{object.harvestObject.id}, sub, viewport())
                            : nullptr;
  if (auto* mapCard = qobject_cast<workspace::MapCard*>(card)) mapCard->setCompact(true);
  // An empty factory, or one that returns null, leads to the placeholder, so a cell with an object
  // does not show the "no object" label.
  return card ? card : placeholderCard(viewport());
}

bool HprGrid::reuseCard(QWidget* card, const services::HarvestObjectWithSubObjects& object) {
  auto* mapCard = qobject_cast<workspace::MapCard*>(card);
  // Also the way out for a spare cell whose card was deleted, as qobject_cast gives null for null.
  if (!mapCard) return false;
  std::optional<std::int64_t> sub;
  if (!object.subObjects.empty()) sub = object.subObjects.front().id;
  mapCard->showObject(object.harvestObject.id, sub);
  return true;
}

void HprGrid::layoutCells() {
  _progress->setGeometry(viewport()->rect());
  const int rowCount = rows();
  const int cols = columns();
  verticalScrollBar()->setPageStep(viewport()->height());
  // Set before liveRows reads the scroll value: a shorter list or a taller view lowers the
  // maximum, and the scroll bar pulls its value back within it. Ten rows in a view 600 high give
  // 2000 - 600 = 1400.
  verticalScrollBar()->setRange(0, std::max(0, rowCount * kCellHeight - viewport()->height()));

  const auto [first, last] = liveRows();
  const int firstIndex = first * cols;
  // Limits a short last row: 7 objects in 3 columns with last = 2 give min(6, 8) = 6. Without
  // objects both sides are -1 and the loops below keep and fill nothing.
  const int lastIndex = std::min(static_cast<int>(_objects.size()) - 1, (last + 1) * cols - 1);

  // Take back the cells that scrolled away or now stand for another object;
  // their cards go at once.
  for (auto it = _live.begin(); it != _live.end();) {
    const int index = it->first;
    // The range test guards the lookup in _objects below, since a new list may be shorter than the
    // one this entry was made for.
    bool keep = index >= firstIndex && index <= lastIndex && it->second.cell;
    if (keep) {
      const auto& object = _objects[static_cast<std::size_t>(index)];
      std::optional<std::int64_t> sub;
      if (!object.subObjects.empty()) sub = object.subObjects.front().id;
      keep = object.harvestObject.id == it->second.objectId && sub == it->second.subObjectId;
    }
    if (!keep) {
      if (auto* cell = it->second.cell.data()) {
        cell->hide();
        cell->dropCard();
        _spare.push_back(cell);
      }
      it = _live.erase(it);
    } else {
      ++it;
    }
  }

  const double width = cellWidth();
  const int top = verticalScrollBar()->value();
  for (int index = firstIndex; index <= lastIndex; ++index) {
    auto& live = _live[index];
    const auto& object = _objects[static_cast<std::size_t>(index)];
    if (!live.cell) {
      live.objectId = object.harvestObject.id;
      live.subObjectId = object.subObjects.empty() ? std::nullopt
                                                   : std::optional<std::int64_t>(object.subObjects.front().id);
      const QString name = QString::fromStdString(object.harvestObject.objectName);
      if (_spare.empty()) {
        live.cell = new HprGridCell(name, makeCard(object), viewport());
        _cells.push_back(live.cell);
      } else {
        live.cell = _spare.back();
        _spare.pop_back();
        QWidget* card = live.cell->card();
        // When reuseCard succeeds the map card already follows the new object, and passing the
        // same pointer tells showObject to keep it.
        live.cell->showObject(name, reuseCard(card, object) ? card : makeCard(object));
      }
    }
    const int row = index / cols;
    const int col = index % cols;
    // Both edges are rounded from the exact column width, so neighbours share an edge without gap
    // or overlap. A viewport of 1100 in 3 columns has edges 0, 367, 733 and 1100, making cells
    // 367, 366 and 367 wide.
    const int x = static_cast<int>(std::lround(col * width));
    const int right = static_cast<int>(std::lround((col + 1) * width));
    live.cell->setGeometry(x, row * kCellHeight - top, right - x, kCellHeight);
    live.cell->show();
  }
  emit cellsChanged();
}

void HprGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  layoutCells();
}

// The deltas go unused because layoutCells places each live cell from the scroll bar's value.
void HprGrid::scrollContentsBy(int, int) { layoutCells(); }

bool HprGrid::viewportEvent(QEvent* event) {
  // The viewport also changes width when the scroll bar appears or goes while the grid keeps its
  // size, and the column count depends on that width.
  if (event->type() == QEvent::Resize) layoutCells();
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace ui
