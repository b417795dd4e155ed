/*
 * Lets the user sort products into named groups and returns the edited list only when it is saved.
 * The group list held by the dialog is the single source: each change edits that list and then
 * calls rebuild, which throws away the cards and rows and makes them again. The name fields are
 * the exception, as they hold the typed names and move from the old cards to the new ones.
 * Products in no group are listed below the cards, each with a menu to put it in one. Save takes a
 * snapshot of the list, which edit hands to its caller after the dialog closes.
 */
#include "ui/workspace/assortment_grouping_dialog.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include "foundation/async.h"
#include "i18n/texts.h"
#include "services/forwarding/assortments.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/common/dialog_wait.h"
#include "ui/workspace/workspace_icons.h"

namespace ui::workspace {
namespace {

using services::AssortmentGroup;
using services::ProductRef;

constexpr int kContentWidth = 520;

// A random identifier, so that a new group can be told apart even when two groups carry the same
// name.
std::string newGroupId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// A flow of chips that wraps over lines.
class ChipFlow : public QWidget {
 public:
  explicit ChipFlow(QWidget* parent) : QWidget(parent) {}
  // The flow becomes the chip's parent and deletes it; the list only refers to the chips and sets
  // their order.
  void add(QWidget* chip) {
    chip->setParent(this);
    _chips.push_back(chip);
  }
  bool hasHeightForWidth() const override { return true; }
  // Measures with the same pass that places the chips, so the height given to the layout matches
  // the lines drawn later.
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override { return QSize(kContentWidth - 60, heightForWidth(kContentWidth - 60)); }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // Puts chips left to right with gaps of 6 and returns the height used; the chips are moved only
  // when asked. At a width of 460, three chips of 200 x 30 land at (0, 0), (206, 0) and (0, 36),
  // for a height of 66. No chips give 0.
  int place(int width, bool move) const {
    int x = 0, y = 0, line = 0;
    for (QWidget* chip : _chips) {
      const QSize size = chip->sizeHint();
      // The test on x keeps a chip wider than the whole flow on its line, rather than leaving an
      // empty line above it.
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += line + 6;
        line = 0;
      }
      if (move) chip->setGeometry(QRect(QPoint(x, y), size));
      x += size.width() + 6;
      // A line is as high as its tallest chip, which sets where the next line starts.
      line = std::max(line, size.height());
    }
    return y + line;
  }
  std::vector<QWidget*> _chips;
};

}  // namespace

