// The assortment question over every page: the candidate's name, the bar
// running down, the next candidate, the answer; pictures in both languages.
#include "../pages/page_test_support.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>

#include "../services/forwarding/service_fixture.h"
#include "i18n/locale_settings.h"
#include "shared_theme/app_theme.h"
#include "ui/workspace/forwarding/assortment_question_banner.h"

using forwarding_test::kMassa;
using forwarding_test::kTimmer;
using ui::forwarding::AssortmentQuestionBanner;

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
  EXPECT_NEAR(shown->card()->geometry().center().x(), 1045 / 2, 1) << "top centre";
  EXPECT_LT(shown->card()->geometry().top(), 40);

  clock.advance(std::chrono::milliseconds(1250));
  EXPECT_EQ(shown->card()->remainingPermille(), 760) << "redrawn every 200 ms, last at 1.2 s";
  clock.advance(std::chrono::milliseconds(3750));
  ASSERT_TRUE(waitFor([&] { return shown->card()->title() == QStringLiteral("Was that one Massa?"); }));

  EXPECT_TRUE(service->answerAssortment());
  EXPECT_EQ(shown->card(), nullptr);
  EXPECT_FALSE(shown->findChild<ui::forwarding::AssortmentQuestionCard*>()->isVisible());
}

TEST_F(QuestionBannerTest, TheBarRunsDownWithTheNextFrameNotAtOnce) {
  // The card floats over the map: a tick that painted at once painted the
  // map beneath it in the same turn, five times a second.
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

TEST_F(QuestionBannerTest, FloatsOverItsParentOnlyWhileAQuestionShows) {
  QWidget root;
  root.resize(1045, 640);
  auto* page = new QLabel(QStringLiteral("page"), &root);
  page->setGeometry(0, 0, 1045, 640);
  auto* floating = new AssortmentQuestionBanner(nullptr, service.get(), clock, clock, &root);
  root.show();
  EXPECT_FALSE(floating->isVisible());
  service->askAssortment({kTimmer, kMassa}, 1, "m-1");
  ASSERT_TRUE(floating->isVisible());
  EXPECT_NEAR(floating->geometry().center().x(), 1045 / 2, 1);
  EXPECT_LT(floating->height(), 200) << "covers only the question";
  root.resize(900, 600);
  EXPECT_NEAR(floating->geometry().center().x(), 900 / 2, 1);
  clock.advance(std::chrono::seconds(10));
  EXPECT_FALSE(floating->isVisible()) << "gone after the last candidate";
}
