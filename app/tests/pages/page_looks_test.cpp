// How the pages look in the program's theme: type sizes that differ from the
// body text, selected states an operator can tell apart, and grids and lists
// that fit what they show.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "page_test_support.h"
#include "shared_theme/app_theme.h"
#include "ui/pages/collections/collection_editors.h"
#include "ui/pages/collections/reorderable_list.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/pages/dashboard/collection_grids.h"
#include "ui/pages/dashboard/dashboard_page.h"
#include "ui/pages/dashboard/manual_marking_panel.h"
#include "ui/pages/settings/lightweight_settings.h"

namespace {

using namespace app_state;
using Texts = std::vector<std::string>;

// Collects what Qt prints while it is alive.
class QtMessages {
 public:
  QtMessages() {
    seen().clear();
    _previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { seen().push_back(message); });
  }
  ~QtMessages() { qInstallMessageHandler(_previous); }
  static QStringList& seen() {
    static QStringList messages;
    return messages;
  }
  bool any(const QString& part) const {
    return std::any_of(seen().begin(), seen().end(), [&](const QString& m) { return m.contains(part); });
  }

 private:
  QtMessageHandler _previous;
};

class Lightweight : public ui::LightweightModeAccess {
 public:
  bool enabled() const override { return on; }
  QCoro::Task<> set(bool value) override {
    on = value;
    emit changed(value);
    co_return;
  }
  bool on = false;
};

class PageLooks : public ::testing::Test {
 protected:
  PageLooks() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
  }

  static AppStatePtr sampleState() {
    auto state = AppState::initial({});
    auto marking = state->printer->marking->copyWith({.id = "1043", .contractor = "K-2291"});
    return state->copyWith(
        {.printer = state->printer->copyWith({.marking = marking}),
         .persistenceState = state->persistenceState->copyWith(
             {.items = Texts{"1042", "1043", "2001", "2002"},
              .subItems = Texts{"Spruce saw log", "Pine pulp", "Birch", "Spruce"},
              .contractItems = Texts{"K-2290", "K-2291", "K-2300", "K-2301"}})});
  }

  // The colour the widget shows at `at` (in its own coordinates).
  static QString pixel(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at).name(); }
  static QString primary() { return shared_theme::AppTheme::current().colors().primary.name(); }
  static int pixels(const QWidget* widget) { return QFontInfo(widget->font()).pixelSize(); }
};

TEST_F(PageLooks, HeadingsNotesAndCountsDifferFromTheBodyTextWithoutFontWarnings) {
  QtMessages messages;
  Lightweight mode;
  ui::LightweightSettings tab(mode);
  ui::CountedTextField field;
  page_tests::showPage(tab);
  const int body = QFontInfo(QApplication::font()).pixelSize();
  ASSERT_GT(body, 0);

  const auto labelWith = [&](const char* key) {
    for (auto* label : tab.findChildren<QLabel*>()) {
      if (label->text() == i18n::t(key)) return label;
    }
    return static_cast<QLabel*>(nullptr);
  };
  QLabel* heading = labelWith("lightweight.title");
  QLabel* note = labelWith("lightweight.appliesImmediately");
  QLabel* count = nullptr;
  for (auto* label : field.findChildren<QLabel*>()) {
    if (label->text() == "0/40") count = label;
  }
  ASSERT_TRUE(heading && note && count);
  EXPECT_GT(pixels(heading), body);
  EXPECT_LT(pixels(note), body);
  EXPECT_LT(pixels(count), body);
  EXPECT_FALSE(messages.any("Point size <= 0"));
}

TEST_F(PageLooks, TheCheckedFontToggleAndTheCurrentTilesStandOut) {
  page_tests::RecordingStore store(sampleState());
  store.dispatch(SetFontAction{2});
  ui::DashboardPage page(*store.store, {});
  page_tests::showPage(page);

  // Medium is selected: only the checked toggle is filled.
  QButtonGroup* toggles = page.panel()->fontSelector()->buttons();
  const auto toggleFill = [&](int position) {
    QAbstractButton* toggle = toggles->button(position);
    return pixel(toggle, {6, toggle->height() / 2});
  };
  ASSERT_TRUE(toggles->button(2)->isChecked());
  EXPECT_EQ(toggleFill(2), primary());
  EXPECT_NE(toggleFill(1), toggleFill(2));
  EXPECT_EQ(toggleFill(1), toggleFill(3));
  toggles->button(3)->click();
  store.settle();
  EXPECT_EQ(toggleFill(3), primary());
  EXPECT_NE(toggleFill(2), primary());

  // The tile of the current contract number and of the current ID have a
  // border in the primary colour; the others do not.
  const auto border = [](QPushButton* tile) { return pixel(tile, {1, tile->height() / 2}); };
  ui::ContractorGrid* contracts = page.contractorGrid();
  ui::IdGrid* ids = page.idGrid();
  EXPECT_EQ(border(contracts->tile(1)), primary());
  EXPECT_NE(border(contracts->tile(0)), primary());
  EXPECT_EQ(border(ids->tile(1)), primary());
  EXPECT_NE(border(ids->tile(0)), primary());
  // Another ID chosen: the selection moves with it.
  ids->tile(3)->click();
  store.settle();
  EXPECT_EQ(border(ids->tile(3)), primary());
  EXPECT_NE(border(ids->tile(1)), primary());
}

