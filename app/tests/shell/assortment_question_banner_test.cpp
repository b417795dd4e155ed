// The assortment question of every page: the candidate's name and colour,
// the bar running down, the next candidate, the answers by key and by "No"
// and "Yes"; in the window, a row of the notice strip below the pages that
// covers no control; pictures in both languages.
#include "../pages/page_test_support.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <QPushButton>

#include "../services/forwarding/service_fixture.h"
#include "i18n/locale_settings.h"
#include "services/forwarding/assortments.h"
#include "shell_fixture.h"
#include "ui/shell/widgets/message_bars.h"
#include "shared_theme/app_theme.h"
#include "ui/shell/widgets/assortment_question_banner.h"

using forwarding_test::kMassa;
using forwarding_test::kTimmer;
using ui::shell::AssortmentQuestionBanner;

class QuestionBannerTest : public forwarding_test::ServiceTest {
 protected:
  QuestionBannerTest() { startService(); }

  std::unique_ptr<AssortmentQuestionBanner> banner() {
    auto* page = new QLabel(QStringLiteral("page"));
    auto made = std::make_unique<AssortmentQuestionBanner>(page, service.get(), clock, clock);
    made->resize(1045, 640);
    made->show();
    return made;
  }
};

TEST_F(QuestionBannerTest, ShowsEachCandidateByNameWithItsTimeRunningDown) {
  const auto shown = banner();
  EXPECT_EQ(shown->card(), nullptr);
  service->askAssortment({kTimmer, kMassa}, 1, "m-1");
  ASSERT_NE(shown->card(), nullptr);
  EXPECT_TRUE(shown->card()->isVisible());
  EXPECT_EQ(shown->card()->title(), QStringLiteral("Was that one Unclassified?")) << "until the name is read";
  ASSERT_TRUE(waitFor([&] { return shown->card()->title() == QStringLiteral("Was that one Timmer?"); }));
  EXPECT_EQ(shown->card()->remainingPermille(), 1000);

  clock.advance(std::chrono::milliseconds(1250));
  EXPECT_EQ(shown->card()->remainingPermille(), 760) << "redrawn every 200 ms, last at 1.2 s";
  clock.advance(std::chrono::milliseconds(3750));
  ASSERT_TRUE(waitFor([&] { return shown->card()->title() == QStringLiteral("Was that one Massa?"); }));

  EXPECT_TRUE(service->answerAssortment());
  EXPECT_EQ(shown->card(), nullptr);
  EXPECT_FALSE(shown->findChild<ui::shell::AssortmentQuestionCard*>()->isVisible());
}

TEST_F(QuestionBannerTest, TheBarRunsDownWithTheNextFrameNotAtOnce) {
  // A tick that painted at once painted the window's other pending
  // repaints (a map) in the same turn, five times a second.
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      paints += event->type() == QEvent::Paint;
      return false;
    }
  } count;
  const auto shown = banner();
  service->askAssortment({kTimmer, kMassa}, 1, "m-1");
  ASSERT_NE(shown->card(), nullptr);
  auto* bar = shown->card()->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  bar->installEventFilter(&count);
  ASSERT_TRUE(waitFor([&] { return count.paints > 0; })) << "the card never showed";
  count.paints = 0;
  clock.advance(std::chrono::milliseconds(400));  // two ticks: a chunk of the bar less
  EXPECT_EQ(shown->card()->remainingPermille(), 920);
  EXPECT_EQ(count.paints, 0) << "painted inside the timer's turn";
  EXPECT_TRUE(waitFor([&] { return count.paints > 0; })) << "never painted";
}

