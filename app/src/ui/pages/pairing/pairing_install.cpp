#include "ui/pages/pairing/pairing_install.h"

#include <memory>

#include "quorvane_api/quorvane_client.h"
#include "services/backend/harvest_sync.h"
#include "services/backend/machine_pairing.h"
#include "services/backend/machine_session.h"
#include "ui/pages/pairing/machine_pairing_page.h"
#include "ui/pages/settings/settings_services.h"

namespace ui {

using program::Program;

void installPairing(Program& program) {
  Program* p = &program;
  auto page = [p](QWidget* parent) -> QWidget* {
    // One pairing for the program: what it is doing and why it last failed
    // outlive the page.
    auto& pairing = p->once<services::MachinePairing>([p] {
      return std::make_unique<services::MachinePairing>(
          p->get<quorvane_api::QuorvaneClient>(), p->get<services::MachineSession>(), p->get<services::HarvestSync>());
    });
    return new MachinePairingPage(
        PairingServices{pairing, p->get<services::MachineSession>(), p->get<services::HarvestSync>()}, parent);
  };
  program.addPage("/pairing", page);
  // The same page is the settings page's pairing tab, after the GPS tab
  // when there is one.
  program.addSettingsTab("pairing", "settings.pairing", page, "gps");
}

}  // namespace ui