TEST_F(PageLooks, SwitchesAreDrawnAsTracksInThePrimaryColourWhenOn) {
  Lightweight mode;
  ui::LightweightSettings tab(mode);
  page_tests::showPage(tab);
  QCheckBox* toggle = tab.toggle();
  // The track is wider than tall; its middle is the primary colour only
  // while the switch is on.
  const QPoint middle(2 + 22, toggle->height() / 2);
  EXPECT_NE(pixel(toggle, middle), primary());
  QPoint far = toggle->rect().center();
  far.setX(toggle->width() - 2);
  QTest::mouseClick(toggle, Qt::LeftButton, {}, far);  // anywhere on the row toggles
  ASSERT_TRUE(QTest::qWaitFor([&] { return mode.on; }, 30000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(pixel(toggle, middle), primary());
}

TEST_F(PageLooks, GridsAndListsShowTheirRowsWhole) {
  page_tests::RecordingStore store(sampleState());
  {
    // Two rows of contract numbers scroll in a grid one row high: the
    // scroll bar leaves the third column whole.
    ui::DashboardPage page(*store.store, {});
    page_tests::showPage(page);
    ui::ContractorGrid* grid = page.contractorGrid();
    ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
    QPushButton* third = grid->tile(2);
    const QRect shown(third->mapTo(grid->viewport(), QPoint()), third->size());
    EXPECT_TRUE(grid->viewport()->rect().contains(shown)) << shown.x() << "+" << shown.width();
  }
  {
    // A single contract number still takes one column, not the whole row.
    page_tests::RecordingStore single(store.state().copyWith(
        {.persistenceState = store.state().persistenceState->copyWith({.contractItems = Texts{"K-1"}})}));
    ui::DashboardPage page(*single.store, {});
    page_tests::showPage(page);
    ui::ContractorGrid* grid = page.contractorGrid();
    EXPECT_LE(grid->tile(0)->width(), grid->viewport()->width() / 3 + 1);
  }
  {
    // Four IDs fit in the editor's list: no scroll bar.
    ui::IdCollectionPage page(*store.store);
    page_tests::showPage(page);
    ASSERT_EQ(page.list()->rowCount(), 4);
    EXPECT_FALSE(page.list()->verticalScrollBar()->isVisible());
  }
}

// The ink bar's text and its reset mark, as they are painted, stand out from
// what lies under them at every level: over the bar's fill, over its empty
// part and where the text spans both; the level and the pressure readings,
// in both languages.
TEST_F(PageLooks, TheInkBarsTextAndResetMarkCanBeReadAtEveryLevel) {
  struct Case {
    std::int64_t printCounter;
    bool pressure;
    std::int64_t raw;
  };
  const Case cases[] = {{0, false, 0},    {200, false, 0},  {360, false, 0}, {397, false, 0}, {400, false, 0},
                        {400, true, 0},   {400, true, 18},  {400, true, 40}, {400, true, 112}};
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    for (const Case& c : cases) {
      auto state = AppState::initial({});
      state = state->copyWith({.persistenceState = state->persistenceState->copyWith(
                                   {.printCounter = c.printCounter,
                                    .inkCartridgeLevelInPercent = inkLevelPercent(c.printCounter, 400),
                                    .pressureSensorActive = c.pressure})});
      page_tests::RecordingStore store(state);
      store.dispatch(InkPressureAction{c.raw});
      QWidget host;
      auto* layout = new QVBoxLayout(&host);
      auto* ink = new ui::InkIndicator(*store.store);
      layout->addWidget(ink);
      layout->addStretch();
      page_tests::showPage(host);
      ui::LevelBar* bar = ink->bar();
      const std::string what = bar->text().toStdString() + " (" + i18n::languageCode(locale).toStdString() + ")";

      const QImage shown = host.grab().toImage();
      const QString text = bar->text();
      bar->setLevel(bar->fraction(), QString());
      page_tests::expectMarksReadable(shown, host.grab().toImage(), what + ", its text");
      bar->setLevel(bar->fraction(), text);

      if (!ink->resetButton()->isVisible()) continue;
      const QIcon icon = ink->resetButton()->icon();
      ink->resetButton()->setIcon(QIcon());
      page_tests::expectMarksReadable(shown, host.grab().toImage(), what + ", the reset mark");
      ink->resetButton()->setIcon(icon);
      EXPECT_GE(ink->resetButton()->width(), shared_theme::kMinimumTarget) << what;
      EXPECT_GE(ink->resetButton()->height(), shared_theme::kMinimumTarget) << what;
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

}  // namespace
