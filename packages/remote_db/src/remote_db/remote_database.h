#pragma once

#include "remote_db/dao/application_catalog_dao.h"
#include "remote_db/dao/application_setting_proposal_dao.h"
#include "remote_db/dao/machine_feature_dao.h"
#include "remote_db/dao/machine_telemetry_dao.h"
#include "remote_db/dao/orthophoto_dao.h"
#include "remote_db/dao/remote_control_measurement_dao.h"
#include "remote_db/dao/remote_forwarding_dao.h"
#include "remote_db/dao/remote_organization_dao.h"
#include "remote_db/dao/storage_dao.h"
#include "remote_db/dao/user_dao.h"

namespace remote_db {

class BackendClient;

// The remote data-access objects, all over the one backend client given.
// They are built at once, in the order below, and never replaced.
class RemoteDatabase {
 public:
  explicit RemoteDatabase(BackendClient& client);

  BackendClient& client;
  ApplicationCatalogDao applicationCatalogDao;
  ApplicationSettingProposalDao applicationSettingProposalDao;
  MachineTelemetryDao machineTelemetryDao;
  MachineFeatureDao machineFeatureDao;
  RemoteControlMeasurementDao controlMeasurementDao;
  RemoteForwardingDao forwardingDao;
  RemoteOrganizationDao organizationDao;
  OrthophotoDao orthophotoDao;
  StorageDao storageDao;
  UserDao userDao;
};

}  // namespace remote_db
