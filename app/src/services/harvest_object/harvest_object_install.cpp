/*
 * Adds one startup step that builds the harvest-object services on the backend client and provides
 * them to the program.
 */
#include "services/harvest_object/harvest_object_install.h"

#include "foundation/preferences.h"
#include "quorvane_api/quorvane_client.h"
#include "services/harvest_object/active_harvest_session.h"
#include "services/harvest_object/harvest_mirror.h"
#include "services/harvest_object/object_marking.h"

namespace services {

using program::now;
using program::Program;

void installHarvestObject(Program& program) {
  Program* p = &program;
  program.startup().add(now("harvest object", [p] {
    // The client has to be provided before this step runs, as all three services take it or a part
    // of it.
    auto& client = p->get<quorvane_api::QuorvaneClient>();
    p->provide(p->make<ActiveHarvestSession>(client));
    p->provide(p->make<MarkingWork>(client, p->get<foundation::Preferences>()));
    p->provide(p->make<HarvestMirror>(client.organization));
  }));
}

}  // namespace services
