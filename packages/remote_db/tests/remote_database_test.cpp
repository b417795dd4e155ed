/*
 * Builds a RemoteDatabase on one client and compares addresses to show that the database and its
 * DAOs refer to that very object, not to a copy.
 */
#include <gtest/gtest.h>

#include "remote_db/backend_client.h"
#include "remote_db/remote_database.h"

TEST(RemoteDatabaseTest, EveryDaoHoldsTheOneClient) {
  remote_db::BackendClient client(remote_db::BackendConfig("", ""));
  remote_db::RemoteDatabase database(client);
  // Filled by hand: a DAO missing from this list goes unchecked.
  const std::vector<const remote_db::RemoteDao*> daos = {
      &database.applicationCatalogDao, &database.applicationSettingProposalDao, &database.machineTelemetryDao,
      &database.machineFeatureDao,     &database.controlMeasurementDao,         &database.forwardingDao,
      &database.organizationDao,       &database.orthophotoDao,                 &database.storageDao,
      &database.userDao};
  EXPECT_EQ(&database.client, &client);
  for (const auto* dao : daos) EXPECT_EQ(&dao->client(), &client);
}
