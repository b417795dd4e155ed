// The grouping dialog: its edits, what it shows of each product and what
// "Save" gives back.
#include "../page_test_support.h"
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>

#include "i18n/locale_settings.h"
#include "shared_theme/app_theme.h"
#include <QApplication>
#include "ui/workspace/assortment_grouping_dialog.h"

namespace {

using services::AssortmentGroup;
using services::ProductRef;
using ui::workspace::AssortmentGroupingDialog;

// Number 12 stands under both 3 and 4, so a product is known by the pair and not by its second
// number. One product has no name, and one has a count of 1.
std::vector<services::ObjectProduct> products() {
  return {{3, 12, "Timmer gran", 40}, {3, 14, "Massa", 25}, {4, 12, std::nullopt, 9}, {3, 20, "Kubb", 1}};
}

class AssortmentGroupingDialogTest : public ::testing::Test {
 protected:
  // The locale is shared by the whole process and the expected texts are English, so it is set
  // before each test of this fixture, whatever language an earlier one left.
  AssortmentGroupingDialogTest() { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }
};

TEST_F(AssortmentGroupingDialogTest, ChipsNameTheProductWithItsCountOrAsUnclassified) {
  // {9, 77} is in the group but not among the products: its chip stays, without a count. {4, 12}
  // is known but nameless, so it keeps its count.
  AssortmentGroupingDialog dialog({{"g-1", "Sågtimmer", {{3, 12}, {4, 12}, {9, 77}}}}, products());
  EXPECT_EQ(dialog.chipLabels(0),
            (QStringList{"Timmer gran · 40 logs", "Unclassified 12 · 9 logs", "Unclassified 77"}));
  // Products in no group, in the order of the product list.
  EXPECT_EQ(dialog.ungrouped(), (std::vector<ProductRef>{{3, 14}, {3, 20}}));
  EXPECT_EQ(dialog.menuEntries(), (QStringList{"Sågtimmer", "New group"}));
  dialog.nameField(0)->clear();
  EXPECT_EQ(dialog.menuEntries(), (QStringList{"…", "New group"}));
}

// The "Add to group" menu of a not-grouped product, as it opens, reads the
// names typed since the dialog was built.
TEST_F(AssortmentGroupingDialogTest, TheAddToGroupMenuNamesTheGroupsAsTheyAreNow) {
  AssortmentGroupingDialog dialog({{"a", "Alpha", {{3, 12}}}, {"b", "Beta", {}}}, products());
  dialog.nameField(0)->setText(QStringLiteral("Sawlogs"));
  dialog.nameField(1)->clear();
  const auto menus = dialog.findChildren<QMenu*>(QStringLiteral("addToGroupMenu"));
  ASSERT_FALSE(menus.isEmpty());
  for (QMenu* menu : menus) {
    // popup() returns at once, where exec() would wait for a choice. The entries are read while
    // the menu is open, because opening it is what brings the names up to date.
    menu->popup(QPoint(0, 0));
    QStringList entries;
    for (QAction* action : menu->actions()) entries << action->text();
    menu->close();
    EXPECT_EQ(entries, (QStringList{"Sawlogs", "…", "New group"}));
  }
  // Its entries act on the group they name.
  QMenu* menu = menus.front();
  menu->popup(QPoint(0, 0));
  menu->actions().at(0)->trigger();
  EXPECT_EQ(dialog.edited()[0].products, (std::vector<ProductRef>{{3, 12}, {3, 14}}));
}

TEST_F(AssortmentGroupingDialogTest, NewGroupsAreNumberedByTheGroupsBeforeThem) {
  AssortmentGroupingDialog dialog({{"a", "A", {}}, {"b", "B", {}}, {"c", "C", {}}}, products());
  dialog.newGroup();
  EXPECT_EQ(dialog.nameField(3)->text(), "Group 4");
  // Three groups remain after the deletion, so the next one is again number 3 + 1 = 4. Two groups
  // may thus carry the same name; their ids tell them apart.
  dialog.deleteGroup(1);
  dialog.newGroup();
  ASSERT_EQ(dialog.groupCount(), 4);
  EXPECT_EQ(dialog.nameField(3)->text(), "Group 4");
  const auto saved = dialog.edited();
  EXPECT_EQ(saved[0].id, "a");
  EXPECT_EQ(saved[1].id, "c");
  // New ids are version 4 UUIDs.
  const QRegularExpression uuid4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(uuid4.match(QString::fromStdString(saved[2].id)).hasMatch()) << saved[2].id;
  EXPECT_NE(saved[2].id, saved[3].id);
}

TEST_F(AssortmentGroupingDialogTest, ProductsMoveBetweenGroupsAndBackToNotGrouped) {
  AssortmentGroupingDialog dialog({{"g-1", "Sågtimmer", {{3, 12}}}, {"g-2", "Massa", {}}}, products());
  // A move takes the product out of its old group and puts it at the end of the new one, so it is
  // never in both.
  dialog.moveTo({3, 12}, 1);
  dialog.moveTo({3, 14}, 1);
  EXPECT_EQ(dialog.edited()[0].products, std::vector<ProductRef>{});
  EXPECT_EQ(dialog.edited()[1].products, (std::vector<ProductRef>{{3, 12}, {3, 14}}));
  dialog.newGroup(ProductRef{3, 14});  // "New group" of a product's menu
  EXPECT_EQ(dialog.edited()[1].products, (std::vector<ProductRef>{{3, 12}}));
  EXPECT_EQ(dialog.edited()[2].products, (std::vector<ProductRef>{{3, 14}}));
  dialog.removeProduct(1, {3, 12});
  // {3, 12} returns to its place in the product list, ahead of {4, 12}, although it was removed
  // last.
  EXPECT_EQ(dialog.ungrouped(), (std::vector<ProductRef>{{3, 12}, {4, 12}, {3, 20}}));
}

TEST_F(AssortmentGroupingDialogTest, SaveNamesBlankGroupsAfterTheirFirstProduct) {
  // A name is trimmed before it is judged blank. A blank one takes the label of the group's own
  // first product, so {3, 14} before {3, 12} gives "Massa" although the product list has them the
  // other way round. A group with neither name nor products is kept and stays nameless.
  const struct {
    QString name;
    std::vector<ProductRef> products;
    std::string saved;
  } cases[] = {
      {"  Sågtimmer  ", {{3, 12}}, "Sågtimmer"},
      {"   ", {{3, 14}, {3, 12}}, "Massa"},
      {"", {{4, 12}}, "Unclassified 12"},
      {"", {}, ""},
  };
  std::vector<AssortmentGroup> groups;
  // The groups start with the name "x", so the saved names can come only from what is typed into
  // the fields below.
  for (const auto& c : cases) groups.push_back({"id-" + std::to_string(groups.size()), "x", c.products});
  AssortmentGroupingDialog dialog(groups, products());
  for (int i = 0; i < dialog.groupCount(); ++i) dialog.nameField(i)->setText(cases[i].name);
  dialog.saveButton()->click();
  // The result is an optional that "Save" fills; it has to be there before the lines below look
  // into it.
  ASSERT_TRUE(dialog.result());
  ASSERT_EQ(dialog.result()->size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((*dialog.result())[i].name, cases[i].saved) << i;
    EXPECT_EQ((*dialog.result())[i].products, cases[i].products) << i;
  }
}

TEST_F(AssortmentGroupingDialogTest, WithoutProductsItSaysSoAndCannotSave) {
  AssortmentGroupingDialog dialog({{"g-1", "Sågtimmer", {{3, 12}}}}, {});
  // A child counts as visible only once its window is shown.
  dialog.show();
  EXPECT_TRUE(dialog.noProductsLabel()->isVisible());
  EXPECT_EQ(dialog.noProductsLabel()->text(), "No logs synced for this object yet");
  EXPECT_FALSE(dialog.saveButton()->isEnabled());
  dialog.cancelButton()->click();
  // Cancelling leaves no result at all, which a caller can tell from a saved list that is empty.
  EXPECT_EQ(dialog.result(), std::nullopt);
}

// The dialog in both languages, checked as a person checks its picture; with
// BRANNOC_PAGE_SHOTS set the pictures are kept there.
TEST_F(AssortmentGroupingDialogTest, ScreenshotsInEnglishAndSwedish) {
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    // The language is set before the dialog is built, and each language gets a new dialog. The
    // groups cover a named, a nameless and an unknown product, and a group with nothing in it.
    AssortmentGroupingDialog dialog({{"g-1", "Sågtimmer", {{3, 12}, {4, 12}, {9, 77}}}, {"g-2", "", {}}}, products());
    dialog.resize(600, 640);
    dialog.show();
    // Lets the pending layout and paint events run before the picture is judged.
    QCoreApplication::processEvents();
    const QString name = QStringLiteral("workspace_grouping_") + i18n::languageCode(locale);
    page_tests::expectGoodPicture(dialog, name.toStdString());
    // Without a folder the pictures are still checked, just not saved.
    if (!dir.isEmpty()) {
      ASSERT_TRUE(dialog.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
  }
}

}  // namespace
