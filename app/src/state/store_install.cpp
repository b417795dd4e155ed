/*
 * Adds two start-up steps to the program that share one PackageInfo through a shared_ptr. The
 * first fills it; the second builds the store from the program's services and copies the
 * information into the action it dispatches. The second must run after the first, or it would copy
 * the default values of an unfilled PackageInfo.
 */
#include "state/store_install.h"

#include <memory>

#include "foundation/clock.h"
#include "foundation/logger.h"
#include "foundation/preferences.h"
#include "foundation/timer.h"
#include "platform/package_info.h"
#include "platform/service_registry.h"
#include "state/actions.h"
#include "state/app_state.h"
#include "state/init_store.h"

namespace app_state {

void installStore(program::Program& program) {
  program::Program* p = &program;
  // Read in one step, used in the next.
  auto package = std::make_shared<platform::PackageInfo>();
  program.startup().add(program::now("package information", [p, package] {
    if (auto* info = p->get<platform::ServiceRegistry>().find<platform::PackageInfoService>()) {
      *package = info->read();
    } else {
      *package = platform::PackageInfoService().read();
    }
  }));
  program.startup().add(program::now("store", [p, package] {
    StoreSetup setup{.preferences = p->get<foundation::Preferences>(),
                     .clock = foundation::Clock::system(),
                     .timers = foundation::TimerFactory::system(),
                     .log = foundation::logger(),
                     .chains = p->makeChains()};
    Store& store = p->adopt(createStore(std::move(setup)));
    p->provide(store);
    // Set before the dispatch below: a store starts its chains inside its first dispatch, and a
    // chain that asks for Store::instance() there finds this one.
    Store::setInstance(&store);
    auto system = std::make_shared<SystemState>();
    system->appName = package->appName;
    system->packageName = package->packageName;
    system->version = package->version;
    system->buildNumber = package->buildNumber;
    store.dispatch(SystemInformationAction{system});
  }));
}

}  // namespace app_state
