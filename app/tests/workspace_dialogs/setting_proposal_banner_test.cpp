// The setting-proposal banner over a pending list that answers as the user
// settings do: cards and the answer-all bar, the outcome messages, and the
// 15 s sync that never overlaps another sync or an answer.
#include "ui/workspace/dialogs/setting_proposal_banner.h"
#include "services/backend/setting_proposals_backend.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "foundation/async.h"
#include "i18n/locale_settings.h"
#include "settings/printer_settings_catalog.h"
#include "testing/manual_clock.h"
#include "ui/shell/widgets/message_bars.h"

namespace {

using services::SettingProposal;
using ui::workspace::ProposalCard;
using ui::workspace::SettingProposalBanner;

// The fixed limits of 0 to 100 let a test choose validity by the proposed value alone: "20" can be
// applied, "500" cannot. The conversion goes through services::settingProposalFrom, so the cards
// get the same form that the service layer makes from an API proposal.
SettingProposal proposal(std::string id, std::optional<std::string> batch, std::string name, std::string proposed,
                         std::string type = "int") {
  quorvane_api::SettingProposal p;
  p.id = std::move(id);
  p.batchId = std::move(batch);
  p.setting.metadata.name = std::move(name);
  p.setting.metadata.type = std::move(type);
  p.setting.metadata.minValue = "0";
  p.setting.metadata.maxValue = "100";
  p.setting.value = "10";
  p.proposedValue = std::move(proposed);
  return services::settingProposalFrom(p);
}

// The pending list in memory, grouped by batch as the user settings group
// it; proposals in `refused` are refused on accept; syncs and answers can
// be held open.
class MemoryProposals : public services::SettingProposalSource {
 public:
  // Groups come out in the order their keys first appear. With p1 in b1, p2 in b2 and p3 in b1 the
  // result is {p1, p3}, {p2}. Both vectors grow together, so the position of a key is also the
  // position of its group.
  Groups groups() const override {
    Groups groups;
    std::vector<std::string> keys;
    for (const auto& p : pending) {
      // A proposal without a batch is keyed by its own id and so forms its own group. Ids and
      // batch names share one key space, so test data must not use the same text for both.
      const std::string key = p.batchId.value_or(p.id);
      auto at = std::find(keys.begin(), keys.end(), key);
      if (at == keys.end()) {
        keys.push_back(key);
        groups.push_back({p});
      } else {
        groups[at - keys.begin()].push_back(p);
      }
    }
    return groups;
  }
  // The count goes up before the wait, so a sync that is held open is already counted. The result
  // is the number of proposals, not of groups, and no groupsChanged is emitted.
  QCoro::Task<int> sync() override {
    ++syncs;
    if (holdSync) {
      // After resuming, the coroutine does not read holdSync again, which lets a test reset the
      // pointer right after completing it.
      auto held = holdSync->wait();
      co_await std::move(held);
    }
    co_return static_cast<int>(pending.size());
  }
  // The ids are taken by value because the coroutine can be suspended on holdAnswer, and a
  // reference could outlive the caller's vector.
  QCoro::Task<bool> accept(std::vector<std::string> ids) override {
    if (holdAnswer) {
      auto held = holdAnswer->wait();
      co_await std::move(held);
    }
    // All ids are checked before anything is removed, so one refused id leaves its whole group
    // pending.
    for (const auto& id : ids) {
      if (refused.count(id)) co_return false;
    }
    remove(ids);
    co_return true;
  }
  // Declining ignores both `refused` and holdAnswer, so it succeeds at once whatever a test has
  // set up for accepting.
  QCoro::Task<> decline(std::vector<std::string> ids) override {
    remove(ids);
    co_return;
  }
  void set(std::vector<SettingProposal> list) {
    pending = std::move(list);
    emit groupsChanged(groups());
  }

  std::vector<SettingProposal> pending;
  std::set<std::string> refused;
  int syncs = 0;
  // Null means that calls run straight through. A test that wants a call to hang sets this first
  // and later completes it.
  std::shared_ptr<foundation::Pending<void>> holdSync;
  std::shared_ptr<foundation::Pending<void>> holdAnswer;

