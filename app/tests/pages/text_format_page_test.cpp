/*
 * Drives the text format page as a user would and checks both ends of the loop: a finished drag or
 * a click becomes an action in the recording store, and the state that results comes back to the
 * widgets. The scale tests need no page; they pin the arithmetic from slider stops to whole values
 * that the page tests then build on. The page tests share one store and one page per test. The
 * store must settle before sent actions or the new state are read, since a released slider shows
 * its effect there and not at once.
 */
#include "ui/pages/text_format/text_format_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include "page_test_support.h"
#include "state/contractor_logo.h"
#include "ui/pages/text_format/slider_row.h"

namespace {

using namespace app_state;
using page_tests::RecordingStore;

std::vector<int> stops(const ui::SliderScale& scale) {
  std::vector<int> values;
  for (int k = 0; k <= scale.divisions; ++k) values.push_back(scale.valueAt(k));
  return values;
}

// Drags the row's slider to stop `k` and lets go.
void dragTo(ui::SliderRow& row, int k) {
  // The slider has to be held down while it moves, as the row takes the release as the end of the
  // drag and sends then.
  row.slider()->setSliderDown(true);
  row.slider()->setSliderPosition(k);
  row.slider()->setSliderDown(false);
}

TEST(TextFormatScales, PixelWidthEndFollowsTheColumn) {
  struct Case {
    int column, max, divisions;
  };
  // The cases agree with the column less 350, held between 150 and 4000, and a division for each
  // 50 above 100: 2300 gives 1950 and (1950 - 100) / 50 = 37, 10000 stops at 4000, 400 is raised
  // to 150.
  for (const auto& c : {Case{2300, 1950, 37}, Case{500, 150, 1}, Case{10000, 4000, 78}, Case{400, 150, 1}}) {
    EXPECT_EQ(ui::pixelWidthMax(c.column), c.max) << c.column;
    EXPECT_EQ(ui::pixelScale(c.column).divisions, c.divisions) << c.column;
  }
  EXPECT_EQ(ui::columnScale(), (ui::SliderScale{500, 10000, 95}));
}

TEST(TextFormatScales, StopsGiveEveryWholeValue) {
  // Fractions are cut, not rounded: stop k is k × 10/11, so stop 1 (0.91) still gives 0 and stop 2
  // (1.82) gives 1. The doubled first value is expected.
  EXPECT_EQ(stops(ui::boldScale()), (std::vector<int>{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(stops(ui::spaceScale()), (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Steps of 100 from 500: 500 + 18 × 100 = 2300.
  EXPECT_EQ(stops(ui::columnScale())[18], 2300);
  EXPECT_EQ(stops(ui::pixelScale(2300)).back(), 1950);
  // Two stops read 0, so the round trip is checked from value to stop and back, not from stop to
  // stop.
  for (int value = 0; value <= 10; ++value) EXPECT_EQ(ui::boldScale().valueAt(ui::boldScale().stopFor(value)), value);
  EXPECT_EQ(ui::secondsText(1500), "1.5 s");
  EXPECT_EQ(ui::secondsText(500), "0.5 s");
  EXPECT_EQ(ui::secondsText(1000), "1.0 s");
}

class TextFormatPageTest : public ::testing::Test {
 protected:
  RecordingStore store;
  ui::TextFormatPage page{*store.store};
};

TEST_F(TextFormatPageTest, SlidersSendOnlyWhenTheDragEnds) {
  store.clear();
  page.boldRow()->slider()->setSliderDown(true);
  page.boldRow()->slider()->setSliderPosition(5);
  page.boldRow()->slider()->setSliderPosition(7);
  store.settle();
  EXPECT_TRUE(store.actions.empty());
  EXPECT_EQ(page.boldRow()->shownValue(), 6);  // 7 × 10/11 = 6.36
  page.boldRow()->slider()->setSliderDown(false);
  store.settle();
  ASSERT_EQ(store.sent<SetBoldLevelAction>().size(), 1u);
  EXPECT_EQ(store.sent<SetBoldLevelAction>()[0].value, 6);
  EXPECT_EQ(store.state().printer->style->textFormat->boldLevel, 6);

  // Stop 1 of the space scale is 1 + 0.9 = 1.9, cut to 1.
  dragTo(*page.spaceRow(), 1);
  dragTo(*page.tiltRow(), 3);
  store.settle();
  EXPECT_EQ(store.sent<SetSpaceWidthAction>().at(0).value, 1);
  EXPECT_EQ(store.sent<SetTiltHeadAction>().at(0).value, 3);
}

TEST_F(TextFormatPageTest, NarrowingTheColumnCutsThePixelSlider) {
  EXPECT_EQ(page.pixelRow()->scale().max, 1950);
  EXPECT_EQ(page.pixelRow()->shownValue(), 800);
  dragTo(*page.columnRow(), 0);  // 500
  store.settle();
  EXPECT_EQ(store.sent<SetColumnWidthAction>().at(0).value, 500);
  EXPECT_EQ(page.pixelRow()->scale(), (ui::SliderScale{100, 150, 1}));
  // The row and the state must agree after the cut, so the stored 800 may not survive behind a
  // slider that ends at 150.
  EXPECT_EQ(page.pixelRow()->shownValue(), store.state().printer->style->textFormat->pixelWidth);
  EXPECT_LE(page.pixelRow()->shownValue(), 150);
}

TEST_F(TextFormatPageTest, AValueOutsideTheRangeShowsAtTheNearerEnd) {
  auto state = AppState::initial({});
  // Both values lie outside their sliders. The rows show the nearer end, yet nothing is sent:
  // opening the page must not rewrite stored settings.
  RecordingStore outside(state->copyWith({.persistenceState = state->persistenceState->copyWith(
                                              {.moveHeadStepMs = 9000, .moveHeadCount = 0})}));
  ui::TextFormatPage outsidePage(*outside.store);
  outside.settle();
  EXPECT_EQ(outsidePage.stepRow()->shownText(), "4.0 s");
  EXPECT_EQ(outsidePage.countRow()->shownValue(), 1);
  EXPECT_TRUE(outside.actions.empty());
}

TEST_F(TextFormatPageTest, LogoListShowsNoneForAnUnknownNameAndSendsTheEmptyName) {
  store.dispatch(SetMarkingLogoAction{"no such logo"});
  EXPECT_EQ(page.logoList()->currentIndex(), 0);
  EXPECT_EQ(page.logoList()->currentText(), "None");
  const auto& second = ContractorLogo::all()[1];
  // Entry 0 is "None", so entry 2 is the logo at index 1. Emitting the signal moves no selection
  // by itself; the text checked below has come back from the state.
  page.logoList()->activated(2);
  store.settle();
  EXPECT_EQ(store.state().printer->marking->logoName, second.name);
  EXPECT_EQ(page.logoList()->currentText(), QString::fromStdString(second.name));
  page.logoList()->activated(0);
  store.settle();
  EXPECT_EQ(store.sent<SetMarkingLogoAction>().back().logoName, "");
}

TEST_F(TextFormatPageTest, MoreSettingsOpenIsSavedAndItsControlsDispatch) {
  // The page is never shown, so isVisible() would be false either way; isVisibleTo() asks about
  // the panel's own flag.
  EXPECT_FALSE(page.morePanel()->isVisibleTo(&page));
  EXPECT_EQ(page.moreButton()->text(), "Show More Settings");
  page.moreButton()->click();
  store.settle();
  EXPECT_TRUE(store.state().persistenceState->showMoreSettings);
  EXPECT_EQ(page.moreButton()->text(), "Hide More Settings");

  // Opened again: still open.
  ui::TextFormatPage again(*store.store);
  EXPECT_TRUE(again.morePanel()->isVisibleTo(&again));

  again.autoIncreaseSwitch()->click();
  again.pressureSensorSwitch()->click();
  dragTo(*again.stepRow(), 10);  // 1500 ms
  dragTo(*again.countRow(), 4);  // 5
  store.settle();
  EXPECT_TRUE(store.state().persistenceState->autoIncrementId);
  EXPECT_TRUE(store.state().persistenceState->pressureSensorActive);
  EXPECT_EQ(store.state().persistenceState->moveHeadStepMs, 1500);
  EXPECT_EQ(store.state().persistenceState->moveHeadCount, 5);
  EXPECT_EQ(again.stepRow()->shownText(), "1.5 s");
  // The first page was not touched, but it follows the same store.
  EXPECT_EQ(page.stepRow()->shownText(), "1.5 s");
}

}  // namespace
