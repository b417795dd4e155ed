/*
 * Registers one startup step that builds the forwarding service from the client and the device
 * position, makes it the shared instance, adds its shutdown and starts it.
 */
#include "services/forwarding/forwarding_install.h"

#include <memory>

#include "local_db/database_files.h"
#include "quorvane_api/quorvane_client.h"
#include "services/forwarding/forwarding_service.h"
#include "services/gps/device_position.h"

namespace services {

using program::now;
using program::Program;

void installForwarding(Program& program) {
  // The step captures this address, so the program must still exist when the step runs.
  Program* p = &program;
  program.startup().add(now("forwarding", [p] {
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    auto& position = p->once<DevicePosition>([] { return std::make_unique<DevicePosition>(); });
    const auto& settings = client.settings();
    auto& service = p->once<ForwardingService>([&] {
      return std::make_unique<ForwardingService>(
          ForwardingService::Features{client.forwarding, client.assortmentGroups, client.organization,
                                      client.controlMeasurement},
          position, *settings.clock, *settings.timers, [] { return local_db::resolvedDatabaseFolder(); });
    });
    ForwardingService::setInstance(&service);
    // Stops following (storing the track) before the database closes.
    p->addShutdown("forwarding", [&service] { return service.shutDown(); });
    // Comes last because start may take up a load at once, and by then the instance and the
    // shutdown are in place.
    service.start();
  }));
}

}  // namespace services
