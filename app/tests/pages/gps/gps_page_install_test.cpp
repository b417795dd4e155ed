/*
 * Checks what installing the GPS page adds to a program: a route, a settings tab and a shell
 * strip, each looked up by its key and then called as a widget factory. The first test calls the
 * factories before and after the GPS component is provided. The second also installs the map,
 * builds the page twice and follows a tile request to a local server. The factories find their
 * services through the program when they are called, so a service has to be provided before the
 * widget that needs it is made.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "gps_page_test_support.h"
#include "fake_tiles/fake_tile_server.h"
#include "forestry_map/tiles/tile_layer.h"
#include "forestry_map/tiles/tile_services.h"
#include "foundation/preferences.h"
#include "program/program.h"
#include "services/gps/device_position.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"
#include "ui/pages/gps/current_position_map.h"
#include "ui/pages/gps/current_position_map_install.h"
#include "ui/pages/gps/gps_page_install.h"
#include "ui/pages/gps/gps_settings_page.h"
#include "ui/pages/gps/mirror_source_panel.h"
#include "ui/pages/settings/settings_services.h"
#include "ui/shell/widgets/gps_indicators.h"

namespace {

using gps_page_tests::GpsRig;
using gps_page_tests::waitUntil;

// An unknown path gives an empty factory, which tests false; the tests assert on the result before
// they call it.
program::WidgetFactory route(const program::Program& program, const QString& path) {
  for (const auto& [each, factory] : program.routes()) {
    if (each == path) return factory;
  }
  return {};
}

// The factory registered under `name` in `list` (settings tabs, shell strips).
template <typename List>
program::WidgetFactory named(const List& list, const QString& name) {
  for (const auto& each : list) {
    if (each.name == name) return each.factory;
  }
  return {};
}

program::WidgetFactory gpsTab(const program::Program& program) { return named(program.settingsTabs(), "gps"); }

TEST(GpsPageInstall, RegistersThePageTheTabAndTheIndicatorsOverTheGpsComponent) {
  testing_support::TempDir data;
  // The mirror configuration is looked for under this folder, so an empty temporary one keeps a
  // set-up on the host machine out of the test.
  setenv("ProgramData", data.path().c_str(), 1);
  GpsRig rig;
  program::Program program;
  ui::installGpsPage(program);
  const auto page = route(program, "/gps");
  ASSERT_TRUE(page);
  const auto tab = gpsTab(program);
  ASSERT_TRUE(tab);
  const auto indicators = named(program.shellStrips(), "gpsIndicators");
  ASSERT_TRUE(indicators);

  // Before the GPS component is made: empty places, no failure.
  QWidget parent;
  EXPECT_EQ(qobject_cast<ui::GpsSettingsPage*>(page(&parent)), nullptr);
  EXPECT_TRUE(indicators(&parent)->findChildren<QWidget*>().isEmpty());

  rig.start();
  program.provide(*rig.gps);
  // The indicators show the device position, made with the component.
  services::DevicePosition device;
  program.provide(device);
  int setUps = 0;
  // The launcher only counts its calls and reports false, so the click below can be checked
  // without opening a set-up dialog.
  ui::GpsMirrorSetupLauncher launcher{[&setUps](QWidget*) -> QCoro::Task<bool> {
    ++setUps;
    co_return false;
  }};
  program.provide(launcher);
  auto* shown = qobject_cast<ui::GpsSettingsPage*>(tab(&parent));
  ASSERT_NE(shown, nullptr);
  // The panel reads its configuration asynchronously, so the button is examined only once loading
  // is over.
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

TEST(GpsPageInstall, TheMapOfEveryGpsPageSharesOneTileServicesOnTheHostSetting) {
  testing_support::TempDir data;
  setenv("ProgramData", data.path().c_str(), 1);
  // The tile cache lies in the documents folder under the home folder.
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(data.path().string()));
  fake_tiles::FakeTileServer server;
  server.start();
  foundation::MemoryPreferences preferences;
  // The trailing slash is deliberate input: the tile services are expected to hold ".../streets"
  // for the ".../streets/" stored here.
  preferences.setString(ui::kStreetMapHostPreference, server.url() + "/streets/");
  GpsRig rig;
  rig.start();
  {
    // This block ends the program before HOME is put back.
    program::Program program;
    // Registered under the interface type, because the lookup goes by type and would not ask for
    // the in-memory class.
    program.provide<foundation::Preferences>(preferences);
    program.provide(*rig.gps);
    services::DevicePosition device;
    program.provide(device);
    ui::installGpsPage(program);
    ui::installCurrentPositionMap(program);
    EXPECT_EQ(program.find<forestry_map::TileServices>(), nullptr) << "made with the first map";
    const auto page = route(program, "/gps");
    ASSERT_TRUE(page);
    {
      // The pages live in a block of their own, so they and their maps are gone before the
      // requests are drained below.
      QWidget parent;
      auto* first = qobject_cast<ui::GpsSettingsPage*>(page(&parent));
      auto* second = qobject_cast<ui::GpsSettingsPage*>(gpsTab(program)(&parent));
      ASSERT_TRUE(first && second);
      auto* firstMap = first->mapPlace()->findChild<ui::CurrentPositionMap*>();
      auto* secondMap = second->mapPlace()->findChild<ui::CurrentPositionMap*>();
      ASSERT_TRUE(firstMap && secondMap);
      auto* tiles = program.find<forestry_map::TileServices>();
      ASSERT_NE(tiles, nullptr);
      EXPECT_EQ(tiles->hosts().streetMap, server.url() + "/streets");
      EXPECT_EQ(&tiles->decoded(), &program.get<forestry_map::TileServices>().decoded());

      parent.resize(1045, 640);
      // The parent has no layout to size its children, so the page gets its size explicitly; a map
      // without a proper area would have few tiles to ask for.
      first->resize(1045, 640);
      parent.show();
      ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("/streets/5/").empty(); }));
      const auto request = server.requestsTo("/streets/5/").front();
      EXPECT_NE(request.header("user-agent").find("com.quarnel.app"), std::string::npos);
      EXPECT_NE(request.header("user-agent").find("forestry_map"), std::string::npos);
      parent.hide();
    }
    // What the closed pages called off ends before the cache folder goes.
    auto& tiles = program.get<forestry_map::TileServices>();
    // One more load goes through the same providers. Its outcome does not matter, hence the
    // swallowed exception; what counts is the wait after it, until the gate has no request running
    // or queued for the host.
    auto provider = testing_support::runTask(tiles.cachedProviders().create());
    forestry_map::TileFetch drain;
    drain.url = QUrl(QString::fromStdString(server.url() + "/drain/0/0/0.png"));
    try {
      testing_support::runTask(provider->load(std::move(drain)));
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(waitUntil([&] { return tiles.gate().inFlight(server.host()) == 0 && tiles.gate().waiting(server.host()) == 0; }));
  }
  qputenv("HOME", home);
  unsetenv("ProgramData");
}

}  // namespace
