#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/data_protection.h"
#include "foundation/timer.h"
#include "local_db/local_database.h"
#include "quorvane_api/features/authentication/authentication_feature.h"
#include "quorvane_api/features/authorization/authorization_feature.h"
#include "quorvane_api/features/harvest_session/harvest_session_feature.h"
#include "quorvane_api/features/machine_settings/machine_settings_feature.h"
#include "quorvane_api/features/organization/organization_feature.h"
#include "remote_db/backend_availability.h"
#include "remote_db/backend_client.h"
#include "remote_db/remote_database.h"

namespace quorvane_api {

// What a QuorvaneClient runs on besides the database options and the
// backend client; the defaults are the program's own.
struct QuorvaneClientOptions {
  foundation::Clock* clock = &foundation::Clock::system();
  foundation::TimerFactory* timers = &foundation::TimerFactory::system();
  // None: the current user's data protection.
  foundation::DataProtection* dataProtection = nullptr;
  // How long the backend counts as unreachable after a network failure.
  std::chrono::milliseconds availabilityWindow = std::chrono::seconds(20);
  // The domain of machine accounts' login e-mails.
  std::string machineAccountDomain{kDefaultMachineAccountDomain};
};

// The machine's backend client: owns the local database, the remote DAOs,
// the availability guard and the features, and wires what happens when the
// backend is reachable again and around sign-out. One per process; the
// backend client it is given outlives it and is not closed by it.
//
// Construction touches neither the network nor (until the first statement)
// the database file.
class QuorvaneClient {
 public:
  using Hook = std::function<QCoro::Task<>()>;

  QuorvaneClient(local_db::LocalDatabaseOptions options, remote_db::BackendClient& client,
                 QuorvaneClientOptions settings = QuorvaneClientOptions());
  ~QuorvaneClient();
  QuorvaneClient(const QuorvaneClient&) = delete;
  QuorvaneClient& operator=(const QuorvaneClient&) = delete;

  local_db::LocalDatabase& localDatabase() { return *_localDatabase; }

 private:
  std::unique_ptr<local_db::LocalDatabase> _localDatabase;

 public:
  // In the order they are built.
  remote_db::RemoteDatabase remoteDatabase;
  remote_db::BackendAvailability backendAvailability;
  AuthorizationFeature authorization;
  AuthenticationFeature authentication;
  OrganizationFeature organization;
  MachineSettingsFeature machineSettings;
  HarvestSessionFeature harvestSession;

  // Outbox drains run by sign-out before the backend is told, one after the
  // other in this order; unset ones are skipped.
  Hook drainControlMeasurements;
  Hook drainAssortmentGroups;
  Hook drainForwarding;
  // Run after a session renewal whenever the backend is reachable again.
  Hook drainMachineEvents;
  // Run by sign-out after the backend sign-out.
  Hook forgetOrthophotoTiles;

  // Ends the refreshed-session subscription, then closes the database. The
  // client is not used afterwards.
  QCoro::Task<> dispose();

 private:
  QCoro::Task<> onReachable();
  QCoro::Task<> preSignOutFlush();
  QCoro::Task<> postSignOutCleanup();
};

}  // namespace quorvane_api
