// The distribution settings card against the real distribution holder:
// what the sliders show, what one drag or one keyboard change sends, and
// the sliders locked with the spinner turning while a computation runs.
#include "ui/workspace/unique_logs/distribution_settings.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QToolButton>

#include "../services/forwarding/stem_builder.h"
#include "held_workers.h"
#include "i18n/locale_settings.h"
#include "shared_theme/app_spacing.h"
#include "testing/held_memory.h"
#include "ui/pages/common/page_widgets.h"
#include "ui/workspace/unique_logs/distribution_card.h"

using services::DistributionSettings;
using services::UniqueLogDistributionBloc;
using services::UniqueLogDistributionState;
using ui::workspace::DistributionSettingSlider;
using ui::workspace::UniqueLogDistributionSettings;
using Setting = UniqueLogDistributionSettings::Setting;

namespace {

// Where the slider's handle stands at `position`.
QPoint handleAt(const QSlider& slider, int position) {
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.orientation = slider.orientation();
  option.state |= QStyle::State_Horizontal;
  option.minimum = slider.minimum();
  option.maximum = slider.maximum();
  option.sliderPosition = position;
  option.sliderValue = position;
  option.singleStep = slider.singleStep();
  option.pageStep = slider.pageStep();
  option.subControls = QStyle::SC_None;
  return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

// Drags the handle from where it stands to `position`, checking that the
// shown value follows before the release.
void drag(DistributionSettingSlider& setting, int position, const QString& shownBeforeRelease = {}) {
  QSlider& slider = *setting.slider();
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, handleAt(slider, slider.value()));
  QTest::mouseMove(&slider, handleAt(slider, position));
  if (!shownBeforeRelease.isEmpty()) {
    EXPECT_EQ(setting.valueLabel()->text(), shownBeforeRelease);
  }
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, handleAt(slider, position));
}

std::vector<DistributionSettings> settingsOf(const QSignalSpy& spy) {
  std::vector<DistributionSettings> sent;
  for (const auto& args : spy) sent.push_back(args.at(0).value<UniqueLogDistributionState>().settings);
  return sent;
}

class DistributionSettingsTest : public ::testing::Test {
 protected:
  DistributionSettingsTest() {
    i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en);
    card.resize(300, 400);
    card.card()->setExpanded(true);
    card.show();
  }
  ~DistributionSettingsTest() override { i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::en); }

  bool settle() {
    return QTest::qWaitFor([&] { return !bloc.current().computing; }, 30000);
  }

  UniqueLogDistributionBloc bloc;
  UniqueLogDistributionSettings card{bloc};
};

}  // namespace

TEST_F(DistributionSettingsTest, ShowsTheFiveSettingsWithTheirLabelsAndValues) {
  EXPECT_FALSE(UniqueLogDistributionSettings(bloc).card()->isExpanded()) << "collapsed at first";
  EXPECT_EQ(card.card()->title(), QStringLiteral("Distribution settings"));
  const QString labels[] = {"Radius (m)", "Time range (min)", "Diameter tolerance (mm)", "Length tolerance (cm)",
                            "Unique threshold"};
  // Whole values without decimals, the threshold with one.
  const QString values[] = {"10", "10", "30", "5", "0.5"};
  // Each slider runs from its least to its greatest value in fixed steps:
  // radius 5-50 m by 5, time range 5-60 min by 5, diameter tolerance
  // 10-100 mm by 10, length tolerance 1-20 cm by 1, threshold 0-1 by 0.1.
  const struct {
    double first, step, last;
  } ranges[] = {{5, 5, 50}, {5, 5, 60}, {10, 10, 100}, {1, 1, 20}, {0, 0.1, 1}};
  for (int i = 0; i < UniqueLogDistributionSettings::settingCount; ++i) {
    auto* setting = card.slider(static_cast<Setting>(i));
    EXPECT_EQ(setting->label()->text(), labels[i]);
    EXPECT_EQ(setting->valueLabel()->text(), values[i]) << labels[i].toStdString();
    EXPECT_TRUE(setting->slider()->isEnabled());
    // As high as its handle, a glove's target.
    EXPECT_EQ(setting->slider()->height(), shared_theme::kMinimumTarget);
    const int steps = setting->slider()->maximum();
    EXPECT_DOUBLE_EQ(setting->valueAt(0), ranges[i].first);
    EXPECT_NEAR(setting->valueAt(1) - setting->valueAt(0), ranges[i].step, 1e-9);
    EXPECT_DOUBLE_EQ(setting->valueAt(steps), ranges[i].last);
  }
  EXPECT_FALSE(card.card()->isBusy());

  // The title row closes and opens the section.
  QTest::mouseClick(card.card()->header(), Qt::LeftButton);
  EXPECT_FALSE(card.card()->isExpanded());
  EXPECT_FALSE(card.slider(UniqueLogDistributionSettings::radius)->isVisible());
  QTest::mouseClick(card.card()->header(), Qt::LeftButton);
  EXPECT_TRUE(card.slider(UniqueLogDistributionSettings::radius)->isVisible());

  i18n::LocaleSettings::instance().setLocale(i18n::AppLocale::sv);
  EXPECT_EQ(card.card()->title(), QStringLiteral("Inställningar för fördelning"));
  EXPECT_EQ(card.slider(UniqueLogDistributionSettings::radius)->label()->text(), QStringLiteral("Radie (m)"));
  EXPECT_EQ(card.slider(UniqueLogDistributionSettings::uniqueThreshold)->label()->text(),
            QStringLiteral("Tröskel för unik"));
}

