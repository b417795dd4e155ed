/*
 * Drives the collection pages with real mouse and key events and follows each edit from the widget
 * through the dispatched action into the store's state and back to the list. Most tests use a
 * recording store, which keeps the actions sent so that their indexes can be checked. The restart
 * test instead builds real stores over shared in-memory preferences and moves a manual clock to
 * get them saved. Events have to be processed between an edit and a check of the list, which is
 * what the settle calls are for.
 */
#include "ui/pages/collections/collection_editors.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "foundation/preferences.h"
#include "page_test_support.h"
#include "state/init_store.h"
#include "ui/pages/collections/reorderable_list.h"
#include "ui/pages/common/page_widgets.h"

using namespace std::chrono_literals;

namespace {

using namespace app_state;
using page_tests::RecordingStore;
using Texts = std::vector<std::string>;

// Ids and subtitles are parallel lists matched by index, so pass them with equal lengths. The
// persistence state is nested, hence one copyWith inside the other.
AppStatePtr withCollections(Texts contracts, Texts ids = {}, Texts subtitles = {}) {
  auto state = AppState::initial({});
  return state->copyWith({.persistenceState = state->persistenceState->copyWith(
                              {.items = std::move(ids), .subItems = std::move(subtitles),
                               .contractItems = std::move(contracts)})});
}

// Drags row `row` by its handle and lets go over the given gap.
void drag(ui::ReorderableList& list, int row, int gap) {
  // Events go to the viewport, not the list, because the handle and delete rectangles are used in
  // its coordinates.
  QWidget* rows = list.viewport();
  QPoint target;
  // Gap n lies above row n, and a gap equal to the row count lies below the last row. No row
  // exists there to aim at, so the target is a point 200 pixels below the last handle's top.
  if (gap >= list.rowCount()) {
    target = list.handleRect(list.rowCount() - 1).topLeft() + QPoint(4, 200);
  } else {
    target = list.handleRect(gap).topLeft() + QPoint(4, 0) - QPoint(0, 4);
  }
  QTest::mousePress(rows, Qt::LeftButton, {}, list.handleRect(row).topLeft() + QPoint(4, 4));
  QTest::mouseMove(rows, target);
  QTest::mouseRelease(rows, Qt::LeftButton, {}, target);
  RecordingStore::settle();
}

// Presses row `row`'s delete button.
void clickDelete(ui::ReorderableList& list, int row) {
  // Does not process events afterwards; the caller does so before checking the result.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.deleteRect(row).center());
}

// The gap is counted with the dragged row still in place. Moving row 0 to gap 3 therefore ends at
// index 2 once the row is taken out, while a move upwards needs no correction. The gaps directly
// above and below a row both mean no move.
TEST(ResolveMove, CountsTheNewPlaceBeforeTheMove) {
  EXPECT_EQ(ui::resolveMove(0, 3), std::make_pair(0, 2));
  EXPECT_EQ(ui::resolveMove(2, 0), std::make_pair(2, 0));
  EXPECT_EQ(ui::resolveMove(1, 1), std::nullopt);
  EXPECT_EQ(ui::resolveMove(1, 2), std::nullopt);  // just below itself: its own place
}

TEST(ContractCollectionPage, DraggingTheFirstRowBelowTheLast) {
  RecordingStore store(withCollections({"1", "2", "3"}));
  ui::ContractCollectionPage page(*store.store);
  page_tests::showPage(page);
  store.settle();
  ASSERT_EQ(page.list()->rowCount(), 3);

  drag(*page.list(), 0, 3);
  EXPECT_EQ(page.entries(), (Texts{"2", "3", "1"}));
  EXPECT_EQ(store.state().persistenceState->contractItems, (Texts{"2", "3", "1"}));
  ASSERT_EQ(store.sent<MoveContractItemAction>().size(), 1u);
  // The action carries the resolved index 2, not the gap 3 the row was dropped on.
  EXPECT_EQ(store.sent<MoveContractItemAction>()[0], (MoveContractItemAction{0, 2}));
  EXPECT_EQ(page.list()->rowText(2), "1");

  // Onto its own place: nothing.
  store.clear();
  drag(*page.list(), 1, 1);
  EXPECT_TRUE(store.actions.empty());
  EXPECT_EQ(page.entries(), (Texts{"2", "3", "1"}));
}

TEST(ContractCollectionPage, AddingTakesTheFieldAsItStandsAndEmptiesIt) {
  RecordingStore store;
  ui::ContractCollectionPage page(*store.store);
  // 45 digits are typed but 40 are expected in the entry, so the field itself has to cut the
  // input.
  QTest::keyClicks(page.field()->edit(), QString(45, QLatin1Char('7')));
  page.addButton()->click();
  // No events are processed between the clicks, so the field must be emptied within the first
  // click; otherwise the digits would be added twice.
  page.addButton()->click();  // an empty field adds an empty entry
  store.settle();
  const Texts expected{std::string(40, '7'), ""};
  EXPECT_EQ(page.entries(), expected);
  EXPECT_EQ(store.state().persistenceState->contractItems, expected);
  EXPECT_EQ(page.field()->text(), "");
  EXPECT_EQ(page.list()->rowCount(), 2);
}

TEST(ContractCollectionPage, DeletingTheOnlyEntryIsStillEmptyAfterARestart) {
  foundation::MemoryPreferences preferences;
  testing_support::ManualClock clock;
  {
    auto store = createStore(StoreSetup{preferences, clock, clock, foundation::logger(), {}});
    store->dispatch(AddContractItemsAction{"K1"});
    // Saving depends on the clock, so time is advanced and events processed before a second store
    // reads the same preferences.
    clock.advance(6s);
    QCoreApplication::processEvents();
    clock.advance(6s);
    // Proves that K1 really was saved. Without this, the final check would also pass if nothing
    // had ever been written.
    ASSERT_EQ(createStore(StoreSetup{preferences, clock, clock, foundation::logger(), {}})->state()->persistenceState->contractItems,
              (Texts{"K1"}));

    ui::ContractCollectionPage page(*store);
    QCoreApplication::processEvents();
    ASSERT_EQ(page.list()->rowCount(), 1);
    clickDelete(*page.list(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.entries().empty());
    EXPECT_EQ(page.list()->rowCount(), 0);
    EXPECT_TRUE(store->state()->persistenceState->contractItems.empty());
    // The deletion needs the same wait, so that the empty list is saved before the block destroys
    // the store.
    clock.advance(6s);
    QCoreApplication::processEvents();
    clock.advance(6s);
  }
  auto restarted = createStore(StoreSetup{preferences, clock, clock, foundation::logger(), {}});
  // An empty saved list has to replace the earlier K1 rather than count as nothing to save.
  EXPECT_TRUE(restarted->state()->persistenceState->contractItems.empty());
}

TEST(IdCollectionPage, IdsAndSubtitlesMoveAndVanishTogether) {
  RecordingStore store(withCollections({}, {"1", "2", "3"}, {"a", "b", "c"}));
  ui::IdCollectionPage page(*store.store);
  page_tests::showPage(page);
  store.settle();
  EXPECT_EQ(page.list()->rowText(1), "2\nb");

  // Row 2 dropped on gap 0 turns 1, 2, 3 into 3, 1, 2, and the subtitles must take the same order
  // or they would describe other ids.
  drag(*page.list(), 2, 0);
  EXPECT_EQ(page.ids(), (Texts{"3", "1", "2"}));
  EXPECT_EQ(page.subtitles(), (Texts{"c", "a", "b"}));
  EXPECT_EQ(store.state().persistenceState->items, page.ids());
  EXPECT_EQ(store.state().persistenceState->subItems, page.subtitles());

  clickDelete(*page.list(), 1);
  store.settle();
  EXPECT_EQ(page.ids(), (Texts{"3", "2"}));
  EXPECT_EQ(page.subtitles(), (Texts{"c", "b"}));
  EXPECT_EQ(store.state().persistenceState->items, page.ids());
  EXPECT_EQ(store.state().persistenceState->subItems, page.subtitles());
  // One click sends two actions, one for each list. Both need the same index, or the lists would
  // drift apart.
  EXPECT_EQ(store.sent<DeleteItemsAction>().at(0).index, 1);
  EXPECT_EQ(store.sent<DeleteSubItemsAction>().at(0).index, 1);

  QTest::keyClicks(page.idField()->edit(), "9");
  QTest::keyClicks(page.subtitleField()->edit(), "spruce");
  page.addButton()->click();
  store.settle();
  EXPECT_EQ(store.state().persistenceState->items, (Texts{"3", "2", "9"}));
  EXPECT_EQ(store.state().persistenceState->subItems, (Texts{"c", "b", "spruce"}));
  EXPECT_EQ(page.idField()->text(), "");
  EXPECT_EQ(page.subtitleField()->text(), "");
}

}  // namespace
