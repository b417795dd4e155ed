/*
 * Registers the GPS page, its settings tab, an app-bar strip and the refilling of the GPS texts
 * with the program. The builders keep a pointer to the program and look their parts up when a
 * widget is made, so the mirror launcher and the map factory may be provided after this function
 * has run.
 */
#include "ui/pages/gps/gps_page_install.h"

#include <QPointer>
#include <QWidget>

#include "gps/gps.h"
#include "services/gps/device_position.h"
#include "services/preferences/language_preference.h"
#include "ui/pages/gps/gps_settings_page.h"
#include "ui/pages/settings/settings_services.h"
#include "ui/shell/shell_strips.h"
#include "ui/shell/widgets/gps_indicators.h"

namespace ui {

using program::Program;

void installGpsPage(Program& program) {
  Program* p = &program;
  auto& strings = program.make<GpsStringsHolder>();
  program.provide(strings);
  // The registry of text holders outlives a program made in a test.
  services::LanguageTextHolders::instance().add("gpsPages", [holder = QPointer<GpsStringsHolder>(&strings)] {
    if (holder) holder->refill();
  });

  auto page = [p, &strings](QWidget* parent) -> QWidget* {
    auto* component = p->find<gps::Gps>();
    // Without a GPS component the builder still returns a widget, a blank one.
    if (!component) return new QWidget(parent);
    GpsPageServices services{.gps = *component, .strings = strings};
    if (auto* launcher = p->find<GpsMirrorSetupLauncher>()) services.openMirrorSetup = launcher->open;
    if (auto* map = p->find<CurrentPositionMapFactory>()) services.currentPositionMap = map->make;
    return new GpsSettingsPage(std::move(services), parent);
  };
  // Page and tab share one builder, but each call makes its own page and scope; their selections
  // meet in the component's port configuration.
  program.addPage("/gps", page);
  program.addSettingsTab("gps", "settings.gps", page, kConnectionTab);

  program.addShellStrip(
      "gpsIndicators",
      [p](QWidget* parent) -> QWidget* {
        auto* component = p->find<gps::Gps>();
        auto* position = p->find<services::DevicePosition>();
        if (!component || !position) return new QWidget(parent);
        return shell::makeGpsIndicators(*position, component->nmeaParserCubit(), parent);
      },
      shell::kAppBarStart);
}

}  // namespace ui
