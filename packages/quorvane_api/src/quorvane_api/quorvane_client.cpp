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
    : _settings(std::move(settings)),
      _databaseDirectory(options.databaseDirectory),
      _localDatabase(openLocalDatabase(std::move(options), _settings)),
      remoteDatabase(client),
      backendAvailability(_settings.availabilityWindow, *_settings.clock),
      _currentUser(remoteDatabase),
      _orthophotoCache(SealedOrthophotoCache::folderBesideDatabase(_databaseDirectory, client.config().host()),
                       _settings.dataProtection ? *_settings.dataProtection
                                                : foundation::DataProtection::forCurrentUser()),
      authorization(),
      authentication(backendAvailability, *_localDatabase, remoteDatabase, *_settings.timers, *_settings.clock),
      organization(remoteDatabase, *_localDatabase, backendAvailability, *_settings.timers, *_settings.clock),
      controlMeasurement(remoteDatabase, *_localDatabase, backendAvailability, _currentUser, *_settings.clock,
                         *_settings.timers),
      storage(remoteDatabase.storageDao, backendAvailability),
      orthophoto(remoteDatabase.orthophotoDao, backendAvailability, _orthophotoCache,
                 [this]() -> std::optional<OrthophotoFeature::CurrentUser> {
                   auto id = _currentUser.currentUserId();
                   if (!id) return std::nullopt;
                   return OrthophotoFeature::CurrentUser{*id, !_currentUser.hasLiveSession()};
                 }),
      userSettings(*_localDatabase, remoteDatabase, _currentUser, *_settings.clock),
      machineSettings(),
      machineTelemetry(remoteDatabase, *_settings.clock),
      machineEvents(*_localDatabase, remoteDatabase, backendAvailability, _currentUser, *_settings.clock),
      machineFeatures(remoteDatabase, _currentUser),
      harvestSession(*_localDatabase, remoteDatabase),
      assortmentGroups(remoteDatabase.forwardingDao, _localDatabase->assortmentGroupDao(),
                       _localDatabase->harvestMirrorDao(), backendAvailability),
      forwarding(remoteDatabase.forwardingDao, _localDatabase->forwardingDao(), backendAvailability,
                 *_settings.clock) {
  authentication.machineAccountDomain = _settings.machineAccountDomain;
  drainControlMeasurements = [this] { return controlMeasurement.drainOutbox(); };
  drainAssortmentGroups = [this] { return assortmentGroups.drainOutbox(); };
  drainForwarding = [this] { return forwarding.drainOutbox(); };
  drainMachineEvents = [this] { return machineEvents.drain(); };
  forgetOrthophotoTiles = [this] { return orthophoto.forgetTiles(); };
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
