/*
 * Builds the database, backend access and features of the client, wires them together, and runs
 * the steps that span several features. The constructor stores hooks that point back into this
 * object: a reachable backend leads to session renewal and draining, and a sign-out to a flush
 * before and a cleanup after. The outbox features share _outboxPasses, which lets disposal stop
 * and await them together. An orderly end is dispose, then destruction; the destructor also copes
 * when dispose was not run or was cut short.
 */
#include "quorvane_api/quorvane_client.h"

#include <exception>
#include <optional>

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
  // Called from the initializer of _localDatabase, so the log level is set before the database
  // object is made.
  configureLogging();
  return std::make_unique<local_db::LocalDatabase>(
      std::move(options), *settings.clock,
      settings.dataProtection ? *settings.dataProtection : foundation::DataProtection::forCurrentUser());
}

}  // namespace

// Members are built in the order the class declares them, not the order of this list. _settings
// and _databaseDirectory must be declared ahead of _localDatabase, whose initializer reads the
// former and moves options away.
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
                   // The second field is true when the user is known but has no live session.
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
  // One shared object for all four outboxes: holdWhile below holds them back together, and dispose
  // closes and awaits them in one place.
  controlMeasurement.passes = &_outboxPasses;
  assortmentGroups.passes = &_outboxPasses;
  forwarding.passes = &_outboxPasses;
  machineEvents.passes = &_outboxPasses;
  // Without a session nothing can be sent as the machine: what is recorded
  // on the stored identity waits until the session is back.
  _outboxPasses.holdWhile = [this] { return authentication.isRunningOnStoredIdentity(); };
  // The drains are kept as replaceable hooks; the code that runs them skips an empty one.
  drainControlMeasurements = [this] { return controlMeasurement.drainOutbox(); };
  drainAssortmentGroups = [this] { return assortmentGroups.drainOutbox(); };
  drainForwarding = [this] { return forwarding.drainOutbox(); };
  drainMachineEvents = [this] { return machineEvents.drain(); };
  forgetOrthophotoTiles = [this] { return orthophoto.forgetTiles(); };
  backendAvailability.onReachable = [this] { return onReachable(); };
  // Any answer says the backend can be reached, not only a guarded call's:
  // the program's other requests (telemetry, settings) tell it as soon.
  _answers = QObject::connect(&client, &remote_db::BackendClient::answered,
                              [this](int status) { backendAvailability.answered(status); });
  authentication.preSignOutFlush = [this] { return preSignOutFlush(); };
  authentication.postSignOutCleanup = [this] { return postSignOutCleanup(); };
}

QuorvaneClient::~QuorvaneClient() {
  // The incoming signal goes first, then the lifetime token ends, so that a coroutine resuming
  // later sees it and returns. The hooks are cleared next because they capture this object.
  QObject::disconnect(_answers);
  _lifetime.end();
  backendAvailability.onReachable = nullptr;
  backendAvailability.onUnreachable = nullptr;
  backendAvailability.onFailedTry = nullptr;
  _outboxPasses.holdWhile = nullptr;
  _outboxPasses.close();
  // Not disposed of, or a pass outlived the disposal: its request ends now,
  // while the features are whole, instead of resuming into them once gone.
  if (_outboxPasses.running() > 0) remoteDatabase.client.abortRequests();
}

QCoro::Task<> QuorvaneClient::onReachable() {
  // A failed renewal skips the drain; the failure reaches the guard, which
  // reports it to the process log.
  const auto alive = _lifetime.token();
  auto renewing = authentication.renewSessionIfNeeded();
  co_await std::move(renewing);
  if (!alive) co_return;
  // The machine events' pass depends on no other outbox: it runs while what
  // follows goes on, so both keep the line busy.
  std::optional<QCoro::Task<>> draining;
  // A QCoro task starts running when it is created, so the drain is already under way while
  // afterReachable is awaited below.
  if (drainMachineEvents) draining.emplace(drainMachineEvents());
  std::exception_ptr failure;
  if (afterReachable) {
    try {
      auto following = afterReachable();
      co_await std::move(following);
    } catch (...) {
      // Kept instead of thrown on at once, so the drain started above is still awaited before this
      // coroutine ends.
      failure = std::current_exception();
    }
  }
  if (draining) co_await std::move(*draining);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> QuorvaneClient::preSignOutFlush() {
  // One after the other in this order; a drain that throws ends the flush and the rest are not
  // started. Machine events are not part of it.
  for (const Hook* drain : {&drainControlMeasurements, &drainAssortmentGroups, &drainForwarding}) {
    if (!*drain) continue;
    auto draining = (*drain)();
    co_await std::move(draining);
  }
}

// Returns copies of the hooks set at this moment, so later changes to the members do not reach a
// list already handed out.
std::vector<QuorvaneClient::Hook> QuorvaneClient::outboxDrains() const {
  std::vector<Hook> drains;
  for (const Hook* drain : {&drainControlMeasurements, &drainAssortmentGroups, &drainForwarding, &drainMachineEvents}) {
    if (*drain) drains.push_back(*drain);
  }
  return drains;
}

QCoro::Task<> QuorvaneClient::postSignOutCleanup() {
  if (!forgetOrthophotoTiles) co_return;
  auto forgetting = forgetOrthophotoTiles();
  co_await std::move(forgetting);
}

QCoro::Task<> QuorvaneClient::dispose() {
  // The client may go while the disposal waits (a shut-down cut short).
  const auto alive = _lifetime.token();
  // Closing comes before waiting, so that the wait is for the passes already running.
  _outboxPasses.close();
  auto settling = _outboxPasses.settle(_settings.disposeWait, *_settings.timers);
  bool settled = co_await std::move(settling);
  if (!alive) co_return;
  if (!settled) {
    remote_db::clientLogger().w("QuorvaneClient: " + std::to_string(_outboxPasses.running()) +
                                " outbox pass(es) still running at disposal; their uploads are cut off and "
                                "their rows stay in the outbox");
    // Aborting makes the waiting requests end, and the second wait gives the passes time to
    // unwind. With a disposeWait of 5 seconds the two waits together take up to about 10.
    remoteDatabase.client.abortRequests();
    auto unwinding = _outboxPasses.settle(_settings.disposeWait, *_settings.timers);
    settled = co_await std::move(unwinding);
    if (!alive) co_return;
    if (!settled) {
      remote_db::clientLogger().e("QuorvaneClient: " + std::to_string(_outboxPasses.running()) +
                                  " outbox pass(es) did not end at disposal");
    }
  }
  // Authentication and the database go last, the database after authentication, which was built on
  // it. This point is reached even when passes did not end, so a stuck upload cannot block the
  // shut-down for good.
  auto disposing = authentication.dispose();
  co_await std::move(disposing);
  auto closing = _localDatabase->close();
  co_await std::move(closing);
}

}  // namespace quorvane_api
