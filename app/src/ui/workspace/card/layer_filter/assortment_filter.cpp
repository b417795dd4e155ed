/*
 * Builds the map card's assortment filter, a button whose menu toggles keys in a set. A click in
 * the menu does not alter that set: it hands the wanted one to the change callback, and the check
 * marks follow when setChosen brings it back. New assortments rebuild the whole menu, while a new
 * choice refreshes only the check marks, dots, icon colour and badge. The stored action pointers
 * are valid until the next rebuild, which deletes the actions and renews the pointers.
 */
#include "ui/workspace/card/layer_filter/assortment_filter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QWidgetAction>

#include "i18n/texts.h"
#include "ui/common/icon_button_name.h"

namespace ui::workspace {

namespace {

// The assortment menu: each assortment's row shows the check box the style
// draws for a check item and, right of it, a 12-pixel round dot in the
// assortment's colour with a white border at 70 % opacity. The rows' texts
// start after both.
class AssortmentMenu : public StayOpenMenu {
 public:
  // Where the dot lies in its row: after the check box (12 + 20 wide).
  static constexpr double kDotLeft = 40;
  static constexpr double kDot = 12;

  explicit AssortmentMenu(QWidget* parent) : StayOpenMenu(parent) {
    setStyleSheet(QStringLiteral("QMenu::item { padding-left: 36px; }"));
  }

  void setDots(std::vector<std::pair<QAction*, QColor>> dots) {
    _dots = std::move(dots);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base class paints the rows first, so that the dots lie on top of them.
    StayOpenMenu::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 179), 1.5));
    for (const auto& [action, colour] : _dots) {
      const QRect row = actionGeometry(action);
      // An action without a visible row has an empty rectangle and gets no dot.
      if (row.isEmpty()) continue;
      p.setBrush(colour);
      // Half a pixel is added because center() rounds down to a whole pixel: a row with top 0 and
      // height 31 gives 15, its true middle is 15.5, and the dot spans 9.5 to 21.5.
      p.drawEllipse(QRectF(row.left() + kDotLeft, row.center().y() + 0.5 - kDot / 2, kDot, kDot));
    }
  }

 private:
  std::vector<std::pair<QAction*, QColor>> _dots;
};

}  // namespace

AssortmentFilter::AssortmentFilter(std::vector<services::Assortment> assortments, Keys chosen, OnChange onChange,
                                   OnGroup onGroup, QWidget* parent)
    : QWidget(parent),
      _assortments(std::move(assortments)),
      _chosen(std::move(chosen)),
      _onChange(std::move(onChange)),
      _onGroup(std::move(onGroup)) {
  _menu = new AssortmentMenu(this);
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
  // An equal list keeps the present actions, so pointers handed out by item() stay valid.
  if (assortments == _assortments) return;
  _assortments = std::move(assortments);
  rebuild();
}

// Does not call _onChange, so the callback's receiver can call this without starting a loop.
// Chosen keys that no offered assortment has are kept and count in the badge.
void AssortmentFilter::setChosen(Keys chosen) {
  _chosen = std::move(chosen);
  syncState();
}

void AssortmentFilter::rebuild() {
  nameIconButton(*_button, i18n::t("assortment.filter"));
  // The dots hold pointers to the actions that clear() deletes, so they must go first; a paint in
  // between would otherwise read deleted actions.
  static_cast<AssortmentMenu*>(_menu)->setDots({});
  _menu->clear();
  _items.clear();

  auto* hintAction = new QWidgetAction(_menu);
  _hint = new QLabel(i18n::t("assortment.filterHint"));
  QFont small = _hint->font();
  // A font sized in pixels reports a negative point size, hence the second branch. There 13 pixels
  // become 11, and 10 become 9 rather than 8 because of the lower limit.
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
    // Qt has already flipped the check mark when triggered arrives. This puts it back to what
    // _chosen says, so clicking the ticked item leaves it ticked.
    syncState();
    if (_onChange) _onChange({});
  });

  for (std::size_t i = 0; i < _assortments.size(); ++i) {
    const auto& assortment = _assortments[i];
    auto* action = _menu->addAction(itemText(assortment));
    action->setCheckable(true);
    // The key is captured by value, since the reference points into a list that setAssortments
    // replaces.
    connect(action, &QAction::triggered, this, [this, key = assortment.key] {
      Keys next = _chosen;
      // erase returns how many keys it removed: from {a, b}, a click on b gives {a}, and a click
      // on c gives {a, b, c}.
      if (!next.erase(key)) next.insert(key);
      syncState();
      if (_onChange) _onChange(std::move(next));
    });
    _items.push_back(action);
  }
  _menu->addSeparator();
  _group = _menu->addAction(QIcon(mapButtonIcon(MapButtonIcon::category, palette().color(QPalette::WindowText), 24)),
                            i18n::t("assortment.group"));
  connect(_group, &QAction::triggered, this, [this] {
    if (_onGroup) _onGroup();
  });
  syncState();
}

// Pairs _items with _assortments by index, so both must have the same order and length;
// setAssortments therefore rebuilds straight after swapping the list.
void AssortmentFilter::syncState() {
  if (_all) _all->setChecked(_chosen.empty());
  const auto colours = services::assortmentColors(_assortments);
  std::vector<std::pair<QAction*, QColor>> dots;
  for (std::size_t i = 0; i < _items.size(); ++i) {
    _items[i]->setChecked(_chosen.contains(_assortments[i].key));
    auto colour = colours.find(_assortments[i].key);
    // A key without an assigned colour gets an opaque grey dot.
    dots.emplace_back(_items[i], QColor::fromRgba(colour == colours.end() ? 0xFF9E9E9E : colour->second));
  }
  static_cast<AssortmentMenu*>(_menu)->setDots(std::move(dots));
  if (_chosen.empty()) {
    _button->setIconColour(QColor(255, 255, 255, 138));
    _button->setBadge(QString(), QColor());
  } else {
    const QColor amber = QColor::fromRgba(MapMenuButton::kAmber);
    _button->setIconColour(amber);
    _button->setBadge(QString::number(_chosen.size()), amber);
  }
  adjustSize();
}

}  // namespace ui::workspace
