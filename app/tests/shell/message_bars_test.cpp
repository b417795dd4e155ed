// The notices along the bottom of the window as the operator sees them with
// the program's theme: text that can be read on every kind of bar, an error
// that stays until it is dismissed or long enough to be read, and a close
// button a glove can hit.
#include "ui/shell/widgets/message_bars.h"

#include <gtest/gtest.h>

#include <map>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "i18n/locale_settings.h"
#include "i18n/texts.h"
#include "services/backend/backend_install.h"
#include "services/backend/machine_session.h"
#include "services/process/failure_notices.h"
#include "quorvane_api/common/stuck_rows.h"
#include "shared_theme/app_theme.h"
#include "shared_theme/contrast.h"
#include "testing/glove_targets.h"
#include "testing/layout_faults.h"
#include "testing/manual_clock.h"

namespace {

using namespace std::chrono_literals;
using ui::shell::MessageBar;
using ui::shell::MessageBars;
using ui::shell::MessageKind;

class MessageBarsTest : public ::testing::Test {
 protected:
  MessageBarsTest() {
    shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
        .apply(*qApp);
    window.resize(1045, 60);
  }
  ~MessageBarsTest() override { qApp->setStyleSheet(QString()); }

  // The best contrast a drawn pixel of the text reaches against the bar's
  // background, from a picture of the bar.
  static double textContrast(MessageBars& bars) {
    const QImage picture = bars.grab().toImage();
    const QColor background = picture.pixelColor(2, 2);
    double best = 1.0;
    const int right = picture.width() - bars.closeButton()->width() - 8;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < right; ++x) {
        best = std::max(best, shared_theme::contrastRatio(picture.pixelColor(x, y), background));
      }
    }
    return best;
  }

  testing_support::ManualClock clock;
  QWidget window;
};

TEST_F(MessageBarsTest, TheTextOfEveryKindOfBarCanBeRead) {
  auto* bars = new MessageBars(clock, &window);
  bars->resize(1045, 60);
  window.show();
  for (auto kind : {MessageKind::info, MessageKind::success, MessageKind::error}) {
    bars->removeAll();
    bars->show({QStringLiteral("Print Completed 5678 : ZPH"), kind});
    QApplication::processEvents();
    EXPECT_GE(textContrast(*bars), shared_theme::kMinimumContrast) << static_cast<int>(kind);
  }
  EXPECT_GE(bars->closeButton()->width(), shared_theme::kMinimumTarget);
  EXPECT_GE(bars->closeButton()->height(), shared_theme::kMinimumTarget);
}

TEST_F(MessageBarsTest, AnErrorStaysUntilDismissedOrTenSecondsWhateverTimeItIsGiven) {
  MessageBars bars(clock);
  bars.show({QStringLiteral("Export failed"), MessageKind::error, 2500ms});
  clock.advance(MessageBar::kErrorDuration - 1ms);
  ASSERT_TRUE(bars.current());
  clock.advance(1ms);
  EXPECT_FALSE(bars.current());

  // A longer time is kept; the close button ends it at once.
  bars.show({QStringLiteral("No free tag"), MessageKind::error, 15s});
  clock.advance(12s);
  ASSERT_TRUE(bars.current());
  bars.closeButton()->click();
  EXPECT_FALSE(bars.current());

  // Other notices keep their own time.
  bars.show({QStringLiteral("Print Completed"), MessageKind::success, 2s});
  clock.advance(2s);
  EXPECT_FALSE(bars.current());
}

// A print's notice after another, over a shift: the close button keeps the
// one icon of each look, drawn once, so the toolkit's pixmap cache gets no
// new entry at every print.
TEST_F(MessageBarsTest, TheCloseIconOfALookIsDrawnOnce) {
  MessageBars bars(clock);
  std::map<int, qint64> iconOfKind;
  for (int print = 0; print < 3; ++print) {
    for (auto kind : {MessageKind::info, MessageKind::success, MessageKind::error}) {
      bars.removeAll();
      bars.show({QStringLiteral("Print Completed %1").arg(print), kind});
      const qint64 icon = bars.closeButton()->icon().cacheKey();
      const auto [kept, first] = iconOfKind.emplace(static_cast<int>(kind), icon);
      if (!first) {
        EXPECT_EQ(icon, kept->second) << "print " << print << ", kind " << static_cast<int>(kind);
      }
    }
  }
}

