#include "services/backend_install.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app_version/app_version.h"
#include "app_version/error_reporter.h"
#include "foundation/async.h"
#include "foundation/preferences.h"
#include "gps/gps.h"
#include "gps/nmea.h"
#include "gps/port_preferences.h"
#include "gps/position_holders.h"
#include "i18n/texts.h"
#include "services/device_position.h"
#include "services/harvest_sync.h"
#include "services/language_preference.h"
#include "services/lightweight_mode.h"
#include "services/machine_session.h"
#include "services/printer_port.h"
#include "state/app_state.h"
#include "state/store.h"

namespace services {
namespace {

using program::awaited;
using program::now;
using program::Program;
using program::started;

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
// in the store's state, once there is a store.
std::set<std::string> rememberedPrinterPort(const Program& program) {
  const auto* store = program.find<app_state::Store>();
  if (!store || !store->state() || !store->state()->persistenceState) return {};
  const auto& port = store->state()->persistenceState->lastConnectedPort;
  if (!port) return {};
  return {*port};
}

}  // namespace

void installBackend(Program& program, BackendConnection::Setup setup) {
  Program* p = &program;
  // The session first: what the client's work publishes outlives the client.
  auto& session = program.make<MachineSession>();
  program.provide(session);
  auto& connection = program.make<BackendConnection>(std::move(setup));
  program.provide(connection);
  // The client's work ends and its database closes before the parts go.
  program.addShutdown("backend client", [&connection] { return connection.dispose(); });

  auto& plan = program.startup();
  plan.add(now("backend client", [p, &connection, &session] {
    quorvane_api::QuorvaneClient& client = connection.client();
    p->provide(client);
    p->provide(connection.backend());
    p->provide(p->make<HarvestSync>(client, session));
  }));
  plan.add(started("session restore", [p, &session]() -> QCoro::Task<> {
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    auto& sync = p->get<HarvestSync>();
    const auto alive = p->lifetime().token();
    auto restoring = program::restoreSessionThen<quorvane_api::SystemUser>(
        [&client] { return client.authentication.restoreSession(); },
        [&session, alive](const std::optional<quorvane_api::SystemUser>& user) {
          if (alive) session.set(user);
        },
        [&client] { return client.machineEvents.drain(); }, [&sync] { return sync.sync(); });
    co_await std::move(restoring);
  }));
  plan.add(started("build number", [p]() -> QCoro::Task<> {
    const auto build = app_version::currentBuildNumber();
    p->get<quorvane_api::QuorvaneClient>().machineEvents.setBuild(build);
    co_return;
  }));
}

void installErrorReporting(Program& program) {
  Program* p = &program;
  program.startup().addBefore("backend client", now("error reporter", [] { app_version::ErrorReporter::install(); }));
  program.startup().addAfter("session restore", now("error reporter attach", [p] {
    if (auto* reporter = app_version::ErrorReporter::instance()) reporter->attach(p->get<remote_db::BackendClient>());
  }));
}

void installForwarding(Program& program) {
  // No forwarding service in this build: the step says so in the log.
  program.startup().add(now("forwarding", nullptr));
}

void installPreferences(Program& program) {
  Program* p = &program;
  program.startup().add(
      now("language", [p] { LanguagePreference::restore(p->get<foundation::Preferences>()); }));
  program.startup().add(
      now("lightweight mode", [p] { LightweightMode::restore(p->get<foundation::Preferences>()); }));
}

void installGps(Program& program) {
  Program* p = &program;
  auto& position = program.make<DevicePosition>();
  program.provide(position);
  // The printer link tells the port it has open or is opening; the GPS
  // component, once made, follows it.
  auto& printerPort = program.make<PrinterPort>();
  program.provide(printerPort);
  // The fix qualities' names follow the language from its restore on.
  LanguagePreference::registerTextHolder("gps", refillGpsTexts);

  program.startup().add(now("gps", [p, &position, &printerPort] {
    auto& preferences = p->make<GpsPortPreferences>(p->get<foundation::Preferences>());
    auto& gpsComponent = p->adopt(std::make_unique<gps::Gps>([p] { return rememberedPrinterPort(*p); },
                                                             gps::Gps::Collaborators{.preferences = preferences}));
    p->provide(gpsComponent);
    gpsComponent.setPrinterPort(printerPort.current());
    QObject::connect(&printerPort, &PrinterPort::changed, &gpsComponent,
                     [g = &gpsComponent](const std::optional<std::string>& port) { g->setPrinterPort(port); });
    // Every position (none included) becomes the device position.
    QObject::connect(&gpsComponent.currentPositionCubit(), &gps::CurrentPositionCubit::changed, &position,
                     [&position](const gps::CurrentPositionState& state) { position.set(state.position); });
  }));
}

}  // namespace services
