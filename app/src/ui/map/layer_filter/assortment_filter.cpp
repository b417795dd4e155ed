/*
 * Shows a filter button whose menu lists the assortments as checkable entries and reports what the
 * user picks. A click does not change the widget's own choice: the entry works out the next set of
 * keys, puts its check back and hands the set to _onChange, and the display moves on when
 * setChosen() brings a new set. rebuild() makes the entries from _assortments, and syncState()
 * then lays _chosen over them as checks, dots and the badge.
 */
#include "ui/map/layer_filter/assortment_filter.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QWidgetAction>

#include "i18n/texts.h"

namespace ui::workspace {

namespace {

// A 12-pixel round dot in the assortment's colour with a white border at
// 70 % opacity; a chosen assortment's dot carries a tick.
QIcon dotIcon(QRgb colour, bool chosen) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor::fromRgba(colour));
  p.setPen(QPen(QColor(255, 255, 255, 179), 1.5));
  // The pen is centred on the outline and reaches 0.75 pixels outwards, so the dot spans 1.25 to
  // 14.75 and stays inside the 16-pixel picture.
  p.drawEllipse(QRectF(2, 2, 12, 12));
  if (chosen) {
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(5, 8.2), QPointF(7.2, 10.4), QPointF(11, 5.8)});
  }
  return QIcon(pixmap);
}

}  // namespace

AssortmentFilter::AssortmentFilter(std::vector<services::Assortment> assortments, Keys chosen, OnChange onChange,
                                   OnGroup onGroup, QWidget* parent)
    : QWidget(parent),
      _assortments(std::move(assortments)),
      _chosen(std::move(chosen)),
      _onChange(std::move(onChange)),
      _onGroup(std::move(onGroup)) {
  _menu = new StayOpenMenu(this);
  _button = new MapMenuButton(MapButtonIcon::filter, _menu, this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(_button);
  i18n::relabelOnLanguageChange(this, [this] { rebuild(); });
}

QString AssortmentFilter::itemText(const services::Assortment& assortment) {
  const QString name = assortment.name ? QString::fromStdString(*assortment.name) : i18n::t("assortment.unclassified");
  return name + QStringLiteral(" · ") + i18n::tn("assortment.logs", assortment.logCount);
}

void AssortmentFilter::setAssortments(std::vector<services::Assortment> assortments) {
  // An equal list keeps the entries as they are, so an open menu is not emptied under the user's
  // hand.
  if (assortments == _assortments) return;
  _assortments = std::move(assortments);
  rebuild();
}

void AssortmentFilter::setChosen(Keys chosen) {
  _chosen = std::move(chosen);
  syncState();
}

void AssortmentFilter::rebuild() {
  _button->setToolTip(i18n::t("assortment.filter"));
  // Clearing the menu deletes the actions it owns, so the pointers in _items must go with them
  // before new ones are added.
  _menu->clear();
  _items.clear();

  auto* hintAction = new QWidgetAction(_menu);
  _hint = new QLabel(i18n::t("assortment.filterHint"));
  QFont small = _hint->font();
  // A font set in pixels has no point size (Qt gives -1), hence the second branch. It keeps at
  // least 9 pixels: 13 becomes 11, while 10 would become 8 and is raised to 9.
  if (small.pointSizeF() > 0) {
    small.setPointSizeF(small.pointSizeF() * 0.85);
  } else if (small.pixelSize() > 0) {
    small.setPixelSize(std::max(9, static_cast<int>(small.pixelSize() * 0.85)));
  }
  _hint->setFont(small);
  _hint->setContentsMargins(12, 6, 12, 4);
  hintAction->setDefaultWidget(_hint);
  hintAction->setEnabled(false);
  _menu->addAction(hintAction);

  _all = _menu->addAction(i18n::t("assortment.filterAll"));
  _all->setCheckable(true);
  connect(_all, &QAction::triggered, this, [this] {
    // Qt has already toggled the check when triggered arrives, so this sets it back to what
    // _chosen says.
    syncState();
    if (_onChange) _onChange({});
  });

  for (std::size_t i = 0; i < _assortments.size(); ++i) {
    const auto& assortment = _assortments[i];
    auto* action = _menu->addAction(itemText(assortment));
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, key = assortment.key] {
      // With {pine, spruce} chosen, a click on pine proposes {spruce} and a click on birch
      // proposes all three. Taking out the last key gives the empty set, which stands for no
      // filter.
      Keys next = _chosen;
      if (!next.erase(key)) next.insert(key);
      syncState();
      if (_onChange) _onChange(std::move(next));
    });
    _items.push_back(action);
  }
  _menu->addSeparator();
  _group = _menu->addAction(QIcon(mapButtonIcon(MapButtonIcon::category, palette().color(QPalette::WindowText), 24)),
                            i18n::t("assortment.group"));
  // This entry is not checkable, so StayOpenMenu leaves it to QMenu and the menu closes on it.
  connect(_group, &QAction::triggered, this, [this] {
    if (_onGroup) _onGroup();
  });
  syncState();
}

void AssortmentFilter::syncState() {
  // _all is tested because setChosen() may come before the menu has been filled.
  if (_all) _all->setChecked(_chosen.empty());
  const auto colours = services::assortmentColors(_assortments);
  // _items[i] belongs to _assortments[i]; setAssortments() keeps the two in step by rebuilding at
  // once.
  for (std::size_t i = 0; i < _items.size(); ++i) {
    const bool chosen = _chosen.contains(_assortments[i].key);
    _items[i]->setChecked(chosen);
    auto colour = colours.find(_assortments[i].key);
    _items[i]->setIcon(dotIcon(colour == colours.end() ? 0xFF9E9E9E : colour->second, chosen));
  }
  if (_chosen.empty()) {
    _button->setIconColour(QColor(255, 255, 255, 138));
    _button->setBadge(QString(), QColor());
  } else {
    const QColor amber = QColor::fromRgba(MapMenuButton::kAmber);
    _button->setIconColour(amber);
    // This counts the chosen keys, including one that the present list does not have, as
    // setAssortments() leaves _chosen alone.
    _button->setBadge(QString::number(_chosen.size()), amber);
  }
  adjustSize();
}

}  // namespace ui::workspace
