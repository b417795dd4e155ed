/*
 * Hands the one BackendClient to every data-access object; the client is kept by reference here
 * and must outlive this object.
 */
#include "remote_db/remote_database.h"

namespace remote_db {

RemoteDatabase::RemoteDatabase(BackendClient& client)
    : client(client),
      applicationCatalogDao(client),
      applicationSettingProposalDao(client),
      machineTelemetryDao(client),
      machineFeatureDao(client),
      controlMeasurementDao(client),
      forwardingDao(client),
      organizationDao(client),
      orthophotoDao(client),
      storageDao(client),
      userDao(client) {}

}  // namespace remote_db