 private:
  // The signal goes out before accept or decline returns, so listeners see the shortened list
  // before the answer's outcome is known.
  void remove(const std::vector<std::string>& ids) {
    std::erase_if(pending, [&](const SettingProposal& p) { return std::find(ids.begin(), ids.end(), p.id) != ids.end(); });
    emit groupsChanged(groups());
  }
};

class BannerTest : public ::testing::Test {
 protected:
  // The banner is built but not shown here, because showing it starts the first sync and some
  // tests must prepare the source before that.
  void SetUp() override {
    banner = std::make_unique<SettingProposalBanner>(gate, clock);
    banner->setMessageBars(&bars);
  }
  void show() {
    banner->show();
    QCoreApplication::processEvents();
  }

  testing_support::ManualClock clock;
  MemoryProposals source;
  // The gate keeps using the source, and the banner is given the gate and the clock. Members are
  // destroyed in reverse order, so the banner goes first, while what it was built with still
  // exists.
  services::ProposalSyncGate gate{source};
  ui::shell::MessageBars bars{clock};
  std::unique_ptr<SettingProposalBanner> banner;
};

// One banner goes through all the cases, so each case also tests the change from the list before
// it.
TEST_F(BannerTest, OneCardPerGroupAndTheBarFromTwoGroupsOn) {
  struct Case {
    const char* name;
    std::vector<SettingProposal> pending;
    std::size_t cards;
    QString bar;  // empty: no bar
  };
  const std::vector<Case> cases = {
      {"none", {}, 0, {}},
      {"one group", {proposal("p1", "b1", "Gap", "20"), proposal("p2", "b1", "Speed", "30")}, 1, {}},
      {"two groups",
       {proposal("p1", "b1", "Gap", "20"), proposal("p2", "b2", "Speed", "30"), proposal("p3", "b1", "Ink", "5")},
       2,
       "2 requests waiting"},
      {"two without batch", {proposal("p1", std::nullopt, "Gap", "20"), proposal("p2", std::nullopt, "Ink", "5")}, 2,
       "2 requests waiting"},
  };
  show();
  for (const Case& c : cases) {
    source.set(c.pending);
    EXPECT_EQ(banner->cards().size(), c.cards) << c.name;
    EXPECT_EQ(banner->answerAllBar() ? banner->answerAllBar()->countText() : QString(), c.bar) << c.name;
    if (c.cards == 0) {
      EXPECT_EQ(banner->sizeHint().height(), 0) << c.name;
    }
  }
  // The title counts the settings on the card, not the groups: two proposals in b1 give one card
  // with "2 settings".
  source.set({proposal("p1", "b1", "Gap", "20"), proposal("p2", "b1", "Speed", "30")});
  EXPECT_EQ(banner->cards()[0]->title(), "Support wants to change 2 settings");
}

// Gap and Speed share b1, and 500 is above the limit of 100, so the one bad line blocks accepting
// the whole first card. Declining stays possible, and the card for b2 is not affected.
TEST_F(BannerTest, LinesShowUnitsAndDefaultsAndAnInvalidValueBlocksAccepting) {
  auto gap = proposal("p1", "b1", "Gap", "15");
  // With no current value, the line is expected to start from the default, hence "12 mm" on the
  // left.
  gap.setting.value = "";
  gap.setting.metadata.defaultValue = "12";
  gap.setting.metadata.unit = "mm";
  source.set({gap, proposal("p2", "b1", "Speed", "500"), proposal("p3", "b2", "Ink", "5")});
  show();
  ProposalCard* first = banner->cards()[0];
  EXPECT_EQ(first->lines()[0], "Gap: 12 mm -> 15 mm");
  EXPECT_TRUE(first->lines().contains(
      "The requested value is not one this setting allows, so it cannot be applied."));
  EXPECT_FALSE(first->acceptButton()->isEnabled());
  EXPECT_TRUE(first->declineButton()->isEnabled());
  EXPECT_TRUE(banner->cards()[1]->acceptButton()->isEnabled());
  // One group that cannot be accepted is enough to block approving all of them.
  EXPECT_FALSE(banner->answerAllBar()->approveAllButton()->isEnabled());
  EXPECT_TRUE(banner->answerAllBar()->declineAllButton()->isEnabled());
}

TEST_F(BannerTest, ApproveAllSaysAppliedOnlyWhenEveryGroupWasApplied) {
  show();
  source.set({proposal("p1", "b1", "Gap", "20"), proposal("p2", "b2", "Speed", "30")});
  // The proposed 30 is within the limits, so the button is enabled and the refusal first shows up
  // when the source answers.
  source.refused = {"p2"};  // turned invalid on the way
  QTest::mouseClick(banner->answerAllBar()->approveAllButton(), Qt::LeftButton);
  QTRY_VERIFY(bars.current().has_value());
  EXPECT_EQ(bars.current()->text, "The requested value is not one this setting allows, so it cannot be applied.");
  EXPECT_EQ(bars.current()->kind, ui::shell::MessageKind::error);
  // Groups are answered separately: p1 was applied and stays applied although the run as a whole
  // ended in an error.
  ASSERT_EQ(source.pending.size(), 1u);
  EXPECT_EQ(source.pending[0].id, "p2");
  QTRY_COMPARE(banner->cards().size(), 1u);
  EXPECT_TRUE(banner->cards()[0]->acceptButton()->isEnabled());

  // Without this, the next wait would be satisfied at once by the old error message.
  bars.removeAll();
  source.refused.clear();
  source.set({proposal("p1", "b1", "Gap", "20"), proposal("p2", "b2", "Speed", "30")});
  QTest::mouseClick(banner->answerAllBar()->approveAllButton(), Qt::LeftButton);
  QTRY_VERIFY(bars.current().has_value());
  EXPECT_EQ(bars.current()->text, "Change applied");
  EXPECT_TRUE(source.pending.empty());
}

TEST_F(BannerTest, ACardTellsTheOutcomeOfItsAnswer) {
  show();
  source.set({proposal("p1", "b1", "Gap", "20"), proposal("p2", "b2", "Speed", "30")});
  source.refused = {"p1"};
  QTest::mouseClick(banner->cards()[0]->acceptButton(), Qt::LeftButton);
  QTRY_VERIFY(bars.current().has_value());
  EXPECT_EQ(bars.current()->kind, ui::shell::MessageKind::error);
  EXPECT_EQ(source.pending.size(), 2u);
  bars.removeAll();
  // The refused answer removed nothing, so index 1 is still the card of p2.
  QTest::mouseClick(banner->cards()[1]->declineButton(), Qt::LeftButton);
  QTRY_VERIFY(bars.current().has_value());
  EXPECT_EQ(bars.current()->text, "Change declined");
  EXPECT_EQ(source.pending.size(), 1u);
}

TEST_F(BannerTest, ASyncStillRunningOrAnAnswerInFlightHoldsBackTheNextSync) {
  // The hold must be in place before show(), which starts the first sync at once.
  source.holdSync = foundation::Pending<void>::make();
  show();
  EXPECT_EQ(source.syncs, 1);
  // Three intervals pass, 45 s in all, and each due sync must be skipped because the first has not
  // ended.
  for (int tick = 0; tick < 3; ++tick) clock.advance(std::chrono::seconds(15));
  EXPECT_EQ(source.syncs, 1);
  source.holdSync->complete();
  source.holdSync.reset();
  // Lets the released sync run to its end. Otherwise the next tick could still find it running.
  QCoreApplication::processEvents();
  clock.advance(std::chrono::seconds(15));
  EXPECT_EQ(source.syncs, 2);

  source.set({proposal("p1", "b1", "Gap", "20")});
  source.holdAnswer = foundation::Pending<void>::make();
  QTest::mouseClick(banner->cards()[0]->acceptButton(), Qt::LeftButton);
  // Checked straight after the click, with no waiting: the button must be off before the answer
  // returns, so a second click cannot send it again.
  EXPECT_FALSE(banner->cards()[0]->acceptButton()->isEnabled());
  clock.advance(std::chrono::seconds(15));
  EXPECT_EQ(source.syncs, 2);
  source.holdAnswer->complete();
  // The answer ends with a refresh of its own.
  QTRY_COMPARE(source.syncs, 3);
  EXPECT_TRUE(source.pending.empty());
}

TEST_F(BannerTest, ManyGroupsScrollInsideABoundedStripAndLeaveThePageItsRoom) {
  std::vector<SettingProposal> pending;
  for (int i = 0; i < 6; ++i) {
    auto p = proposal("p" + std::to_string(i), "b" + std::to_string(i), "Setting " + std::to_string(i), "20");
    p.setting.metadata.description = "What the setting does, in a sentence or two of help.";
    pending.push_back(p);
  }
  source.set(pending);
  // The size is set before showing, so the cards are laid out at this width, on which the height
  // of their wrapped texts depends.
  banner->resize(1045, 400);
  show();
  ASSERT_EQ(banner->cards().size(), 6u);
  EXPECT_LE(banner->sizeHint().height(),
            SettingProposalBanner::kMaxCardsHeight + banner->answerAllBar()->sizeHint().height() + 2);
  EXPECT_EQ(banner->cardStrip()->height(), SettingProposalBanner::kMaxCardsHeight);
  // The last card is reached by scrolling.
  QScrollBar* bar = banner->cardStrip()->verticalScrollBar();
  // A maximum above zero means that the cards are taller than the strip, so there is something to
  // scroll to.
  EXPECT_GT(bar->maximum(), 0);
  // One group takes only its own height.
  source.set({pending.front()});
  // The new layout is worked out through posted events, so the heights are not settled until these
  // have run.
  QCoreApplication::processEvents();
  EXPECT_LE(banner->cardStrip()->height(), SettingProposalBanner::kMaxCardsHeight);
  EXPECT_GE(banner->cardStrip()->height(), banner->cards().front()->sizeHint().height());
}

}  // namespace