TEST_F(DistributionSettingsTest, EachDragSendsOneEventOnReleaseWithOnlyItsOwnSettingReplaced) {
  const DistributionSettings defaults;
  const struct {
    Setting setting;
    int position;
    QString shown;
    DistributionSettings expected;
  } cases[] = {
      {UniqueLogDistributionSettings::radius, 6, "35", defaults.copyWith({.radius = 35})},
      {UniqueLogDistributionSettings::timeRange, 0, "5", defaults.copyWith({.timeRange = 5})},
      {UniqueLogDistributionSettings::diameterTolerance, 9, "100", defaults.copyWith({.diameterTolerance = 100})},
      {UniqueLogDistributionSettings::lengthTolerance, 12, "13", defaults.copyWith({.lengthTolerance = 13})},
      // The threshold goes as the slider has it, not rounded to a whole.
      {UniqueLogDistributionSettings::uniqueThreshold, 7, "0.7", defaults.copyWith({.uniqueLogsThreshold = 0.7})},
  };
  for (const auto& test : cases) {
    // Each case starts from the defaults.
    bloc.add(services::UniqueLogDistributionSettingsChangedEvent{defaults});
    QSignalSpy states(&bloc, &UniqueLogDistributionBloc::changed);
    auto& setting = *card.slider(test.setting);
    drag(setting, test.position, test.shown);
    EXPECT_EQ(settingsOf(states), std::vector<DistributionSettings>{test.expected}) << test.shown.toStdString();
    EXPECT_EQ(setting.valueLabel()->text(), test.shown);
  }

  // A drag that ends where it began sends nothing.
  QSignalSpy states(&bloc, &UniqueLogDistributionBloc::changed);
  auto& radius = *card.slider(UniqueLogDistributionSettings::radius);
  drag(radius, radius.slider()->value());
  EXPECT_EQ(states.count(), 0);
}

TEST_F(DistributionSettingsTest, AKeyboardChangeSendsOnceWhenTheKeyIsLetGo) {
  auto* slider = card.slider(UniqueLogDistributionSettings::lengthTolerance)->slider();
  slider->setFocus();
  QSignalSpy states(&bloc, &UniqueLogDistributionBloc::changed);
  // A held key steps three times, then is let go.
  QTest::keyPress(slider, Qt::Key_Right);
  QTest::keyPress(slider, Qt::Key_Right);
  QTest::keyPress(slider, Qt::Key_Right);
  EXPECT_EQ(states.count(), 0);
  EXPECT_EQ(card.slider(UniqueLogDistributionSettings::lengthTolerance)->valueLabel()->text(), "8");
  QTest::keyRelease(slider, Qt::Key_Right);
  EXPECT_EQ(settingsOf(states), std::vector<DistributionSettings>{DistributionSettings{}.copyWith({.lengthTolerance = 8})});

  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_EQ(states.count(), 2);
  EXPECT_EQ(bloc.current().settings.lengthTolerance, 7);
}

TEST_F(DistributionSettingsTest, WhileComputingTheSlidersAreLockedAndTheSpinnerTurns) {
  using forwarding_test::stemAt;
  ui_test::HeldWorkers held;
  bloc.add(services::UniqueLogDistributionLoadedEvent{{stemAt(1, 0, {{}}), stemAt(2, 3, {{}})}});
  // The holder says it computes before the worker's answer can land.
  ASSERT_TRUE(bloc.current().computing);
  EXPECT_TRUE(card.card()->isBusy());
  EXPECT_TRUE(card.findChild<ui::BusySpinner*>()->isVisible());
  for (int i = 0; i < UniqueLogDistributionSettings::settingCount; ++i) {
    EXPECT_FALSE(card.slider(static_cast<Setting>(i))->slider()->isEnabled()) << i;
  }
  QSignalSpy states(&bloc, &UniqueLogDistributionBloc::changed);
  auto& radius = *card.slider(UniqueLogDistributionSettings::radius);
  drag(radius, 6);
  QTest::keyClick(radius.slider(), Qt::Key_Right);
  EXPECT_EQ(radius.valueLabel()->text(), "10") << "a locked slider does not move";
  EXPECT_EQ(states.count(), 0) << "and sends nothing";

  held.release();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(card.card()->isBusy());
  EXPECT_FALSE(card.findChild<ui::BusySpinner*>()->isVisible());
  EXPECT_TRUE(radius.slider()->isEnabled());

  // Moving the radius starts a computation; when it ends, the sliders come
  // back with the new value.
  ui_test::HeldWorkers again;
  drag(radius, 6);
  EXPECT_TRUE(bloc.current().computing);
  EXPECT_FALSE(radius.slider()->isEnabled());
  EXPECT_EQ(radius.valueLabel()->text(), "35");
  again.release();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(radius.slider()->isEnabled());
  EXPECT_EQ(radius.valueLabel()->text(), "35");
  EXPECT_EQ(bloc.current().settings.radius, 35);
}

TEST(DistributionCard, RepaintingTheTitleRowOpenOrClosedHoldsNoMoreMemory) {
  // The map under the card repaints it at every GPS fix, all shift long.
  for (const bool expanded : {true, false}) {
    ui::workspace::DistributionCard card(new QLabel(QStringLiteral("content")), expanded);
    card.setTitle(QStringLiteral("Distribution settings"));
    card.resize(card.sizeHint());
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    const long long growth = testing_support::heldGrowthOver(200, [&] { card.render(&image); });
    EXPECT_LT(growth, 32 * 1024) << "expanded " << expanded;
  }
}