// A notice of a state the operator must act on (a database from another
// installation leaves the machine unpaired) stays after hours, steps back
// for other bars and comes again, follows a language switch, and goes when
// the machine is paired; closing it ends it too.
TEST_F(MessageBarsTest, ALastingFailureNoticeStaysUntilWithdrawnOrClosed) {
  services::FailureNotices notices;
  MessageBars bars(clock);
  ui::shell::showFailureNotices(notices, bars);
  const char* id = "notice.pairingUnusable";
  const auto shown = [&] { return bars.current() ? bars.current()->text : QString(); };
  services::MachineSession unpaired;
  services::tellPairingUnusable(notices, unpaired);
  clock.advance(8h);
  EXPECT_EQ(shown(), i18n::t(id));

  bars.show({QStringLiteral("Print Completed 5678 : ZPH"), MessageKind::success, 2s});
  EXPECT_EQ(shown(), QStringLiteral("Print Completed 5678 : ZPH"));
  clock.advance(2s);
  EXPECT_EQ(shown(), i18n::t(id));
  clock.advance(MessageBar::kFailureDuration * 10);
  EXPECT_EQ(shown(), i18n::t(id));

  ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv));
  EXPECT_EQ(shown(), i18n::t(id));
  EXPECT_TRUE(shown().startsWith(QString::fromUtf8("Maskinen är inte parkopplad")));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);

  // Paired again: the notice goes.
  services::MachineSession session;
  services::tellPairingUnusable(notices, session);  // told once: no second bar
  session.set(std::nullopt);
  EXPECT_EQ(shown(), i18n::t(id));
  session.set(services::MachineAccount{"m1@machine.local", "harvester"});
  EXPECT_FALSE(bars.current());
  EXPECT_EQ(bars.queued(), 0u);

  // Told again before the bars exist, it waits there; the close button ends it.
  services::FailureNotices later;
  later.tell(id, services::FailureNotices::Life::lasting);
  MessageBars other(clock);
  ui::shell::showFailureNotices(later, other);
  clock.advance(8h);
  ASSERT_TRUE(other.current());
  other.closeButton()->click();
  EXPECT_FALSE(other.current());

  // Other failure notices keep their time.
  notices.tell("notice.databaseDamaged");
  ASSERT_TRUE(bars.current());
  clock.advance(MessageBar::kFailureDuration);
  EXPECT_FALSE(bars.current());
}