AssortmentGroupingDialog::AssortmentGroupingDialog(std::vector<AssortmentGroup> groups,
                                                   std::vector<services::ObjectProduct> products, QWidget* parent)
    : QDialog(parent), _products(std::move(products)) {
  setObjectName(QStringLiteral("assortmentGroupingDialog"));
  setModal(true);
  setWindowTitle(i18n::t("assortment.groupingTitle"));
  const auto& theme = shared_theme::AppTheme::current();
  auto* title = new QLabel(i18n::t("assortment.groupingTitle"), this);
  title->setFont(theme.textStyle(shared_theme::TextStyle::titleLarge));
  _noProducts = new QLabel(i18n::t("assortment.noProducts"), this);
  _noProducts->setObjectName(QStringLiteral("noProducts"));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFixedWidth(kContentWidth);
  scroll->setMinimumHeight(360);
  _content = new QWidget(scroll);
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(0, 0, 12, 0);
  scroll->setWidget(_content);
  _cancel = new QPushButton(i18n::t("common.cancel"), this);
  _cancel->setProperty("role", "textButton");
  _save = new QPushButton(i18n::t("assortment.save"), this);
  _save->setObjectName(QStringLiteral("saveButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(_cancel);
  buttons->addWidget(_save);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->addWidget(title);
  column->addWidget(_noProducts);
  column->addWidget(scroll, 1);
  column->addLayout(buttons);

  for (const AssortmentGroup& group : groups) {
    // From here on the field's text is the group's name; it is read back only when the name is
    // needed.
    _groups.push_back(EditedGroup{group.id, makeNameField(QString::fromStdString(group.name)), group.products});
  }
  const bool none = _products.empty();
  _noProducts->setVisible(none);
  scroll->setVisible(!none);
  // Without products there is nothing to sort, so only the message shows, and saving is barred,
  // which leaves the existing groups as they are.
  _save->setEnabled(!none);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_save, &QPushButton::clicked, this, [this] {
    // The snapshot has to be taken before accept, which ends the wait in edit. Cancel goes through
    // reject and never sets a result.
    _result = edited();
    accept();
  });
  rebuild();
}

AssortmentGroupingDialog::~AssortmentGroupingDialog() {
  // The name fields of the current and of the deleted groups go with it.
  for (auto* groups : {&_groups, &_deleted}) {
    // Some fields have no parent to delete them, for instance when rebuild stopped early for want
    // of products. A field still in a card leaves it on deletion, so it is not deleted a second
    // time.
    for (auto& group : *groups) delete group.name.data();
  }
}

// Opens the dialog, waits for the answer and gives the saved groups, or none when nothing was
// saved.
QCoro::Task<std::optional<std::vector<AssortmentGroup>>> AssortmentGroupingDialog::edit(
    std::vector<AssortmentGroup> groups, std::vector<services::ObjectProduct> products, QWidget* parent) {
  // Guarded, because the parent may be destroyed during the wait and take the dialog with it; that
  // case counts as no answer.
  QPointer<AssortmentGroupingDialog> dialog = new AssortmentGroupingDialog(std::move(groups), std::move(products), parent);
  auto answering = openAndWait(dialog);
  co_await std::move(answering);
  if (!dialog) co_return std::nullopt;
  // Copied out before the dialog is scheduled for deletion.
  auto result = dialog->result();
  dialog->deleteLater();
  co_return result;
}

// Made without a parent on purpose: the group's entry keeps hold of the field, and rebuild places
// it in a card.
QLineEdit* AssortmentGroupingDialog::makeNameField(const QString& text) {
  auto* field = new QLineEdit(text);
  field->setPlaceholderText(i18n::t("assortment.groupName"));
  field->setToolTip(i18n::t("assortment.groupName"));
  return field;
}

QString AssortmentGroupingDialog::productName(const ProductRef& product) const {
  return QString::fromStdString(
      services::productDisplayName(_products, product, i18n::t("assortment.unclassified").toStdString()));
}

QString AssortmentGroupingDialog::chipLabel(const ProductRef& product) const {
  const auto* found = services::findObjectProduct(_products, product);
  // A group can name a product that is not in the dialog's list; its chip then shows the name
  // without a log count.
  if (!found) return productName(product);
  return productName(product) + QStringLiteral(" · ") + i18n::tn("assortment.logs", found->logCount);
}

void AssortmentGroupingDialog::newGroup(std::optional<ProductRef> product) {
  // The default name carries the new group's position: with two groups present it gets number 3.
  const int number = static_cast<int>(_groups.size()) + 1;
  EditedGroup group{newGroupId(), makeNameField(i18n::t("assortment.defaultGroupName", {number})), {}};
  if (product) {
    // Taking the product out of every other group first keeps the rule that a product moved here
    // sits in one group only.
    for (auto& other : _groups) std::erase(other.products, *product);
    group.products.push_back(*product);
  }
  _groups.push_back(std::move(group));
  rebuild();
}

// An index outside the list is ignored. Moving a product to the group it is already in puts it at
// the end of that group.
void AssortmentGroupingDialog::moveTo(const ProductRef& product, int group) {
  if (group < 0 || group >= groupCount()) return;
  for (auto& other : _groups) std::erase(other.products, product);
  _groups[static_cast<std::size_t>(group)].products.push_back(product);
  rebuild();
}

// The product is not lost: if the dialog's list has it and no other group does, the rebuild shows
// it among the ungrouped ones.
void AssortmentGroupingDialog::removeProduct(int group, const ProductRef& product) {
  if (group < 0 || group >= groupCount()) return;
  std::erase(_groups[static_cast<std::size_t>(group)].products, product);
  rebuild();
}

void AssortmentGroupingDialog::deleteGroup(int group) {
  if (group < 0 || group >= groupCount()) return;
  // Moved out before the erase so that the field stays reachable for the destructor. The group's
  // products become ungrouped by themselves, as only the current groups are searched for them.
  _deleted.push_back(std::move(_groups[static_cast<std::size_t>(group)]));
  _groups.erase(_groups.begin() + group);
  if (_deleted.back().name) _deleted.back().name->hide();
  // Needed for the remaining cards too: their buttons hold group indexes, and those after the
  // deleted group have moved down by one.
  rebuild();
}

// Gives the groups in the order shown, empty ones included, with their identifiers unchanged.
std::vector<AssortmentGroup> AssortmentGroupingDialog::edited() const {
  std::vector<AssortmentGroup> out;
  for (const auto& group : _groups) {
    std::string name = group.name ? group.name->text().trimmed().toStdString() : std::string();
    // A blank name is replaced by that of the group's first product; a group with neither name nor
    // products keeps an empty name.
    if (name.empty() && !group.products.empty()) name = productName(group.products.front()).toStdString();
    out.push_back(AssortmentGroup{group.id, name, group.products});
  }
  return out;
}

QLineEdit* AssortmentGroupingDialog::nameField(int group) const {
  // Unlike the editing methods, this throws on an index out of range; a negative one becomes a
  // huge unsigned value and throws as well.
  return _groups.at(static_cast<std::size_t>(group)).name.data();
}

QStringList AssortmentGroupingDialog::chipLabels(int group) const {
  QStringList labels;
  for (const auto& product : _groups.at(static_cast<std::size_t>(group)).products) labels << chipLabel(product);
  return labels;
}

// Computed from the groups each time rather than stored, so it cannot fall out of step with them.
// The order is that of the product list.
std::vector<ProductRef> AssortmentGroupingDialog::ungrouped() const {
  std::vector<ProductRef> out;
  for (const auto& product : _products) {
    const ProductRef ref{product.machineId, product.productKey};
    const bool grouped = std::any_of(_groups.begin(), _groups.end(), [&](const EditedGroup& g) {
      // Machine and product key are compared together, so the same key on two machines makes two
      // products.
      return std::find(g.products.begin(), g.products.end(), ref) != g.products.end();
    });
    if (!grouped) out.push_back(ref);
  }
  return out;
}

// The position of an entry is the index of its group, and the last entry stands for a new group;
// the add menu relies on both.
QStringList AssortmentGroupingDialog::menuEntries() const {
  QStringList entries;
  for (const auto& group : _groups) {
    const QString text = group.name ? group.name->text() : QString();
    // An unnamed group still gets an entry, as leaving it out would shift the indexes of those
    // after it.
    entries << (text.isEmpty() ? QStringLiteral("…") : text);
  }
  entries << i18n::t("assortment.newGroup");
  return entries;
}

void AssortmentGroupingDialog::rebuild() {
  if (_products.empty()) return;
  const auto& theme = shared_theme::AppTheme::current();
  const auto& c = theme.colors();
  // The name fields outlive the cards they sit in.
  for (auto& group : _groups) {
    // Taken out of the cards first, since deleting a card deletes its children and the typed names
    // would go with them.
    if (group.name) group.name->setParent(nullptr);
  }
  // Taking an item hands it over to the caller, so both the widget and the item are deleted here.
  // The stretch at the end is an item without a widget.
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* widget = item->widget()) delete widget;
    delete item;
  }
  auto* hint = new QLabel(i18n::t("assortment.groupingHint"), _content);
  hint->setWordWrap(true);
  hint->setProperty("role", "secondaryText");
  hint->setFont(theme.textStyle(shared_theme::TextStyle::bodySmall));
  _column->addWidget(hint);
  for (int index = 0; index < groupCount(); ++index) {
    EditedGroup& group = _groups[static_cast<std::size_t>(index)];
    auto* card = new QFrame(_content);
    card->setProperty("role", "card");
    auto* del = new QToolButton(card);
    del->setObjectName(QStringLiteral("deleteGroup"));
    del->setIcon(icons::bin(c.onSurfaceVariant));
    del->setAutoRaise(true);
    del->setToolTip(i18n::t("assortment.deleteGroup"));
    // The captured index holds only until the groups change, so every method that changes them
    // must end in a rebuild.
    connect(del, &QToolButton::clicked, this, [this, index] { deleteGroup(index); });
    auto* head = new QHBoxLayout;
    group.name->setParent(card);
    // Losing its parent hid the field, so it has to be shown again in its new card.
    group.name->show();
    head->addWidget(group.name, 1);
    head->addWidget(del);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(12, 10, 12, 10);
    cardColumn->addLayout(head);
    if (group.products.empty()) {
      auto* empty = new QLabel(i18n::t("assortment.emptyGroup"), card);
      empty->setProperty("role", "secondaryText");
      cardColumn->addWidget(empty);
    } else {
      auto* flow = new ChipFlow(card);
      for (const auto& product : group.products) {
        auto* chip = new QPushButton(chipLabel(product) + QStringLiteral("  ✕"));
        chip->setProperty("role", "chip");
        // The product is captured by value, as the group's list it comes from is edited by the
        // very call made here.
        connect(chip, &QPushButton::clicked, this, [this, index, product] { removeProduct(index, product); });
        flow->add(chip);
      }
      cardColumn->addWidget(flow);
    }
    _column->addWidget(card);
  }
  auto* add = new QPushButton(QStringLiteral("+  ") + i18n::t("assortment.newGroup"), _content);
  add->setProperty("role", "textButton");
  connect(add, &QPushButton::clicked, this, [this] { newGroup(); });
  _column->addWidget(add, 0, Qt::AlignLeft);
  const auto loose = ungrouped();
  if (!loose.empty()) {
    auto* line = new QFrame(_content);
    line->setFrameShape(QFrame::HLine);
    line->setProperty("role", "divider");
    _column->addWidget(line);
    auto* heading = new QLabel(i18n::t("assortment.ungrouped"), _content);
    heading->setFont(theme.textStyle(shared_theme::TextStyle::titleMedium));
    _column->addWidget(heading);
    for (const auto& product : loose) {
      const auto* found = services::findObjectProduct(_products, product);
      auto* row = new QWidget(_content);
      auto* name = new QLabel(productName(product), row);
      auto* count = new QLabel(i18n::tn("assortment.logs", found ? found->logCount : 0), row);
      count->setProperty("role", "secondaryText");
      auto* menuButton = new QToolButton(row);
      menuButton->setIcon(icons::chevron(c.primary));
      menuButton->setToolTip(i18n::t("assortment.addTo"));
      menuButton->setPopupMode(QToolButton::InstantPopup);
      auto* menu = new QMenu(menuButton);
      menu->setObjectName(QStringLiteral("addToGroupMenu"));
      // Filled as it opens, so it names the groups as they are named now.
      connect(menu, &QMenu::aboutToShow, this, [this, menu, product] {
        // Drops the actions of the last opening, which would otherwise pile up.
        menu->clear();
        const QStringList entries = menuEntries();
        for (int target = 0; target < entries.size(); ++target) {
          // With two groups, entries 0 and 1 move the product to that group, and entry 2 makes a
          // new group holding it.
          const bool isNew = target == entries.size() - 1;
          menu->addAction(entries[target], this, [this, product, target, isNew] {
            if (isNew) {
              newGroup(product);
            } else {
              moveTo(product, target);
            }
          });
        }
      });
      menuButton->setMenu(menu);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(0);
      texts->addWidget(name);
      texts->addWidget(count);
      auto* line2 = new QHBoxLayout(row);
      line2->setContentsMargins(4, 2, 4, 2);
      line2->addLayout(texts, 1);
      line2->addWidget(menuButton);
      _column->addWidget(row);
    }
  }
  // Takes up the spare height, so that a few cards stay at the top instead of spreading out.
  _column->addStretch();
}

}  // namespace ui::workspace
