// Storage against the fake backend: uploads into the account's folder that
// never overwrite, the first 100 entries of a listing, guarded calls, and
// listed names that must not reach another path.
#include <gtest/gtest.h>

#include "feature_fixture.h"
#include "quorvane_api/features/storage/storage_feature.h"

using quorvane_api::StorageFeature;
using quorvane_api_test::BackendTest;
using remote_db::BackendError;
using remote_db::StorageDao;

namespace {

// Runs StorageFeature against fake buckets and checks which object paths are written and read,
// which names are refused, and when a request is sent at all. Uploads go to the bucket db, below
// the user's id when there is a session, while listings and downloads name their bucket and folder
// themselves. The feature shares the fixture's availability state, so a test can mark the backend
// unreachable and see calls stop before the network.
class StorageFeatureTest : public BackendTest {
 protected:
  StorageFeatureTest() {
    fake.createBucket("db");
    fake.createBucket("software");
  }

  StorageFeature storage{remote.storageDao, availability};
};

TEST_F(StorageFeatureTest, UploadLandsInTheUsersFolderAndNeverOverwrites) {
  signIn("u1");
  // The returned key starts with the bucket, while reads take the two apart: bucket db, path
  // u1/app_2025-03-01T08-00-00.db.
  const std::string key = run(storage.uploadFile("first", "app_2025-03-01T08-00-00.db"));
  EXPECT_EQ(key, "db/u1/app_2025-03-01T08-00-00.db");
  EXPECT_EQ(fake.object("db", "u1/app_2025-03-01T08-00-00.db"), QByteArray("first"));
  EXPECT_EQ(fake.requests().back().header("cache-control"), "max-age=3600");

  EXPECT_THROW(run(storage.uploadFile("second", "app_2025-03-01T08-00-00.db")), BackendError);
  EXPECT_EQ(fake.object("db", "u1/app_2025-03-01T08-00-00.db"), QByteArray("first"));

  const auto listed = run(storage.listFiles("db", "u1"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "app_2025-03-01T08-00-00.db");
  EXPECT_EQ(run(storage.downloadFile("db", StorageDao::pathInFolder("u1", listed[0].name))), QByteArray("first"));
}

TEST_F(StorageFeatureTest, WithoutSessionTheBareNameIsTheObjectPath) {
  run(storage.uploadFile("x", "machine.db"));
  EXPECT_EQ(fake.object("db", "machine.db"), QByteArray("x"));
  // Without a folder in front the name is the whole path, so any separator would lead into another
  // folder. Even u2/machine.db, which has no dots to climb with, is refused.
  EXPECT_THROW(run(storage.uploadFile("x", "../u2/machine.db")), std::invalid_argument);
  EXPECT_THROW(run(storage.uploadFile("x", "u2/machine.db")), std::invalid_argument);
}

TEST_F(StorageFeatureTest, AListingHoldsTheFirstHundredByName) {
  for (int i = 0; i < 150; ++i) {
    char name[32];
    // Counts down from 149 to 000, so the insertion order is the reverse of the name order and 000
    // to 099 can only come first by sorting. The zero padding makes text order equal number order.
    std::snprintf(name, sizeof name, "brannoc/setup-%03d.exe", 149 - i);
    fake.putObject("software", name, "x");
  }
  const auto listed = run(storage.listFiles("software", "brannoc"));
  ASSERT_EQ(listed.size(), 100u);
  EXPECT_EQ(listed.front().name, "setup-000.exe");
  EXPECT_EQ(listed.back().name, "setup-099.exe");
  EXPECT_EQ(fake.requests().back().json().at("limit"), 100);
}

TEST_F(StorageFeatureTest, ListedNamesCannotReachAnotherPath) {
  // An object stored under a name that walks upwards lists as a folder "..".
  fake.putObject("db", "u1/../u2/secret.db", "other user's");
  fake.putObject("db", "u2/secret.db", "other user's");
  const auto listed = run(storage.listFiles("db", "u1"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "..");
  // Taken after the listing, so the comparison below covers the two refused calls alone.
  const std::size_t before = fake.requests().size();
  EXPECT_THROW(StorageDao::pathInFolder("u1", listed[0].name), std::invalid_argument);
  EXPECT_THROW(run(storage.downloadFile("db", "u1/" + listed[0].name + "/u2/secret.db")), std::invalid_argument);
  EXPECT_EQ(fake.requests().size(), before) << "nothing was asked for";

  for (const char* name : {"", ".", "..", "a/b", "../b", "a\\..\\b"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(StorageDao::pathInFolder("brannoc", name), std::invalid_argument);
  }
  // Spaces, # and dots inside a name are ordinary characters; an empty folder adds no leading
  // slash.
  EXPECT_EQ(StorageDao::pathInFolder("brannoc", "setup 1.2 #2.exe"), "brannoc/setup 1.2 #2.exe");
  EXPECT_EQ(StorageDao::pathInFolder("", "top.db"), "top.db");
}

TEST_F(StorageFeatureTest, WhileUnreachableNothingIsAsked) {
  markUnreachable();
  EXPECT_THROW(run(storage.listFiles("db", "")), remote_db::BackendUnreachable);
  EXPECT_THROW(run(storage.uploadFile("x", "a.db")), remote_db::BackendUnreachable);
  EXPECT_THROW(run(storage.downloadFile("db", "a.db")), remote_db::BackendUnreachable);
  EXPECT_TRUE(fake.requests().empty());

  // After 21 seconds the unreachable mark no longer holds, so the call gets through the guard. It
  // fails with TransportError instead of BackendUnreachable, and that failure sets the mark again.
  clock.advance(std::chrono::seconds(21));
  fake.refuseConnections();
  EXPECT_THROW(run(storage.listFiles("db", "")), remote_db::TransportError);
  EXPECT_TRUE(availability.isUnreachable()) << "a network failure marks the backend unreachable";
}

}  // namespace