// The banner over a page in both languages, checked as a person checks its
// picture; with BRANNOC_PAGE_SHOTS set the pictures are kept there.
TEST_F(QuestionBannerTest, Screenshots) {
  const QString dir = page_tests::picturesFolder();
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
    i18n::LocaleSettings::instance().setLocale(locale);
    const auto shown = banner();
    service->askAssortment({kTimmer, kMassa}, 1, "m-1");
    ASSERT_TRUE(waitFor([&] { return shown->card()->title().contains(QStringLiteral("Timmer")); }));
    clock.advance(std::chrono::milliseconds(2000));
    const QString name = QStringLiteral("assortment_question_") + i18n::languageCode(locale) + QStringLiteral("_1045");
    page_tests::expectGoodPicture(*shown, name.toStdString());
    if (!dir.isEmpty()) {
      ASSERT_TRUE(shown->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    service->askAssortment({}, 1, "none");
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
}

TEST_F(QuestionBannerTest, OnItsOwnItTakesRoomOnlyWhileAQuestionShows) {
  QWidget root;
  auto* column = new QVBoxLayout(&root);
  auto* page = new QLabel(QStringLiteral("page"));
  column->addWidget(page, 1);
  auto* alone = new AssortmentQuestionBanner(nullptr, service.get(), clock, clock);
  column->addWidget(alone);
  root.resize(1045, 640);
  root.show();
  EXPECT_FALSE(alone->isVisible());
  service->askAssortment({kTimmer, kMassa}, 1, "m-1");
  ASSERT_TRUE(alone->isVisible());
  QCoreApplication::processEvents();
  EXPECT_LT(alone->height(), 120) << "one row";
  EXPECT_FALSE(alone->geometry().intersects(page->geometry()));
  clock.advance(std::chrono::seconds(10));
  EXPECT_FALSE(alone->isVisible()) << "gone after the last candidate";
}

// The question has the candidate's colour, the one the map gives its
// assortment, and an explicit "No" that goes on to the next candidate (and
// after the last one ends the question); "Yes" answers as the print key.
TEST_F(QuestionBannerTest, TheCandidatesColourAndExplicitAnswers) {
  const auto shown = banner();
  service->askAssortment({kTimmer, kMassa}, 1, "m-1");
  ASSERT_TRUE(waitFor([&] { return shown->card() && shown->card()->colour().has_value(); })) << "no colour dot";
  const auto looks = run(service->assortmentLooks(1));
  ASSERT_TRUE(looks.count(kTimmer));
  EXPECT_EQ(shown->card()->colour()->rgba(), looks.at(kTimmer).colour);
  auto* no = shown->card()->noButton();
  auto* yes = shown->card()->yesButton();
  ASSERT_NE(no, nullptr);
  ASSERT_NE(yes, nullptr);
  EXPECT_EQ(no->text(), "No");
  EXPECT_EQ(yes->text(), "Yes");
  for (QPushButton* answer : {no, yes}) {
    EXPECT_GE(answer->height(), shared_theme::kMinimumTarget);
    EXPECT_GE(answer->width(), shared_theme::kMinimumTarget);
  }

  QTest::mouseClick(no, Qt::LeftButton);
  ASSERT_NE(shown->card(), nullptr);
  EXPECT_EQ(service->question()->assortmentKey(), kMassa) << "the next candidate at once";
  ASSERT_TRUE(waitFor([&] { return shown->card()->title() == QStringLiteral("Was that one Massa?"); }));
  ASSERT_TRUE(waitFor([&] { return shown->card()->colour() && shown->card()->colour()->rgba() == looks.at(kMassa).colour; }));
  QTest::mouseClick(shown->card()->noButton(), Qt::LeftButton);
  EXPECT_EQ(shown->card(), nullptr) << "no after the last candidate ends the question";
  EXPECT_FALSE(service->answerAssortment()) << "nothing left to answer";

  service->askAssortment({kTimmer, kMassa}, 1, "m-2");
  ASSERT_NE(shown->card(), nullptr);
  QTest::mouseClick(shown->card()->yesButton(), Qt::LeftButton);
  EXPECT_EQ(shown->card(), nullptr);
  EXPECT_FALSE(service->question().has_value());
}

// The question in the program's window: a row of the notice strip under
// the page, beside the side menu, never over the app bar, the side menu or
// the page, and the page keeps its size while it comes and goes; a print
// notice gives way to it, message bars lie in the strip too.
class RootQuestionTest : public QuestionBannerTest {
 protected:
  RootQuestionTest() {
    app_state::StoreSetup setup{preferences, clock, clock, logs.logger(), {}};
    store = app_state::createStore(std::move(setup));
    router = std::make_unique<ui::Router>(QStringLiteral("/connection"));
    for (const auto& route : shell_test::programRoutes()) router->setPageBuilder(route, {});
    window = std::make_unique<QWidget>();
    platformWindow.attach(window.get());
    windowService = std::make_unique<ui::shell::PlatformWindowService>(platformWindow, clock);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(0, 0, 0, 0);
    root = new ui::shell::AppRoot(ui::shell::ShellContext{.store = *store,
                                                          .router = *router,
                                                          .window = *windowService,
                                                          .bounds = bounds,
                                                          .timers = clock,
                                                          .forwarding = service.get()},
                                  window.get());
    column->addWidget(root);
    window->show();
  }
  ~RootQuestionTest() override {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Where `widget` lies in the root.
  QRect inRoot(QWidget* widget) const { return QRect(widget->mapTo(root, QPoint()), widget->size()); }

  // Every enabled button of the shell (app bar, side menu, page) is the
  // widget at its own centre: nothing lies over it.
  void expectNoButtonCovered(const char* when) {
    for (QAbstractButton* button : root->shell()->findChildren<QAbstractButton*>()) {
      if (!button->isVisible()) continue;
      const QPoint centre = button->mapTo(window.get(), button->rect().center());
      QWidget* top = window->childAt(centre);
      EXPECT_TRUE(top == button || button->isAncestorOf(top))
          << when << ": " << button->objectName().toStdString() << " covered by "
          << (top ? top->objectName().toStdString() : std::string("nothing"));
    }
  }

  foundation::MemoryPreferences preferences;
  std::unique_ptr<app_state::Store> store;
  ui::shell::PersistedWindowBounds bounds{preferences};
  std::unique_ptr<ui::Router> router;
  std::unique_ptr<QWidget> window;
  testing_support::OneScreen screen;
  platform::WindowService platformWindow{&screen};
  std::unique_ptr<ui::shell::PlatformWindowService> windowService;
  ui::shell::AppRoot* root = nullptr;
};

TEST_F(RootQuestionTest, TheQuestionAndTheBarsLieInTheNoticeStripAndCoverNoControl) {
  shared_theme::AppTheme::build(shared_theme::ColorRoles::darkOrange(), shared_theme::AppTheme::loadFont())
      .apply(*qApp);
  for (const QSize size : {QSize(1045, 640), QSize(1024, 768)}) {
    for (auto locale : {i18n::AppLocale::en, i18n::AppLocale::sv}) {
      i18n::LocaleSettings::instance().setLocale(locale);
      const QString label = QStringLiteral("%1x%2 %3").arg(size.width()).arg(size.height()).arg(i18n::languageCode(locale));
      SCOPED_TRACE(label.toStdString());
      window->resize(size);
      settle();
      QWidget* pageArea = root->shell()->findChild<QWidget*>(QStringLiteral("pageArea"));
      ASSERT_NE(pageArea, nullptr);
      const QSize page = pageArea->size();
      auto* bars = root->messageBars();
      bars->show(ui::shell::MessageBar{QStringLiteral("Print Completed 5678 : ZPH"), ui::shell::MessageKind::success});
      settle();
      ASSERT_TRUE(bars->isVisible());
      EXPECT_FALSE(inRoot(bars).intersects(inRoot(pageArea)));
      expectNoButtonCovered("a bar");

      service->askAssortment({kTimmer, kMassa}, 1, "m-1");
      settle();
      auto* card = root->findChild<ui::shell::AssortmentQuestionCard*>();
      ASSERT_NE(card, nullptr);
      ASSERT_TRUE(card->isVisible());
      EXPECT_FALSE(bars->current()) << "the print notice gives way to the question";
      const QRect cardInRoot = inRoot(card);
      EXPECT_FALSE(cardInRoot.intersects(inRoot(pageArea)))
          << cardInRoot.y() << " against the page's bottom " << inRoot(pageArea).bottom();
      EXPECT_FALSE(cardInRoot.intersects(inRoot(root->shell()->sideMenu())));
      EXPECT_LE(cardInRoot.bottom(), root->rect().bottom());
      EXPECT_EQ(pageArea->size(), page) << "the page keeps its size";
      expectNoButtonCovered("the question");
      ASSERT_TRUE(waitFor([&] { return card->title().contains(QStringLiteral("Timmer")); }));
      if (!page_tests::picturesFolder().isEmpty()) {
        window->grab().save(page_tests::picturesFolder() +
                            QStringLiteral("/question_%1.png").arg(QString(label).replace(' ', '_')));
      }

      // An error that comes meanwhile shows with the question.
      bars->show(ui::shell::MessageBar{QStringLiteral("No free tag"), ui::shell::MessageKind::error});
      settle();
      EXPECT_FALSE(inRoot(bars).intersects(inRoot(pageArea)));
      EXPECT_FALSE(inRoot(card).intersects(inRoot(bars)));
      if (!page_tests::picturesFolder().isEmpty()) {
        window->grab().save(page_tests::picturesFolder() +
                            QStringLiteral("/question_error_%1.png").arg(QString(label).replace(' ', '_')));
      }
      bars->removeAll();
      service->askAssortment({}, 1, "none");
      settle();
      EXPECT_EQ(pageArea->size(), page) << "and again once both are gone";
    }
  }
  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
  qApp->setStyleSheet(QString());
}
