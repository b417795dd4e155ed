#include "ui/view_model_connector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "foundation/preferences.h"
#include "state/init_store.h"
#include "testing/manual_clock.h"

namespace {

struct MarkingIdViewModel {
  std::string id;
  bool operator==(const MarkingIdViewModel&) const = default;
  static MarkingIdViewModel from(const app_state::AppState& state) { return {state.marking->id}; }
};

TEST(ViewModelConnector, RendersAtOnceAndThenOnlyWhenTheViewModelChanges) {
  foundation::MemoryPreferences preferences;
  testing_support::ManualClock clock;
  auto store = app_state::createStore(app_state::StoreSetup{preferences, clock, clock});
  QObject page;
  std::vector<std::string> rendered;
  auto* connector = ui::connectViewModel<MarkingIdViewModel>(
      *store, &page, &MarkingIdViewModel::from, [&](const MarkingIdViewModel& vm) { rendered.push_back(vm.id); });
  EXPECT_EQ(rendered.size(), 1u);

  store->dispatch(app_state::SetMarkingIdAction{"41"});
  store->dispatch(app_state::SetFontAction{2});  // another slice: no re-render
  store->dispatch(app_state::SetMarkingIdAction{"41"});
  QCoreApplication::processEvents();
  EXPECT_EQ(rendered, (std::vector<std::string>{rendered.front(), "41"}));
  EXPECT_EQ(connector->current().id, "41");
}

}  // namespace
