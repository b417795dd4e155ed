/*
 * Registers three chain factories with the program, in the order connection, app, printer. Each
 * factory gathers its chain's collaborators when it runs, not when it is registered, so the
 * services it gets must exist by then; what is looked up with find may be missing and is passed on
 * as null or left unset. The factories keep a plain pointer to the program, which has to outlive
 * them and the chains.
 */
#include "chains/chains_install.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "chains/app_chain.h"
#include "chains/backend_print_services.h"
#include "chains/connection_chain.h"
#include "chains/connection_chain_backend.h"
#include "chains/machine_session_access.h"
#include "chains/printer_chain.h"
#include "communication/module_firmware_update.h"
#include "foundation/preferences.h"
#include "gps/mirror_config.h"
#include "platform/desktop_window.h"
#include "platform/global_hot_keys.h"
#include "platform/service_registry.h"
#include "quorvane_api/quorvane_client.h"
#include "services/gps/device_position.h"
#include "services/forwarding/forwarding_service.h"
#include "services/backend/machine_session.h"
#include "services/harvest_object/active_harvest_session.h"
#include "services/preferences/window_bounds_persistence.h"
#include "services/printer/printer_port.h"

namespace app_chains {

void installChains(program::Program& program) {
  program::Program* p = &program;
  // The module firmware update: one for the program; the module update
  // banner follows it. It offers firmware for the paired machine's kind and
  // records its outcome in the machine's event log, wired when the chains
  // are made (the backend client exists by then).
  auto& firmwareUpdate = program.make<communication::ModuleFirmwareUpdate>(nullptr, nullptr);
  program.provide(firmwareUpdate);

  program.addChain([p, &firmwareUpdate]() -> std::unique_ptr<app_state::Chain> {
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    auto& session = p->get<services::MachineSession>();
    // Asks the session at each call, so a change of account shows without wiring again; without an
    // account there is no type.
    auto& machineType = p->make<MachineSessionTypeAccess>([&session]() -> std::optional<std::string> {
      const auto& account = session.current();
      if (!account) return std::nullopt;
      return account->type;
    });
    // Gives the update the machine and event log it was made without, before the chain exists and
    // can attach a module.
    firmwareUpdate.wire(&machineType, &client.machineEvents);
    ConnectionChainCollaborators connection{.preferences = p->get<foundation::Preferences>()};
    takeFromBackend(connection, client);
    connection.firmwareUpdate = &firmwareUpdate;
    // The GPS mirror's ports, from its file.
    connection.mirrorPorts = []() -> std::optional<std::set<std::string>> {
      // Read from the file at each call; the connection chain limits how often it asks and takes
      // nullopt as no mirror ports.
      const auto config = gps::GpsMirrorConfig::read(gps::GpsMirrorConfig::defaultPath());
      if (!config) return std::nullopt;
      const auto ports = config->allPorts();
      return std::set<std::string>(ports.begin(), ports.end());
    };
    // Without a printer port the callback stays empty and the chain skips telling of port changes.
    if (auto* printerPort = p->find<services::PrinterPort>()) {
      connection.printerPortChanged = [printerPort](std::optional<std::string> port) {
        printerPort->set(std::move(port));
      };
    }
    return std::make_unique<ConnectionChain>(std::move(connection));
  });

  program.addChain([p]() -> std::unique_ptr<app_state::Chain> {
    AppChainCollaborators app;
    app.hotKeys = p->get<platform::ServiceRegistry>().find<platform::GlobalHotKeys>();
    app.window = p->find<platform::DesktopWindow>();
    app.loadNormalBounds = [p]() -> std::optional<QRect> {
      const auto bounds = services::WindowBoundsPersistence::loadNormalBounds(p->get<foundation::Preferences>());
      if (!bounds) return std::nullopt;
      return bounds->toRect();
    };
    // Looked up at each call, so a service made after this chain is found too.
    app.questionShowing = [p] {
      const auto* forwarding = p->find<services::ForwardingService>();
      return forwarding && forwarding->question().has_value();
    };
    return std::make_unique<AppChain>(std::move(app));
  });

  program.addChain([p]() -> std::unique_ptr<app_state::Chain> {
    // Unique-log prints record their markings through the backend features.
    auto* position = p->find<services::DevicePosition>();
    // Owned by the program, as the printer chain gets just a pointer. The position service is
    // looked up once, here, the forwarding service at each call.
    auto& printServices = p->make<BackendPrintServices>(
        p->get<quorvane_api::QuorvaneClient>(), p->get<services::ActiveHarvestSession>(),
        [position]() -> services::DevicePosition::Value { return position ? position->current() : std::nullopt; },
        [p] { return p->find<services::ForwardingService>(); });
    PrinterChainCollaborators printer;
    printer.services = &printServices;
    return std::make_unique<PrinterChain>(std::move(printer));
  });
}

}  // namespace app_chains
