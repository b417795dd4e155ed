#include <gtest/gtest.h>

#include <QPushButton>

#include "gps_page_test_support.h"
#include "program/program.h"
#include "testing/temp_dir.h"
#include "ui/pages/gps/gps_page_install.h"
#include "ui/pages/gps/gps_settings_page.h"
#include "ui/pages/gps/mirror_source_panel.h"
#include "ui/pages/settings/settings_services.h"
#include "ui/shell/widgets/gps_indicators.h"

namespace {

using gps_page_tests::GpsRig;
using gps_page_tests::waitUntil;

program::WidgetFactory route(const program::Program& program, const QString& path) {
  for (const auto& [each, factory] : program.routes()) {
    if (each == path) return factory;
  }
  return {};
}

TEST(GpsPageInstall, RegistersThePageTheTabAndTheIndicatorsOverTheGpsComponent) {
  testing_support::TempDir data;
  setenv("ProgramData", data.path().c_str(), 1);
  GpsRig rig;
  program::Program program;
  ui::installGpsPage(program);
  const auto page = route(program, "/gps");
  ASSERT_TRUE(page);
  auto* tabs = program.find<ui::SettingsTabPages>();
  ASSERT_TRUE(tabs && tabs->gps);
  const auto indicators = program.shellStrip(program::ShellStrip::gpsIndicators);
  ASSERT_TRUE(indicators);

  // Before the GPS component is made: empty places, no failure.
  QWidget parent;
  EXPECT_EQ(qobject_cast<ui::GpsSettingsPage*>(page(&parent)), nullptr);
  EXPECT_TRUE(indicators(&parent)->findChildren<QWidget*>().isEmpty());

  rig.start();
  program.provide(*rig.gps);
  int setUps = 0;
  ui::GpsMirrorSetupLauncher launcher{[&setUps](QWidget*) -> QCoro::Task<bool> {
    ++setUps;
    co_return false;
  }};
  program.provide(launcher);
  auto* shown = qobject_cast<ui::GpsSettingsPage*>(tabs->gps(&parent));
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !shown->mirrorPanel()->loading(); }));
  ASSERT_TRUE(shown->mirrorPanel()->manageButton()->isEnabled());
  shown->mirrorPanel()->manageButton()->click();
  EXPECT_TRUE(waitUntil([&] { return setUps == 1; }));
  EXPECT_EQ(shown->mapPlace()->findChildren<QWidget*>().size(), 0) << "no map engine yet";

  auto* strip = indicators(&parent);
  EXPECT_EQ(strip->findChildren<ui::shell::GpsFixIndicator*>().size(), 1);
  EXPECT_EQ(strip->findChildren<ui::shell::NmeaParserStatus*>().size(), 1);
  unsetenv("ProgramData");
}

}  // namespace
