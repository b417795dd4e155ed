// Building the client: nothing touches the file or the network until a
// feature needs the database.

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/data_protection.h"
#include "foundation/logger.h"
#include "quorvane_api/quorvane_client.h"
#include "testing/run_task.h"
#include "testing/temp_dir.h"

namespace {

TEST(QuorvaneClientTest, ConstructionTouchesNeitherTheFileNorTheNetwork) {
  testing_support::TempDir dir;
  foundation::KeyFileDataProtection protection(dir.file("key"));
  remote_db::BackendClient offline(remote_db::BackendConfig("", ""));
  const std::string folder = (dir.path() / "Brannoc").string();
  local_db::LocalDatabaseOptions options;
  options.databaseDirectory = [folder]() -> QCoro::Task<std::optional<std::string>> { co_return folder; };
  quorvane_api::QuorvaneClientOptions settings;
  settings.dataProtection = &protection;

  quorvane_api::QuorvaneClient client(std::move(options), offline, settings);
  EXPECT_FALSE(std::filesystem::exists(folder + "/app.db"));
  EXPECT_EQ(foundation::logLevel(), foundation::Level::all);

  // The first feature call that reaches the database opens (creates) it.
  EXPECT_TRUE(testing_support::runTask(client.organization.getAllCachedHarvestObjects()).empty());
  EXPECT_TRUE(std::filesystem::exists(folder + "/app.db"));
  // Without a backend every guarded call fails at once.
  EXPECT_THROW(testing_support::runTask(client.organization.getOrgHarvestObjects(1)), remote_db::TransportError);
  testing_support::runTask(client.dispose());
}

}  // namespace
