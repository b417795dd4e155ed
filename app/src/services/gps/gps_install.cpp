#include "services/gps/gps_install.h"

#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "foundation/preferences.h"
#include "gps/gps.h"
#include "gps/mirror_config.h"
#include "gps/nmea.h"
#include "gps/port_preferences.h"
#include "i18n/texts.h"
#include "services/gps/device_position.h"
#include "services/preferences/language_preference.h"
#include "services/printer/printer_port.h"
#include "state/app_state.h"
#include "state/store.h"

namespace services {
namespace {

using program::now;
using program::Program;

// The GPS port settings in the program's preference store; numbers are
// kept as their decimal text.
class GpsPortPreferences final : public gps::PortPreferences {
 public:
  explicit GpsPortPreferences(foundation::Preferences& store) : _store(store) {}

  std::optional<std::string> getString(const std::string& key) override { return _store.getString(key); }
  std::optional<int> getInt(const std::string& key) override {
    const auto text = _store.getString(key);
    if (!text) return std::nullopt;
    try {
      std::size_t used = 0;
      const int value = std::stoi(*text, &used);
      if (used == text->size()) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
  void setString(const std::string& key, const std::string& value) override { _store.setString(key, value); }
  void setInt(const std::string& key, int value) override { _store.setString(key, std::to_string(value)); }
  void remove(const std::string& key) override { _store.remove(key); }

 private:
  foundation::Preferences& _store;
};

// The fix qualities' names in the current language.
void refillGpsTexts() {
  gps::GpsQualityTexts texts;
  texts.noFix = i18n::t("gps.fixNone").toStdString();
  texts.gpsFix = i18n::t("gps.fixGps").toStdString();
  texts.notApplicable = i18n::t("gps.fixNotApplicable").toStdString();
  texts.deadReckoning = i18n::t("gps.fixDeadReckoning").toStdString();
  gps::GpsQualityTexts::setCurrent(std::move(texts));
}

// The ports the GPS component leaves alone: the printer's port remembered
// in the store's state and the one the operator chose for the printer (it
// is about to be opened), once there is a store.
std::set<std::string> rememberedPrinterPort(const Program& program) {
  const auto* store = program.find<app_state::Store>();
  if (!store || !store->state()) return {};
  std::set<std::string> ports;
  if (const auto& persisted = store->state()->persistenceState; persisted && persisted->lastConnectedPort) {
    ports.insert(*persisted->lastConnectedPort);
  }
  if (const auto& connection = store->state()->connectionState; connection && connection->userSelectedPort) {
    ports.insert(*connection->userSelectedPort);
  }
  return ports;
}

}  // namespace

void installGps(Program& program) {
  Program* p = &program;
  auto& position = program.make<DevicePosition>();
  program.provide(position);
  // The printer link tells the port it has open or is opening; the GPS
  // component, once made, follows it.
  auto& printerPort = program.make<PrinterPort>();
  program.provide(printerPort);
  // The fix qualities' names follow the language from its restore on.
  LanguageTextHolders::instance().add("gps", refillGpsTexts);

  program.startup().add(now("gps", [p, &position, &printerPort] {
    auto& preferences = p->make<GpsPortPreferences>(p->get<foundation::Preferences>());
    // The mirror's ports come from its file, read anew at every use.
    gps::MirrorPortsSource mirrorPorts = []() -> std::optional<gps::GpsMirrorPorts> {
      const auto config = gps::GpsMirrorConfig::read(gps::GpsMirrorConfig::defaultPath());
      if (!config) return std::nullopt;
      return config->ports();
    };
    auto& gpsComponent = p->adopt(std::make_unique<gps::Gps>(
        [p] { return rememberedPrinterPort(*p); },
        gps::Gps::Collaborators{.preferences = preferences, .mirrorPorts = std::move(mirrorPorts)}));
    p->provide(gpsComponent);
    gpsComponent.setPrinterPort(printerPort.current());
    QObject::connect(&printerPort, &PrinterPort::changed, &gpsComponent,
                     [g = &gpsComponent](const std::optional<std::string>& port) { g->setPrinterPort(port); });
    // Every position (none included) becomes the device position, and the
    // device position pauses and resumes the receiver.
    followReceiver(gpsComponent.currentPositionCubit(), position);
  }));
}

}  // namespace services
