#include "quorvane_api/quorvane_client.h"

#include "foundation/logger.h"
#include "remote_db/client_logger.h"

namespace quorvane_api {
namespace {

// The process-wide level goes to all before anything else is built.
void configureLogging() {
  foundation::setLogLevel(foundation::Level::all);
  remote_db::clientLogger().i("--- QuorvaneClient started ---");
}

std::unique_ptr<local_db::LocalDatabase> openLocalDatabase(local_db::LocalDatabaseOptions options,
                                                           const QuorvaneClientOptions& settings) {
  configureLogging();
  return std::make_unique<local_db::LocalDatabase>(
      std::move(options), *settings.clock,
      settings.dataProtection ? *settings.dataProtection : foundation::DataProtection::forCurrentUser());
}

}  // namespace

QuorvaneClient::QuorvaneClient(local_db::LocalDatabaseOptions options, remote_db::BackendClient& client,
                               QuorvaneClientOptions settings)
    : _localDatabase(openLocalDatabase(std::move(options), settings)),
      remoteDatabase(client),
      backendAvailability(settings.availabilityWindow, *settings.clock),
      authorization(),
      authentication(backendAvailability, *_localDatabase, remoteDatabase, *settings.timers, *settings.clock),
      organization(remoteDatabase, *_localDatabase, backendAvailability, *settings.timers, *settings.clock),
      machineSettings(),
      harvestSession(*_localDatabase, remoteDatabase) {
  authentication.machineAccountDomain = settings.machineAccountDomain;
  backendAvailability.onReachable = [this] { return onReachable(); };
  authentication.preSignOutFlush = [this] { return preSignOutFlush(); };
  authentication.postSignOutCleanup = [this] { return postSignOutCleanup(); };
}

QuorvaneClient::~QuorvaneClient() { backendAvailability.onReachable = nullptr; }

QCoro::Task<> QuorvaneClient::onReachable() {
  // A failed renewal skips the drain; the failure reaches the guard, which
  // reports it to the process log.
  auto renewing = authentication.renewSessionIfNeeded();
  co_await std::move(renewing);
  if (drainMachineEvents) {
    auto draining = drainMachineEvents();
    co_await std::move(draining);
  }
}

QCoro::Task<> QuorvaneClient::preSignOutFlush() {
  for (const Hook* drain : {&drainControlMeasurements, &drainAssortmentGroups, &drainForwarding}) {
    if (!*drain) continue;
    auto draining = (*drain)();
    co_await std::move(draining);
  }
}

QCoro::Task<> QuorvaneClient::postSignOutCleanup() {
  if (!forgetOrthophotoTiles) co_return;
  auto forgetting = forgetOrthophotoTiles();
  co_await std::move(forgetting);
}

QCoro::Task<> QuorvaneClient::dispose() {
  auto disposing = authentication.dispose();
  co_await std::move(disposing);
  auto closing = _localDatabase->close();
  co_await std::move(closing);
}

}  // namespace quorvane_api