namespace {

// A proposal for one of the printer's own settings as the backend hands it
// back: the definition as this program declared it.
SettingProposal catalogProposal(std::string id, const std::string& path, std::string current, std::string proposed) {
  const quorvane_api::SettingDefinition* declared = app_settings::definitionFor(path);
  EXPECT_NE(declared, nullptr) << path;
  quorvane_api::SettingProposal p;
  p.id = std::move(id);
  p.batchId = "b1";
  p.setting.metadata.path = path;
  p.setting.metadata.name = declared->label;
  p.setting.metadata.description = declared->description;
  p.setting.metadata.type = "int";
  p.setting.metadata.minValue = declared->minValue;
  p.setting.metadata.maxValue = declared->maxValue;
  p.setting.metadata.unit = declared->unit;
  p.setting.value = std::move(current);
  p.proposedValue = std::move(proposed);
  return services::settingProposalFrom(p);
}

// The search goes through all levels of child widgets, so it finds the help texts however deeply
// the card nests them.
QStringList labelTexts(const QWidget& card) {
  QStringList texts;
  for (const QLabel* label : card.findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

}  // namespace

// The printer's own settings read in the program's language, with their
// units, whatever texts the declared definitions carry.
TEST_F(BannerTest, ThePrintersSettingsReadInTheProgramsLanguageWithTheirUnits) {
  struct Case {
    i18n::AppLocale locale;
    QString stepLine;
    QString stepHelp;
    QString countLine;
  };
  const std::vector<Case> cases{
      {i18n::AppLocale::en, "Time per step when the head is run several times: 1000 ms -> 1500 ms",
       "How long the head has to go out or in when the button that runs the head several times is used. Raise it "
       "if the head does not reach all the way.",
       "Times the head is run out and in: 3 times -> 5 times"},
      {i18n::AppLocale::sv, "Tid per steg när huvudet körs flera gånger: 1000 ms -> 1500 ms",
       "Hur länge huvudet får på sig att gå ut eller in när knappen för att köra huvudet flera gånger används. Öka "
       "om huvudet inte hinner ända fram.",
       "Antal gånger huvudet körs ut och in: 3 gånger -> 5 gånger"},
  };
  for (const Case& c : cases) {
    // The language is set before the proposals, so the cards are built with it already in force.
    i18n::LocaleSettings::instance().setLocale(c.locale);
    source.set({catalogProposal("p1", "printer/arm/move_head_step_ms", "1000", "1500"),
                catalogProposal("p2", "printer/arm/move_head_count", "3", "5")});
    show();
    ASSERT_EQ(banner->cards().size(), 1u);
    ProposalCard* card = banner->cards()[0];
    EXPECT_EQ(card->lines().value(0), c.stepLine);
    EXPECT_EQ(card->lines().value(1), c.countLine);
    EXPECT_TRUE(labelTexts(*card).contains(c.stepHelp)) << labelTexts(*card).join(" | ").toStdString();
    // Emptying the list drops the card, so the next language starts from a new one.
    source.set({});
  }
  // The locale settings are one instance for the whole process, so English is put back for the
  // tests that follow.
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}