// A notice that the program answers elsewhere offers the way there: a
// button beside its text, in the operator's language, a glove's target,
// that opens it over the bar's window and leaves the notice; a notice
// offered nothing has no button.
TEST_F(MessageBarsTest, ANoticeOffersTheWayToWhatItAsksAndTheButtonFollowsTheLanguage) {
  services::FailureNotices notices;
  ui::shell::NoticeActions actions;
  std::vector<QWidget*> opened;
  actions.offer("notice.databaseCannotBeSetAsideRows",
                {.labelId = "database.openManagement", .run = [&](QWidget* over) { opened.push_back(over); }});
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->addStretch(1);
  auto* bars = new MessageBars(clock);
  column->addWidget(bars);
  window.resize(1024, 300);
  window.show();
  ui::shell::showFailureNotices(notices, *bars, &actions);
  notices.tell("notice.databaseCannotBeSetAsideRows", services::FailureNotices::Life::lasting);
  ASSERT_TRUE(bars->current());
  auto* button = bars->findChild<QPushButton*>(QStringLiteral("messageAction"));
  ASSERT_NE(button, nullptr) << "the notice offers no button";
  for (auto [locale, label] : {std::pair{i18n::AppLocale::sv, "Öppna databashantering"},
                               std::pair{i18n::AppLocale::en, "Open Database Management"}}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    SCOPED_TRACE(i18n::languageCode(locale).toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return testing_support::layoutFaults(window).empty(); }, 30000))
        << (testing_support::layoutFaults(window).empty() ? "" : testing_support::layoutFaults(window).front());
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QString::fromUtf8(label));
    EXPECT_EQ(bars->current()->text, i18n::t("notice.databaseCannotBeSetAsideRows"));
    EXPECT_TRUE(testing_support::smallTargets(*bars).empty()) << testing_support::smallTargets(*bars).front();
  }
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QWidget*>{&window});
  ASSERT_TRUE(bars->current());
  EXPECT_EQ(bars->current()->key, QStringLiteral("notice.databaseCannotBeSetAsideRows"));

  // Another notice has no button.
  bars->closeCurrent();
  notices.tell("notice.databaseDamaged");
  ASSERT_TRUE(bars->current());
  QApplication::processEvents();
  EXPECT_FALSE(button->isVisible());
}

// A record the backend keeps answering with a server error while it takes
// the others is told on a lasting notice that names it, in the operator's
// language, until the backend takes it.
TEST_F(MessageBarsTest, ARecordTheBackendCannotTakeIsToldUntilItIsTaken) {
  services::FailureNotices notices;
  MessageBars bars(clock);
  ui::shell::showFailureNotices(notices, bars);
  quorvane_api::StuckRows stuck;
  services::tellStuckRows(notices, stuck);
  const quorvane_api::StuckRows::Row row{.outbox = "marking", .id = "m-17", .label = "OBJ-1 ZPH"};
  const auto shown = [&] { return bars.current() ? bars.current()->text : QString(); };
  for (int pass = 1; pass < quorvane_api::StuckRows::kPasses; ++pass) stuck.heldWhileOthersWent(row);
  EXPECT_FALSE(bars.current()) << "not yet: held on too few passes";
  stuck.heldWhileOthersWent(row);
  clock.advance(8h);
  EXPECT_EQ(shown(), QString::fromUtf8("The server cannot take the marking \u201cOBJ-1 ZPH\u201d now. It is kept on this "
                                       "machine and sent again later; the other records are sent meanwhile."));
  ASSERT_TRUE(i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv));
  EXPECT_EQ(shown(), QString::fromUtf8("Servern kan inte ta emot m\u00e4rkningen \u201dOBJ-1 ZPH\u201d just nu. Den sparas p\u00e5 "
                                       "maskinen och skickas igen senare; \u00f6vriga poster skickas under tiden."));
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);

  stuck.taken("marking", "m-17");
  EXPECT_FALSE(bars.current());
}

// A notice on screen when the language changes is read whole in the new
// one, though its text takes more lines there.
TEST_F(MessageBarsTest, ANoticeOnScreenIsWholeAfterALanguageSwitch) {
  services::FailureNotices notices;
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->addStretch(1);
  auto* bars = new MessageBars(clock);
  column->addWidget(bars);
  window.resize(574, 400);
  window.show();
  ui::shell::showFailureNotices(notices, *bars);
  notices.tell("notice.pairingUnusable", services::FailureNotices::Life::lasting);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv, i18n::AppLocale::en}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    ASSERT_TRUE(bars->current());
    EXPECT_EQ(bars->current()->text, i18n::t("notice.pairingUnusable"));
    // The new lines reach the window a layer of layout at a time.
    if (QTest::qWaitFor([&] { return testing_support::layoutFaults(window).empty(); }, 30000)) continue;
    const std::string shown = i18n::languageCode(locale).toStdString();
    for (const auto& fault : testing_support::layoutFaults(window)) ADD_FAILURE() << shown << ": " << fault;
  }
}

}  // namespace
