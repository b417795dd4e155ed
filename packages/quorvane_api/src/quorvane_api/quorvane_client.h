#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>
#include <qcoro/qcorotask.h>

#include "foundation/clock.h"
#include "foundation/data_protection.h"
#include "foundation/lifetime.h"
#include "foundation/timer.h"
#include "local_db/local_database.h"
#include "quorvane_api/common/outbox_passes.h"
#include "quorvane_api/current_user.h"
#include "quorvane_api/features/assortment_groups/assortment_groups_feature.h"
#include "quorvane_api/features/authentication/authentication_feature.h"
#include "quorvane_api/features/control_measurement/control_measurement_feature.h"
#include "quorvane_api/features/forwarding/forwarding_feature.h"
#include "quorvane_api/features/machine_features/machine_features_feature.h"
#include "quorvane_api/features/machine_telemetry/machine_event_log.h"
#include "quorvane_api/features/machine_telemetry/machine_telemetry_feature.h"
#include "quorvane_api/features/orthophoto/orthophoto_feature.h"
#include "quorvane_api/features/orthophoto/sealed_orthophoto_cache.h"
#include "quorvane_api/features/storage/storage_feature.h"
#include "quorvane_api/features/user_settings/user_settings_feature.h"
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
  // How long dispose() waits for the outbox uploads in flight to end, and
  // then once more for those it cut off to unwind (on `timers`).
  std::chrono::milliseconds disposeWait = std::chrono::seconds(3);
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
  // The clock, timers and settings the client was built with.
  const QuorvaneClientOptions& settings() const { return _settings; }
  // Who is signed in, as the features ask it.
  const CurrentUser& currentUser() const { return _currentUser; }
  // The outbox passes running now (markings, measurements, criteria,
  // machine events, assortment groups, forwarding).
  const OutboxPasses& outboxPasses() const { return _outboxPasses; }
  OutboxPasses& outboxPasses() { return _outboxPasses; }

 private:
  // The live session's user, else the identity stored at the last sign-in.
  class SignedInUser final : public CurrentUser {
   public:
    explicit SignedInUser(remote_db::RemoteDatabase& remote) : _remote(remote) {}
    std::optional<std::string> currentUserId() const override { return _remote.userDao.currentUserId(); }
    bool hasLiveSession() const override { return _remote.client.currentSession().has_value(); }

   private:
    remote_db::RemoteDatabase& _remote;
  };

  QuorvaneClientOptions _settings;
  // Made first, gone last: every feature's drain holds a ticket of it.
  OutboxPasses _outboxPasses;
  std::function<QCoro::Task<std::optional<std::string>>()> _databaseDirectory;
  std::unique_ptr<local_db::LocalDatabase> _localDatabase;

 public:
  // In the order they are built.
  remote_db::RemoteDatabase remoteDatabase;
  remote_db::BackendAvailability backendAvailability;

 private:
  SignedInUser _currentUser;
  SealedOrthophotoCache _orthophotoCache;

 public:
  AuthorizationFeature authorization;
  AuthenticationFeature authentication;
  OrganizationFeature organization;
  ControlMeasurementFeature controlMeasurement;
  StorageFeature storage;
  OrthophotoFeature orthophoto;
  UserSettingsFeature userSettings;
  MachineSettingsFeature machineSettings;
  MachineTelemetryFeature machineTelemetry;
  MachineEventLog machineEvents;
  MachineFeaturesFeature machineFeatures;
  HarvestSessionFeature harvestSession;
  AssortmentGroupsFeature assortmentGroups;
  ForwardingFeature forwarding;

  // Outbox drains run by sign-out before the backend is told, one after the
  // other in this order; each is set to its feature's drain and may be
  // replaced (tests).
  Hook drainControlMeasurements;
  Hook drainAssortmentGroups;
  Hook drainForwarding;
  // Run after a session renewal whenever the backend is reachable again.
  Hook drainMachineEvents;
  // Run after the renewal too, while the machine events' pass goes on,
  // whenever the backend is reachable again: what the program sends or
  // fetches once it can (none unless set).
  Hook afterReachable;
  // Run by sign-out after the backend sign-out.
  Hook forgetOrthophotoTiles;

  // Every outbox drain, in the order a last pass before the database file
  // goes runs them: markings with criteria and control measurements,
  // assortment groups, forwarding, machine events.
  std::vector<Hook> outboxDrains() const;

  // Lets no outbox pass start any more and waits (at most disposeWait) for
  // the passes in flight: an upload whose answer comes in that time is
  // settled as sent. Requests of passes still running then are cut off (the
  // service client's requests end at once) and the passes unwind while
  // everything is whole; their rows stay in the outbox for the next start.
  // Then ends the refreshed-session subscription and closes the database.
  // The client is not used afterwards.
  QCoro::Task<> dispose();

 private:
  QCoro::Task<> onReachable();
  QCoro::Task<> preSignOutFlush();
  QCoro::Task<> postSignOutCleanup();

  // Every answer of the backend goes to the availability.
  QMetaObject::Connection _answers;
  foundation::Lifetime _lifetime;
};

}  // namespace quorvane_api
