// Object storage against the fake backend: listing, uploads that do not
// overwrite, authenticated downloads, and paths that must not escape.
#include <gtest/gtest.h>

#include "fake_backend_fixture.h"

using remote_db::BackendError;
using remote_db_test::FakeBackendTest;
using remote_db_test::Json;

namespace {

// Lists, uploads and downloads objects through the client and compares the requests the fake
// recorded with what it stores. The constructor puts three objects into two buckets directly,
// without a request, so a test that expects no traffic can check for an empty record. Refusals
// show up in two ways: as BackendError with a status when the service answers, and as
// std::invalid_argument when the client rejects a path itself.
class StorageTest : public FakeBackendTest {
 protected:
  StorageTest() {
    fake.putObject("db", "u1/app_2025-03-01T08-00-00.db", "one");
    fake.putObject("db", "top.db", "two");
    fake.putObject("software", "brannoc/setup-1.2.exe", "three");
  }

  std::vector<std::string> namesOf(const Json& entries) {
    std::vector<std::string> names;
    // at() throws when an entry has no name, so a malformed listing fails the test instead of
    // giving an empty string.
    for (const auto& e : entries) names.push_back(e.at("name").get<std::string>());
    return names;
  }
};

TEST_F(StorageTest, ListingSendsTheServiceBodyAndAnswersNamesInOrder) {
  const Json top = run(client().listObjects("db", ""));
  const auto& sent = fake.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/storage/v1/object/list/db");
  // Compared as text, so the order of the keys and the default limit, offset and sorting are fixed
  // as well.
  EXPECT_EQ(sent.body.toStdString(), R"({"limit":100,"offset":0,"sortBy":{"column":"name","order":"asc"},"prefix":""})");
  // The object below u1/ appears only as its folder, so two stored objects give "top.db" and "u1".
  EXPECT_EQ(namesOf(top), (std::vector<std::string>{"top.db", "u1"}));
  EXPECT_TRUE(top[1].at("id").is_null());  // a folder

  const Json software = run(client().listObjects("software", "brannoc"));
  EXPECT_EQ(namesOf(software), (std::vector<std::string>{"setup-1.2.exe"}));
  // The size in bytes of the stored content "three".
  EXPECT_EQ(software[0].at("metadata").at("size"), 5);
}

TEST_F(StorageTest, UploadStoresUnderThePathAndNeverOverwrites) {
  // The length is given because the data holds a NUL: 15 characters, the NUL and two more bytes
  // make 18. Without it the array would end after 15.
  const QByteArray bytes("SQLite format 3\0\x01\x02", 18);
  const std::string key = run(client().uploadObject("db", "u1/app_2025-03-02T09-30-00.db", bytes));

  EXPECT_EQ(key, "db/u1/app_2025-03-02T09-30-00.db");
  EXPECT_EQ(fake.object("db", "u1/app_2025-03-02T09-30-00.db"), bytes);
  const auto& sent = fake.requests().back();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.path, "/storage/v1/object/db/u1/app_2025-03-02T09-30-00.db");
  EXPECT_EQ(sent.header("x-upsert"), "false");
  EXPECT_EQ(sent.header("cache-control"), "max-age=3600");

  try {
    run(client().uploadObject("db", "u1/app_2025-03-02T09-30-00.db", "other"));
    FAIL() << "the upload overwrote";
  } catch (const BackendError& e) {
    EXPECT_EQ(e.status(), 409);
    EXPECT_EQ(e.serviceCode(), "ResourceAlreadyExists");
  }
  // Reading the object again shows that the 409 came instead of the overwrite, not after it.
  EXPECT_EQ(fake.object("db", "u1/app_2025-03-02T09-30-00.db"), bytes);
}

TEST_F(StorageTest, DownloadUsesTheAuthenticatedPath) {
  const auto session = signIn();
  EXPECT_EQ(run(client().downloadObject("software", "brannoc/setup-1.2.exe")), QByteArray("three"));
  const auto& sent = fake.requests().back();
  EXPECT_EQ(sent.method, "GET");
  EXPECT_EQ(sent.path, "/storage/v1/object/authenticated/software/brannoc/setup-1.2.exe");
  EXPECT_EQ(sent.header("Authorization"), "Bearer " + session.accessToken);

  try {
    run(client().downloadObject("software", "brannoc/missing.exe"));
    FAIL() << "a missing object was downloaded";
  } catch (const BackendError& e) {
    EXPECT_EQ(e.status(), 404);
  }
}

TEST_F(StorageTest, NamesWithBlanksAndLettersOutsideAsciiTravelIntact) {
  const std::string name = "u1/Skördare nr 2 #1?.db";
  run(client().uploadObject("db", name, "x"));
  // The fake reports the path decoded. Were '#' and '?' not escaped on the way, they would start a
  // fragment and a query and cut the name short.
  EXPECT_EQ(fake.requests().back().path, "/storage/v1/object/db/" + name);
  EXPECT_EQ(run(client().downloadObject("db", name)), QByteArray("x"));
}

TEST_F(StorageTest, PathsThatWalkOutOfTheirFolderAreRefusedBeforeSending) {
  for (const char* path : {"../other/app.db", "u1/../../app.db", "u1//app.db", "", "./app.db"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(run(client().uploadObject("db", path, "x")), std::invalid_argument);
    EXPECT_THROW(run(client().downloadObject("db", path)), std::invalid_argument);
  }
  // The bucket name is checked like a path, so it cannot be used to climb out either.
  EXPECT_THROW(run(client().listObjects("db/../x", "")), std::invalid_argument);
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
