#include "ui/view_model_connector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include "foundation/preferences.h"
#include "state/init_store.h"
#include "testing/manual_clock.h"

namespace {

// The smallest holder: a text with `current()` and `changed(value)`, emitted
// only when the text differs.
class TextHolder : public QObject {
  Q_OBJECT
 public:
  const QString& current() const { return _text; }
  void set(const QString& text) {
    if (text == _text) return;
    _text = text;
    emit changed(_text);
  }
 signals:
  void changed(const QString& text);

 private:
  QString _text = QStringLiteral("first");
};

struct MarkingIdViewModel {
  std::string id;
  bool operator==(const MarkingIdViewModel&) const = default;
  static MarkingIdViewModel from(const app_state::AppState& state) { return {state.printer->marking->id}; }
};

TEST(ViewModelConnector, RendersAtOnceAndThenOnlyWhenTheViewModelChanges) {
  foundation::MemoryPreferences preferences;
  testing_support::ManualClock clock;
  auto store = app_state::createStore(app_state::StoreSetup{preferences, clock, clock, foundation::logger(), {}});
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

// A holder as the source: rendered at once from `current()`, then from each
// `changed` whose value gives another view model; the view model ends with
// its owner.
TEST(ViewModelConnector, FollowsAHolderThroughItsViewModel) {
  struct LengthViewModel {
    int length = 0;
    bool operator==(const LengthViewModel&) const = default;
  };
  TextHolder holder;
  std::vector<int> rendered;
  auto page = std::make_unique<QObject>();
  auto* connector = ui::connectViewModel<LengthViewModel>(
      holder, page.get(), [](const QString& text) { return LengthViewModel{static_cast<int>(text.size())}; },
      [&](const LengthViewModel& vm) { rendered.push_back(vm.length); });
  EXPECT_EQ(rendered, (std::vector<int>{5}));

  holder.set(QStringLiteral("other"));  // another text of the same length: no re-render
  holder.set(QStringLiteral("longer text"));
  EXPECT_EQ(rendered, (std::vector<int>{5, 11}));
  EXPECT_EQ(connector->current().length, 11);

  page.reset();
  holder.set(QStringLiteral("gone"));
  EXPECT_EQ(rendered, (std::vector<int>{5, 11}));
}

}  // namespace

#include "view_model_connector_test.moc"
